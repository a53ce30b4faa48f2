#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace engine {
class Config;
class Connection;
class Parameters;
struct Credentials;
struct Definition;
}
class TQuery;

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

    // Lines "name=value" merged over the definition's parameters on connect.
    // Every change is refused while connected.
    const QStringList& params() const { return params_; }
    void setParams(const QStringList& lines);
    void clearParams();
    void addParam(const QString& line);

    bool connected() const;
    // Connecting asks for a login where the definition has USER NAME;
    // disconnecting closes every data set that works through this database.
    void setConnected(bool on);
    void open() { setConnected(true); }
    void close() { setConnected(false); }

    // The open engine connection; DatabaseError when not connected.
    engine::Connection& connection();

    void registerDataSet(TQuery* dataSet);
    void unregisterDataSet(TQuery* dataSet);

    // The database of that name (case-insensitive) in the default session, or null.
    static TDatabase* find(const QString& databaseName);

private:
    void checkInactive() const;
    // The value of the first line "name=value" with that name, if any.
    std::optional<QString> paramValue(const QString& name) const;
    // The lines as engine overrides: split at the first '=', first line of a name wins.
    engine::Parameters overrides() const;
    // The alias when set, else the database name.
    QString definitionName() const;
    void connectDatabase();
    void openConnection(const engine::Config& config, const engine::Credentials* credentials);
    // Asks for user name and password; throws DatabaseError when cancelled.
    engine::Credentials login(const engine::Definition& definition);
    void disconnectDatabase();

    QString aliasName_;
    QString databaseName_;
    QString sessionName_ = QStringLiteral("Default");
    bool loginPrompt_ = true;
    bool keepConnection_ = true;
    QStringList params_;
    std::unique_ptr<engine::Connection> connection_;
    QList<TQuery*> dataSets_;
};
