#pragma once

#include "db/connection/databaseerror.h"
#include "db/threading/enginethread.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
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

// Whether the engine still holds connection (for the template below).
bool connectionIsOpen(const engine::Connection& connection);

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

    // The open engine connection; DatabaseError when not connected. It is
    // used on the connection's thread only, through the calls below.
    engine::Connection& connection();

    // Runs call on the connection's thread and returns its result; the
    // window stays alive meanwhile and Esc interrupts the engine. A call
    // that fails after Esc (or a close request) fails as "The statement was
    // cancelled", against component.
    template <typename Call>
    auto runOnConnection(Call&& call, const QObject* component) -> decltype(call());
    // The same with interrupt called on Esc; a failure after it is dropped.
    void runOnConnectionQuietly(const std::function<void()>& call, std::function<void()> interrupt);
    // Gives the connection's thread a job that runs after those given
    // before, and returns at once.
    void postToConnection(std::function<void()> job);
    // Asks the engine to stop what it runs on the connection now.
    void interruptConnection();
    // Cuts the connection under a call that does not stop.
    void severConnection();

    void registerDataSet(TQuery* dataSet);
    void unregisterDataSet(TQuery* dataSet);

    // The database of that name (case-insensitive) in the default session, or null.
    static TDatabase* find(const QString& databaseName);

    // The lines as engine overrides: split at the first '=', first line of a name wins.
    engine::Parameters overrides() const;
    // The alias when set, else the database name.
    QString definitionName() const;

signals:
    // setConnected() ended, connected or not.
    void connectionChanged();

private:
    void checkInactive() const;
    // The value of the first line "name=value" with that name, if any.
    std::optional<QString> paramValue(const QString& name) const;
    void connectDatabase();
    void openConnection(const engine::Config& config, const engine::Credentials* credentials);
    // Asks for user name and password; throws DatabaseError when cancelled.
    engine::Credentials login(const engine::Definition& definition);
    void disconnectDatabase();
    // Wraps work so that, once it ends on the connection's thread, connected()
    // knows whether the engine still holds the connection.
    template <typename Call>
    auto notingOpen(Call& call);

    QString aliasName_;
    QString databaseName_;
    QString sessionName_ = QStringLiteral("Default");
    bool loginPrompt_ = true;
    bool keepConnection_ = true;
    QStringList params_;
    QList<TQuery*> dataSets_;
    std::shared_ptr<engine::Connection> connection_;
    std::atomic<bool> open_{false};
    EngineThread worker_; // goes first, once its jobs have run

    // On the connection's thread, when a job ends, notes whether the engine
    // still holds the connection.
    struct NoteOpen {
        std::atomic<bool>& open;
        engine::Connection* connection;
        ~NoteOpen() { open = connection && connectionIsOpen(*connection); }
    };
};

template <typename Call>
auto TDatabase::notingOpen(Call& call)
{
    return [this, &call, connection = connection_.get()]() -> decltype(call()) {
        const NoteOpen note{open_, connection};
        return call();
    };
}

template <typename Call>
auto TDatabase::runOnConnection(Call&& call, const QObject* component) -> decltype(call())
{
    EngineThread::Outcome outcome;
    try {
        return worker_.run(notingOpen(call), [this] { interruptConnection(); }, &outcome,
                           [this] { severConnection(); });
    } catch (const std::exception&) {
        if (outcome.interrupted)
            throw DatabaseError(QStringLiteral("The statement was cancelled"), component);
        throw;
    }
}
