/*
 * Keeps statements as escaped lines of a text file and reads them back. add() filters and trims
 * them, makes the folders, takes the exclusive lock, reads the present entries, then appends the
 * new lines or replaces the file with the newest maxEntries. That order matters: the lock file
 * lies in the folder, and the choice of write depends on what was read under the lock. entries()
 * reads under a shared lock. A failed step in add() becomes a message built from errno, which
 * waits in failure_ for takeFailure().
 */
#include "db/history/statementhistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Escapes line breaks so that an entry fills exactly one line. The backslash is doubled too;
// otherwise a typed backslash and n would come back from entryOf() as a line feed.
QString lineOf(const QString& entry)
{
    QString line;
    line.reserve(entry.size());
    for (const QChar c : entry) {
        if (c == u'\\')
            line += QStringLiteral("\\\\");
        else if (c == u'\n')
            line += QStringLiteral("\\n");
        else if (c == u'\r')
            line += QStringLiteral("\\r");
        else
            line += c;
    }
    return line;
}

// Undoes lineOf(), going left to right so that a doubled backslash is used up as a pair before the
// character after it is looked at.
QString entryOf(const QString& line)
{
    QString entry;
    entry.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A backslash at the very end of a line has nothing to escape and stands for itself.
        if (c != u'\\' || i + 1 == line.size()) {
            entry += c;
            continue;
        }
        const QChar next = line.at(++i);
        entry += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return entry;
}

// The failure of the last system call on the history fileName.
QString systemFailure(const QString& fileName)
{
    return QCoreApplication::translate("StatementHistory", "history not kept: cannot write '%1': %2")
        .arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
}

// A file descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        // A failed open leaves -1 here, which must not be closed.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice, perhaps after the number had been given to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The lock beside the history, held by whoever reads or changes it; the
// history itself is replaced by renames, so it cannot carry the lock.
class HistoryLock {
public:
    HistoryLock(const QString& fileName, int operation)
        : fd_(::open(QFile::encodeName(fileName + QStringLiteral(".lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        // flock() waits until the other holders let go; closing fd_ in the destructor releases the
        // lock.
        locked_ = fd_.get() >= 0 && ::flock(fd_.get(), operation) == 0;
    }
    bool locked() const { return locked_; }

private:
    Descriptor fd_;
    bool locked_ = false;
};

// write() may take only part of the bytes or be interrupted by a signal, so this goes on from
// where it stopped.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

QStringList readEntries(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // bytesOf() ends each entry with a line feed, so split() yields an empty last piece that
        // is no entry.
        if (!line.isEmpty())
            entries.append(entryOf(QString::fromUtf8(line)));
    }
    return entries;
}

QByteArray bytesOf(const QStringList& entries)
{
    QByteArray bytes;
    for (const QString& entry : entries)
        bytes += lineOf(entry).toUtf8() + '\n';
    return bytes;
}

// Makes the folders of fileName that are missing, each 0700.
bool makeFolders(const QString& fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    if (!makeFolders(folder))
        return false;
    // EEXIST counts as success because another program may have made the folder since the check
    // above.
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

// Writes entries as the whole new history: beside it under a hidden name,
// then renamed over it.
bool replaceFile(const QString& fileName, const QStringList& entries)
{
    const QFileInfo info(fileName);
    const QByteArray temporary = QFile::encodeName(
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp() writes the name it chose over the X's, so it needs a buffer of its own that can be
    // changed.
    std::string name = temporary.toStdString();
    const Descriptor fd(::mkstemp(name.data())); // 0600
    if (fd.get() < 0)
        return false;
    // The bytes are synced before the rename, so the history's name does not pass to a file whose
    // content has yet to reach the disk.
    if (!writeAll(fd.get(), bytesOf(entries)) || ::fsync(fd.get()) != 0
        || ::rename(name.c_str(), QFile::encodeName(fileName).constData()) != 0) {
        // unlink() may change errno, which systemFailure() reads afterwards.
        const int saved = errno;
        ::unlink(name.c_str());
        errno = saved;
        return false;
    }
    return true;
}

bool appendEntries(const QString& fileName, const QStringList& entries)
{
    const Descriptor fd(::open(QFile::encodeName(fileName).constData(),
                               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    return fd.get() >= 0 && writeAll(fd.get(), bytesOf(entries));
}

} // namespace

QString StatementHistory::defaultFile()
{
    // Set but empty gives an empty name, which turns enabled() off.
    if (qEnvironmentVariableIsSet("TARNWICK_HISTORY"))
        return qEnvironmentVariable("TARNWICK_HISTORY");
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/tarnwick/history");
}

bool StatementHistory::isKept(const QString& statement)
{
    if (statement.isEmpty() || statement.front() == u' ' || statement.front() == u'\t')
        return false;
    // CREATE or ALTER of a ROLE, USER or GROUP that names a PASSWORD.
    static const QRegularExpression setsPassword(
        QStringLiteral("^\\s*(create|alter)\\s+(role|user|group)\\b.*\\bpassword\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The dot also matches line breaks, so a PASSWORD on a later line of the statement is found.
    return !setsPassword.match(statement).hasMatch();
}

StatementHistory::StatementHistory(QString fileName) : fileName_(std::move(fileName)) {}

void StatementHistory::add(const QStringList& statements)
{
    QStringList added;
    for (const QString& statement : statements) {
        if (!isKept(statement))
            continue;
        QString entry = statement;
        while (!entry.isEmpty() && entry.back().isSpace())
            entry.chop(1);
        added.append(entry);
    }
    // Checked before anything touches the disk, so a disabled history makes no folder or lock
    // file.
    if (!enabled() || added.isEmpty())
        return;
    if (!makeFolders(fileName_)) {
        failure_ = systemFailure(fileName_);
        return;
    }
    const HistoryLock lock(fileName_, LOCK_EX);
    if (!lock.locked()) {
        failure_ = systemFailure(fileName_);
        return;
    }
    // Read afresh under the lock, so that entries other programs have added count for the repeat
    // check and the limit.
    QStringList entries = readEntries(fileName_);
    const qsizetype before = entries.size();
    for (const QString& entry : added) {
        // Compares with the entries just added as well: after a last entry A, adding A, B, B, A
        // appends only B and A.
        if (entries.isEmpty() || entries.back() != entry)
            entries.append(entry);
    }
    if (entries.size() == before)
        return;
    // With 998 entries, 2 more make 1000 and are just appended; with 999, 3 more make 1002, so
    // mid(2) drops the two oldest and the whole file is replaced.
    const bool written = entries.size() <= maxEntries
        ? appendEntries(fileName_, entries.mid(before))
        : replaceFile(fileName_, entries.mid(entries.size() - maxEntries));
    if (!written)
        failure_ = systemFailure(fileName_);
}

QStringList StatementHistory::entries() const
{
    if (!enabled())
        return {};
    // Readers share this lock with each other but wait for an add() under way, so they do not see
    // half of its lines.
    const HistoryLock lock(fileName_, LOCK_SH);
    return readEntries(fileName_);
}

QString StatementHistory::takeFailure()
{
    // add() overwrites failure_ at each failure, so the one told is the latest at the time of the
    // call; after that failureTold_ keeps later ones silent.
    if (failureTold_ || failure_.isEmpty())
        return {};
    failureTold_ = true;
    return failure_;
}
