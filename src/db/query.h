#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class ResultCache;
class TDatabase;

// One SQL statement on the database it names. Results are read-only.
class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(QObject* parent = nullptr);
    ~TQuery() override;

    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }
    bool requestLive() const { return false; }
    bool paramCheck() const { return paramCheck_; }

    // The statement as lines; setting it closes the query.
    const QStringList& sql() const { return sql_; }
    QString sqlText() const;
    void setSqlText(const QString& text);

    bool active() const;
    void open();     // prepares, runs and opens the result
    void execSql();  // prepares and runs without a result
    void close();

    // The open result, or null while closed.
    ResultCache* result() const { return result_.get(); }

signals:
    void opened();
    void closed();

private:
    QString databaseName_;
    bool paramCheck_ = true;
    QStringList sql_;
    std::unique_ptr<ResultCache> result_;
};
