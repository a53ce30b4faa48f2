// Fontconfig loaded ahead on a thread of its own gives Qt the same font
// database, and the window's fonts the same faces, as Qt loading it itself,
// whatever the locale and however many cores the program may use.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ProbeRun {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

void PrintTo(const ProbeRun& run, std::ostream* out)
{
    *out << "exit " << run.exitCode << (run.finished ? "" : " (did not finish)") << ", stdout \""
         << run.out.toStdString() << "\", stderr \"" << run.err.toStdString() << '"';
}

struct StartCase {
    const char* name;
    QStringList environment; // NAME=value, over the test's own
    bool oneCore;
};

void PrintTo(const StartCase& start, std::ostream* out)
{
    *out << start.name;
}

ProbeRun runProbe(const StartCase& start, const QString& load, const QString& runtimeDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtimeDir);
    for (const QString& setting : start.environment)
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    QStringList arguments{load};
    if (start.oneCore)
        arguments << "one-core";
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(FONTCONFIG_PROBE), arguments);
    ProbeRun run;
    run.finished = probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit;
    run.exitCode = probe.exitCode();
    run.out = QString::fromUtf8(probe.readAllStandardOutput());
    run.err = QString::fromUtf8(probe.readAllStandardError());
    return run;
}

class FontConfigAhead : public testing::TestWithParam<StartCase> {};

TEST_P(FontConfigAhead, GivesWhatQtsOwnLoadGives)
{
    QTemporaryDir runtimeDir;
    ASSERT_TRUE(runtimeDir.isValid());
    const ProbeRun byQt = runProbe(GetParam(), "qt", runtimeDir.path());
    const ProbeRun ahead = runProbe(GetParam(), "ahead", runtimeDir.path());
    ASSERT_TRUE(byQt.finished && byQt.exitCode == 0) << testing::PrintToString(byQt);
    ASSERT_TRUE(ahead.finished && ahead.exitCode == 0) << testing::PrintToString(ahead);
    EXPECT_TRUE(byQt.out.contains(" -> ")) << testing::PrintToString(byQt);
    EXPECT_EQ(ahead.out, byQt.out);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, FontConfigAhead,
    testing::Values(StartCase{"Utf8Locale", {"LC_ALL=C.UTF-8"}, false},
                    // Qt replaces a locale that is not UTF-8 as it starts.
                    StartCase{"LocaleNotUtf8", {"LC_ALL=C"}, false},
                    StartCase{"UnsetLocale", {"LC_ALL=", "LANG=", "LC_CTYPE="}, false},
                    StartCase{"OneCore", {"LC_ALL=C.UTF-8"}, true},
                    // Started by a desktop launcher: Qt takes the token out of the environment.
                    StartCase{"LauncherToken", {"LC_ALL=C.UTF-8", "DESKTOP_STARTUP_ID=probe_TIME0"}, false}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

} // namespace
