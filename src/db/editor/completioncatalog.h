#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class TDatabase;

// What completion offers on one connection.
struct CompletionCatalog {
    struct Table {
        QString name;       // as a statement names it: "orders", b.stock, "orders.csv"
        QString file;       // a table file's file name, which names it too; else empty
        QString schema;     // its schema on PostgreSQL; else empty
        QStringList columns;
        // The name its columns are read by when a statement first names it
        // (a folder's table); empty once they are read, or when there are
        // none to read.
        QString unreadColumns;
    };
    QStringList keywords;
    QStringList reserved; // keywords that a name cannot be unquoted
    QStringList schemas;
    QList<Table> tables;
    bool foldsToLowerCase = false; // unquoted names are taken in small letters (PostgreSQL)
};

// Reads the catalog of the connected database on the connection's thread,
// after the jobs given before, and hands it to done on the window's thread,
// unless receiver is gone by then; the window goes on meanwhile. A folder's
// tables are those the folder's list shows, their columns unread (reading
// them reads their files); a PostgreSQL database's are those of its schemas
// other than the system's, with their columns. A failure hands on no
// catalog at all (nullopt).
void readCompletionCatalog(TDatabase& database, QObject* receiver,
                           std::function<void(std::optional<CompletionCatalog>)> done);

// Reads the columns of the tables of these names (Table::unreadColumns) the
// same way, and hands them to done in the same order; a table that cannot
// be read has none.
void readCompletionColumns(TDatabase& database, QObject* receiver, QStringList tables,
                           std::function<void(QList<QStringList>)> done);
