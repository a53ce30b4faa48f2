#pragma once

#include <QList>
#include <QString>

class TDatabase;

// The databases of the program's one session, "Default". Every TDatabase
// enters it when created and leaves it when destroyed.
class TSession {
public:
    static TSession& defaultSession();

    QString sessionName() const { return QStringLiteral("Default"); }

    void addDatabase(TDatabase* database);
    void removeDatabase(TDatabase* database);

    // The database that belongs to this session and carries that name,
    // compared without regard to case; null when there is none.
    TDatabase* findDatabase(const QString& databaseName) const;

private:
    TSession() = default;

    QList<TDatabase*> databases_;
};
