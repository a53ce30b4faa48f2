#pragma once

#include "db/connection/databaseerror.h"
#include "db/threading/enginecancel.h"
#include "db/threading/enginethread.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace engine {
class Config;
class Connection;
class Error;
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

    // What a job that Esc or a close request cancelled ends in.
    enum class OnCancel {
        StatementFails, // "The statement was cancelled", against the component
        ConnectFails,   // "Connecting to the database was cancelled", against the component
        KeepsWhatItRead, // no failure: the rows read before stay
    };

    // An engine failure as its caller shows it.
    using EngineFailure = std::function<DatabaseError(const engine::Error&)>;
    // The engine's failure in its own words, without a component.
    static DatabaseError inEngineWords(const engine::Error& failure);

    // Runs job on the connection's thread, once the jobs given before it
    // have run, and returns its result. The window stays alive meanwhile;
    // Esc or a close request interrupts the engine (EngineCancel). An engine
    // failure becomes engineFailure's; a failure once the job was cancelled
    // fails as "The statement was cancelled", against component.
    template <typename Job>
    auto runOnConnection(Job&& job, const QObject* component,
                         const EngineFailure& engineFailure = inEngineWords) -> decltype(job());
    // The same for reading rows on: Esc or a close request stops the
    // connection's readers (EngineCancel::stopReading), and the job then
    // ends without failing; the rows read stay.
    void readOnConnection(const std::function<void()>& job, const EngineFailure& engineFailure);
    // Gives the connection's thread a job that runs after those given
    // before, and returns at once.
    void postToConnection(std::function<void()> job);
    // Asks the engine to stop what it runs on the connection now, or the
    // connect under way.
    void interruptConnection();
    // Where Esc is watched: background readers tell it when they read, and
    // stop on its stopReading().
    EngineCancel& escapeWatch() { return cancel_; }

    void registerDataSet(TQuery* dataSet);
    void unregisterDataSet(TQuery* dataSet);

    // After a connection lost with a transaction open was replaced by a new
    // one, that transaction and the session's settings are gone: true once,
    // for the first statement on the new connection to say so.
    bool takeNewSessionNews();
    // Whether the user's COMMIT or ROLLBACK of the transaction lost with the
    // old connection is still to come; a BEGIN, COMMIT or ROLLBACK forgets it.
    bool transactionLostBefore() const { return lostSession_ != LostSession::None; }
    void forgetLostTransaction() { lostSession_ = LostSession::None; }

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
    // The one way a job runs on the connection's thread while the window's
    // thread waits: its failure, or its cancel, mapped as onCancel says.
    void call(const std::function<void()>& job, OnCancel onCancel, const QObject* component,
              const EngineFailure& engineFailure);
    // Cuts the connection under a call that does not stop.
    void severConnection();
    // Asks for user name and password through the installed login prompt;
    // throws DatabaseError when cancelled, or when no prompt is installed.
    engine::Credentials login(const engine::Definition& definition);
    void disconnectDatabase();

    QString aliasName_;
    QString databaseName_;
    QString sessionName_ = QStringLiteral("Default");
    bool loginPrompt_ = true;
    QStringList params_;
    QList<TQuery*> dataSets_;
    std::shared_ptr<engine::Connection> connection_;
    std::atomic<bool> open_{false};
    std::atomic<bool> transactionLost_{false}; // the engine lost the connection inside a transaction
    bool replacesLostTransaction_ = false;     // the next connect replaces that connection
    enum class LostSession { None, Unannounced, Announced };
    LostSession lostSession_ = LostSession::None;
    std::atomic<bool> stopConnecting_{false}; // asks the connect under way to give up
    EngineCancel cancel_;
    EngineThread worker_; // goes first, once its jobs have run
};

template <typename Job>
auto TDatabase::runOnConnection(Job&& job, const QObject* component, const EngineFailure& engineFailure)
    -> decltype(job())
{
    using Result = decltype(job());
    if constexpr (std::is_void_v<Result>) {
        call([&] { job(); }, OnCancel::StatementFails, component, engineFailure);
    } else {
        std::optional<Result> result;
        call([&] { result.emplace(job()); }, OnCancel::StatementFails, component, engineFailure);
        return std::move(*result);
    }
}
