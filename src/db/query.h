#pragma once

#include <QObject>
#include <QString>

// One SQL statement on the database it names.
class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(QObject* parent = nullptr);
    ~TQuery() override;

    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }
    bool requestLive() const { return false; }
    bool paramCheck() const { return paramCheck_; }

private:
    QString databaseName_;
    bool paramCheck_ = true;
};
