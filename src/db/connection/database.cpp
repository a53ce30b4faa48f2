#include "db/connection/database.h"

#include "db/connection/databaseerror.h"
#include "db/connection/loginprompt.h"
#include "db/connection/query.h"
#include "db/connection/session.h"

#include "engine/connection.h"
#include "engine/engine.h"
#include "engine/error.h"

static const QString userNameParam = QStringLiteral("USER NAME");

namespace {

// On the connection's thread, when a job ends, notes whether the engine
// still holds the connection, for connected() to answer, and whether it lost
// the connection with a transaction open.
struct NoteOpen {
    std::atomic<bool>& open;
    std::atomic<bool>& transactionLost;
    engine::Connection* connection;
    ~NoteOpen()
    {
        open = connection && connection->isOpen();
        if (connection && connection->transactionLost())
            transactionLost = true;
    }
};

} // namespace

TDatabase::TDatabase(QObject* parent)
    : QObject(parent), cancel_([this] { interruptConnection(); }, [this] { severConnection(); })
{
    TSession::defaultSession().addDatabase(this);
}

TDatabase::~TDatabase()
{
    TSession::defaultSession().removeDatabase(this);
    disconnectDatabase();
}

void TDatabase::checkInactive() const
{
    if (connected())
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an open database"), this);
}

void TDatabase::setParams(const QStringList& lines)
{
    checkInactive();
    params_ = lines;
}

void TDatabase::clearParams()
{
    checkInactive();
    params_.clear();
}

void TDatabase::addParam(const QString& line)
{
    checkInactive();
    params_.append(line);
}

// The index of the line "name=..." (name compared without regard to case), or -1.
static qsizetype indexOfParam(const QStringList& lines, const QString& name)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        if (eq >= 0 && engine::Parameters::sameName(lines[i].left(eq).toStdString(), name.toStdString()))
            return i;
    }
    return -1;
}

std::optional<QString> TDatabase::paramValue(const QString& name) const
{
    const qsizetype i = indexOfParam(params_, name);
    if (i < 0)
        return std::nullopt;
    return params_[i].mid(params_[i].indexOf(u'=') + 1);
}

// Replaces the value of the line of that name, or appends one; an empty
// value removes the line.
static void storeParam(QStringList& lines, const QString& name, const QString& value)
{
    const qsizetype i = indexOfParam(lines, name);
    if (value.isEmpty()) {
        if (i >= 0)
            lines.removeAt(i);
    } else if (i >= 0) {
        lines[i] = name + u'=' + value;
    } else {
        lines.append(name + u'=' + value);
    }
}

engine::Parameters TDatabase::overrides() const
{
    engine::Parameters result;
    for (const QString& line : params_) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue; // a line without a name overrides nothing
        const std::string name = line.left(eq).toStdString();
        if (!result.has(name)) // the first line of a name is the one that counts
            result.set(name, line.mid(eq + 1).toStdString());
    }
    return result;
}

bool TDatabase::connected() const
{
    return connection_ && open_;
}

void TDatabase::setConnected(bool on)
{
    if (on && connected())
        return;
    if (connection_ && transactionLost_.exchange(false))
        replacesLostTransaction_ = true;
    disconnectDatabase(); // also drops a connection that the engine lost
    if (on) {
        connectDatabase();
        if (std::exchange(replacesLostTransaction_, false))
            lostSession_ = LostSession::Unannounced;
    }
    emit connectionChanged();
}

bool TDatabase::takeNewSessionNews()
{
    if (lostSession_ != LostSession::Unannounced)
        return false;
    lostSession_ = LostSession::Announced;
    return true;
}

QString TDatabase::definitionName() const
{
    return aliasName_.isEmpty() ? databaseName_ : aliasName_;
}

namespace {

// Overwrites the bytes of a secret when it goes out of scope, on every path,
// before its memory goes back to the heap.
class WipeOnExit {
public:
    explicit WipeOnExit(std::string& secret) : secret_(secret) {}
    ~WipeOnExit()
    {
        volatile char* p = secret_.data();
        for (std::size_t i = 0; i < secret_.size(); ++i)
            p[i] = '\0';
        secret_.clear();
    }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::string& secret_;
};

} // namespace

void TDatabase::connectDatabase()
{
    try {
        const engine::Config config = engine::Config::load();
        const engine::Definition& definition = config.find(definitionName().toStdString());
        if (loginPrompt_ && engine::needsLogin(definition)) {
            engine::Credentials credentials = login(definition);
            WipeOnExit wipe(credentials.password);
            openConnection(config, &credentials);
        } else {
            openConnection(config, nullptr);
        }
    } catch (const engine::Error& e) {
        throw inEngineWords(e);
    }
}

void TDatabase::openConnection(const engine::Config& config, const engine::Credentials* credentials)
{
    const std::string name = definitionName().toStdString();
    const engine::Parameters parameters = overrides();
    stopConnecting_ = false;
    std::shared_ptr<engine::Connection> connection;
    call([&] { connection = engine::connect(config, name, parameters, credentials, &stopConnecting_); },
         OnCancel::ConnectFails, this, inEngineWords);
    connection_ = std::move(connection);
    open_ = true;
}

engine::Credentials TDatabase::login(const engine::Definition& definition)
{
    // The definition's user name enters the list when the list has none;
    // a cancelled login leaves it there.
    if (!paramValue(userNameParam))
        params_.append(userNameParam + u'='
                       + QString::fromStdString(definition.parameters.get(userNameParam.toStdString()).value_or("")));

    loginprompt::Answer answer;
    WipeOnExit wipe(answer.password);
    if (!loginprompt::ask(databaseName_, paramValue(userNameParam).value_or(QString()), answer))
        throw DatabaseError(QStringLiteral("Cannot connect to database '%1'").arg(databaseName_));

    const QString userName = answer.userName.trimmed().isEmpty() ? QString() : answer.userName;
    storeParam(params_, userNameParam, userName);
    return engine::Credentials{userName.toStdString(), answer.password};
}

void TDatabase::disconnectDatabase()
{
    if (!connection_)
        return;
    const QList<TQuery*> dataSets = dataSets_;
    for (TQuery* dataSet : dataSets)
        dataSet->close();
    open_ = false;
    postToConnection([connection = std::move(connection_)] { connection->close(); });
}

engine::Connection& TDatabase::connection()
{
    if (!connected())
        throw DatabaseError(QStringLiteral("Database is not connected"), this);
    return *connection_;
}

DatabaseError TDatabase::inEngineWords(const engine::Error& failure)
{
    return DatabaseError(QString::fromStdString(failure.what()));
}

// What a job's failure becomes once Esc or a close request cancelled it.
static void endCancelled(TDatabase::OnCancel onCancel, const QObject* component)
{
    switch (onCancel) {
    case TDatabase::OnCancel::StatementFails:
        throw DatabaseError::cancellation(QStringLiteral("The statement was cancelled"), component);
    case TDatabase::OnCancel::ConnectFails:
        throw DatabaseError::cancellation(QStringLiteral("Connecting to the database was cancelled"), component);
    case TDatabase::OnCancel::KeepsWhatItRead:
        return;
    }
}

void TDatabase::call(const std::function<void()>& job, OnCancel onCancel, const QObject* component,
                     const EngineFailure& engineFailure)
{
    const EngineCancel::Wait wait(cancel_, onCancel == OnCancel::KeepsWhatItRead
                                               ? EngineCancel::Stops::Reading
                                               : EngineCancel::Stops::EngineCall);
    try {
        worker_.run([&, connection = connection_.get()] {
            const NoteOpen note{open_, transactionLost_, connection};
            job();
        });
    } catch (const engine::Error& e) {
        if (!wait.cancelled())
            throw engineFailure(e);
        endCancelled(onCancel, component);
    } catch (const std::exception&) {
        if (!wait.cancelled())
            throw;
        endCancelled(onCancel, component);
    }
}

void TDatabase::readOnConnection(const std::function<void()>& job, const EngineFailure& engineFailure)
{
    call(job, OnCancel::KeepsWhatItRead, nullptr, engineFailure);
}

void TDatabase::postToConnection(std::function<void()> job)
{
    worker_.post([this, job = std::move(job), connection = connection_.get()] {
        const NoteOpen note{open_, transactionLost_, connection};
        job();
    });
}

void TDatabase::interruptConnection()
{
    if (connection_)
        connection_->interrupt();
    else
        stopConnecting_ = true;
}

void TDatabase::severConnection()
{
    if (connection_)
        connection_->sever();
}

void TDatabase::registerDataSet(TQuery* dataSet)
{
    if (!dataSets_.contains(dataSet))
        dataSets_.append(dataSet);
}

void TDatabase::unregisterDataSet(TQuery* dataSet)
{
    dataSets_.removeAll(dataSet);
}

TDatabase* TDatabase::find(const QString& databaseName)
{
    return TSession::defaultSession().findDatabase(databaseName);
}
