// The program as `cmake --install` lays it out under a prefix: the files a
// desktop looks for, each accepted by its freedesktop validator, and the
// installed program's command line.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in GoogleTest's failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString appId = QStringLiteral("org.tarnwick.Tarnwick");

struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};

void PrintTo(const ProgramRun& run, std::ostream* out)
{
    *out << "exit " << run.exitCode << (run.finished ? "" : " (did not finish)") << ", stdout \""
         << run.out.toStdString() << "\", stderr \"" << run.err.toStdString() << '"';
}

// The environment of the installed program: no display, a runtime folder of
// its own (Qt warns on stderr without one).
QProcessEnvironment programEnvironment(const QTemporaryDir& runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    return environment;
}

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// One installation of this build for all the tests of the program.
class InstalledProgram : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = std::make_unique<QTemporaryDir>();
        install_ = runProgram(QStringLiteral(CMAKE_COMMAND_PATH),
                              {"--install", TARNWICK_BINARY_DIR, "--prefix", prefix_->path()});
    }
    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override { ASSERT_TRUE(install_.finished && install_.exitCode == 0) << testing::PrintToString(install_); }

    static QString installed(const QString& relative) { return prefix_->filePath(relative); }
    static QString program() { return installed("bin/tarnwick"); }
    // Runs the installed program with arguments and waits for its end.
    ProgramRun runInstalled(const QStringList& arguments) const
    {
        return runProgram(program(), arguments, programEnvironment(runtime_));
    }

    QTemporaryDir runtime_;

    static std::unique_ptr<QTemporaryDir> prefix_;
    static ProgramRun install_;
};

std::unique_ptr<QTemporaryDir> InstalledProgram::prefix_;
ProgramRun InstalledProgram::install_;

QStringList desktopKey(const QString& desktopFile, const QString& key)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1).split(';', Qt::SkipEmptyParts);
    }
    return {};
}

TEST_F(InstalledProgram, LaysOutTheProgramAndItsDesktopFiles)
{
    EXPECT_TRUE(QFileInfo(program()).isExecutable());
    for (const QString& file : {"share/applications/" + appId + ".desktop",
                                "share/metainfo/" + appId + ".metainfo.xml",
                                QStringLiteral("share/mime/packages/tarnwick.xml"),
                                QStringLiteral("share/man/man1/tarnwick.1"),
                                QStringLiteral("share/icons/hicolor/scalable/apps/tarnwick.svg")})
        EXPECT_TRUE(QFileInfo(installed(file)).isFile()) << file.toStdString();
}

// Each PNG of the theme is as large as the folder it is in says.
TEST_F(InstalledProgram, IconSizesMatchTheirFolders)
{
    const QDir hicolor(installed("share/icons/hicolor"));
    int pngs = 0;
    for (const QString& folder : hicolor.entryList({"*x*"}, QDir::Dirs)) {
        const QStringList sides = folder.split('x');
        QImageReader reader(hicolor.filePath(folder + "/apps/tarnwick.png"));
        EXPECT_EQ(reader.format(), "png") << folder.toStdString();
        EXPECT_EQ(reader.size(), QSize(sides[0].toInt(), sides[1].toInt())) << folder.toStdString();
        ++pngs;
    }
    EXPECT_GE(pngs, 6);
}

struct Validation {
    const char* name;
    const char* program;
    QStringList arguments; // before the installed file
    const char* file;      // under the prefix
};

void PrintTo(const Validation& v, std::ostream* out) { *out << v.name; }

class Validator : public InstalledProgram, public testing::WithParamInterface<Validation> {};

// Accepted with no error, warning or hint.
TEST_P(Validator, AcceptsTheInstalledFile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    environment.insert("MANWIDTH", "80");
    const Validation& v = GetParam();
    const ProgramRun run = runProgram(v.program, v.arguments + QStringList{installed(v.file)}, environment);
    EXPECT_TRUE(run.finished && run.exitCode == 0) << testing::PrintToString(run);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(run.out.contains(QRegularExpression("^[EWIP]: ", QRegularExpression::MultilineOption)))
        << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, Validator,
    testing::Values(
        Validation{"DesktopEntry", "desktop-file-validate", {}, "share/applications/org.tarnwick.Tarnwick.desktop"},
        Validation{"AppStream", "appstreamcli", {"validate", "--no-net", "--explain"},
                   "share/metainfo/org.tarnwick.Tarnwick.metainfo.xml"},
        Validation{"ManualPage", "man", {"--warnings", "-E", "UTF-8", "-l"}, "share/man/man1/tarnwick.1"}),
    [](const testing::TestParamInfo<Validation>& info) { return std::string(info.param.name); });

QStringList knownMimeTypes(const QString& mimeDirectory)
{
    QFile types(mimeDirectory + "/types");
    if (!types.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(types.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The menu entry's types are the system's own or the one the package adds,
// whose definition update-mime-database accepts.
TEST_F(InstalledProgram, MenuEntryNamesOnlyKnownTypes)
{
    const QString mime = installed("share/mime");
    const ProgramRun update = runProgram("update-mime-database", {mime});
    ASSERT_TRUE(update.finished && update.exitCode == 0) << testing::PrintToString(update);
    const QStringList ours = knownMimeTypes(mime);
    EXPECT_EQ(ours, QStringList{"application/x-paradox"});
    const QStringList known = knownMimeTypes("/usr/share/mime") + ours;

    const QStringList types = desktopKey(installed("share/applications/" + appId + ".desktop"), "MimeType");
    EXPECT_EQ(types.size(), 5);
    for (const QString& type : types)
        EXPECT_TRUE(known.contains(type)) << type.toStdString();
}

// The version that --version prints is the one the package and the
// AppStream releases give.
TEST_F(InstalledProgram, PrintsItsVersionAsThePackageGivesIt)
{
    const ProgramRun run = runInstalled({"--version"});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << testing::PrintToString(run);
    EXPECT_EQ(run.out, QStringLiteral("tarnwick " TARNWICK_VERSION "\n"));

    const QDir source(qEnvironmentVariable("TARNWICK_SOURCE_DIR"));
    QFile changelog(source.filePath("debian/changelog"));
    ASSERT_TRUE(changelog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(changelog.readLine().startsWith("tarnwick (" TARNWICK_VERSION ") "));
    QFile metainfo(installed("share/metainfo/" + appId + ".metainfo.xml"));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(metainfo.readAll());
    const QRegularExpressionMatch newest = QRegularExpression(R"re(<release version="([^"]+)")re").match(text);
    EXPECT_EQ(newest.captured(1), TARNWICK_VERSION);
}

struct Usage {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* out;   // what stdout starts with; empty: stdout is empty
    const char* error; // stderr's first line
};

void PrintTo(const Usage& u, std::ostream* out) { *out << u.name; }

class CommandLine : public InstalledProgram, public testing::WithParamInterface<Usage> {};

TEST_P(CommandLine, PrintsAndExits)
{
    const Usage& u = GetParam();
    const ProgramRun run = runInstalled(u.arguments);
    ASSERT_TRUE(run.finished) << testing::PrintToString(run);
    EXPECT_EQ(run.exitCode, u.exitCode) << testing::PrintToString(run);
    if (*u.out)
        EXPECT_TRUE(run.out.startsWith(QString::fromUtf8(u.out))) << run.out.toStdString();
    else
        EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.section('\n', 0, 0), QString::fromUtf8(u.error));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(
        Usage{"Help", {"--help"}, 0, "Usage: ", ""},
        Usage{"ShortHelp", {"-h"}, 0, "Usage: ", ""},
        Usage{"ShortVersion", {"-v"}, 0, "tarnwick " TARNWICK_VERSION "\n", ""},
        Usage{"UnknownOption", {"--bogus"}, 2, "", "tarnwick: Unknown option 'bogus'."},
        Usage{"UnknownShortOption", {"-x", "a.db"}, 2, "", "tarnwick: Unknown option 'x'."},
        Usage{"TwoFiles", {"a.db", "b.db"}, 2, "", "tarnwick: one file at most, not 2"}),
    [](const testing::TestParamInfo<Usage>& info) { return std::string(info.param.name); });

// Answered before the program looks for a window system, so they work on a
// console without one as well.
TEST_F(InstalledProgram, HelpAndVersionNeedNoDisplay)
{
    QProcessEnvironment environment = programEnvironment(runtime_);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    for (const char* option : {"--help", "--version", "-v"}) {
        const ProgramRun run = runProgram(program(), {option}, environment);
        EXPECT_TRUE(run.finished && run.exitCode == 0) << option << ": " << testing::PrintToString(run);
        EXPECT_EQ(run.err, "") << option;
    }
    const ProgramRun withoutOption = runProgram(program(), {"file.db"}, environment);
    EXPECT_FALSE(withoutOption.finished && withoutOption.exitCode == 0)
        << "the window started, so the environment has a display and the test shows nothing";
}

TEST_F(InstalledProgram, HelpNamesTheFileArgumentAndItsOptions)
{
    const ProgramRun run = runInstalled({"--help"});
    EXPECT_TRUE(run.out.contains("tarnwick [options] [file]")) << run.out.toStdString();
    for (const char* option : {"--help", "--version", "file"})
        EXPECT_TRUE(run.out.contains(option)) << option;
}

// Started with a file, the installed program connects to the file's folder
// at once. The definition names a database file that the connect creates in
// that folder, which is how the test sees the connect from outside.
TEST_F(InstalledProgram, StartsConnectedToTheFolderOfItsFileArgument)
{
    QTemporaryDir folder;
    QTemporaryDir configFolder;
    const QString config = configFolder.filePath("engine.conf");
    QFile configFile(config);
    ASSERT_TRUE(configFile.open(QIODevice::WriteOnly));
    configFile.write("[DATA1]\nDRIVER = SQLITE\nDATABASE NAME = made-by-connect.db\n");
    configFile.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir("elsewhere"));

    QProcessEnvironment environment = programEnvironment(runtime_);
    environment.insert("TARNWICK_ENGINE_CONFIG", config);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.filePath("elsewhere"));
    process.start(program(), {"../notes.txt"});
    ASSERT_TRUE(process.waitForStarted());

    const QString made = folder.filePath("made-by-connect.db");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(made), 60000);
    EXPECT_EQ(process.state(), QProcess::Running) << "the program ended after connecting";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("elsewhere/made-by-connect.db")));
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(30000));
}

} // namespace
