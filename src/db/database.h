#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The connection to one named database definition of the engine.
class TDatabase : public QObject {
    Q_OBJECT
public:
    explicit TDatabase(QObject* parent = nullptr);
    ~TDatabase() override;

    QString aliasName() const { return aliasName_; }
    void setAliasName(const QString& name) { aliasName_ = name; }
    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }
    QString sessionName() const { return sessionName_; }
    void setSessionName(const QString& name) { sessionName_ = name; }
    bool loginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool on) { loginPrompt_ = on; }
    bool keepConnection() const { return keepConnection_; }
    void setKeepConnection(bool on) { keepConnection_ = on; }

private:
    QString aliasName_;
    QString databaseName_;
    QString sessionName_ = QStringLiteral("Default");
    bool loginPrompt_ = true;
    bool keepConnection_ = true;
};
