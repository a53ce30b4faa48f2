#include "engine/config.h"
#include "engine/error.h"

#include "runningasroot.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <string>

using engine::Config;
using engine::Definition;
using engine::Parameters;

namespace {

// The message of the Error that find(name) throws, or "" when it finds it.
std::string findError(const Config& config, const std::string& name)
{
    try {
        config.find(name);
    } catch (const engine::Error& e) {
        return e.what();
    }
    return "";
}

// Sets an environment variable for the life of the object (unsets it for
// nullopt), then puts back what was there.
class EnvVar {
public:
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        apply(value);
    }
    ~EnvVar() { apply(old_); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    void apply(const std::optional<std::string>& value)
    {
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> old_;
};

} // namespace

// --- values are taken whole -------------------------------------------------

struct Survival {
    const char* name;
    const char* line;
    const char* value;
};

class ConfigValue : public testing::TestWithParam<Survival> {};

TEST_P(ConfigValue, SurvivesVerbatim)
{
    const std::string text = std::string("[DATA1]\nDRIVER = SQLITE\n") + GetParam().line + "\n";
    const Config config = Config::fromText(text, "test.conf");
    EXPECT_EQ(config.find("DATA1").parameters.get("PATH"), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigValue,
    testing::Values(Survival{"Backslashes", "PATH = C:\\data\\", "C:\\data\\"},
                    Survival{"Semicolon", "PATH = a;b", "a;b"},
                    Survival{"BlankBeforeSemicolon", "PATH = a ;b", "a ;b"},
                    Survival{"EqualsSign", "PATH = x = y", "x = y"},
                    Survival{"Hash", "PATH = /srv/#1", "/srv/#1"},
                    Survival{"SurroundingBlanksGo", "PATH =   /srv/db   ", "/srv/db"},
                    Survival{"Empty", "PATH =", ""},
                    Survival{"WindowsLineEnd", "PATH = /srv\r", "/srv"},
                    Survival{"NameCaseAndBlanks", "  path   = /srv", "/srv"}),
    [](const testing::TestParamInfo<Survival>& info) { return info.param.name; });

TEST(Config, LongLineSurvivesWhole)
{
    const std::string longPath = "/" + std::string(70000, 'd');
    const Config config =
        Config::fromText("[DATA1]\nDRIVER=SQLITE\nPATH=" + longPath + "\n", "test.conf");
    EXPECT_EQ(config.find("DATA1").parameters.get("PATH"), longPath);
}

TEST(Config, NamesCompareWithoutCaseAndMayHoldBlanks)
{
    const Config config = Config::fromText("; comment\n# another\n[ My Data ]\n"
                                           "driver = postgresql\nUser Name = ann\n"
                                           "SERVER NAME = db.local\n",
                                           "/etc/t.conf");
    const Definition& d = config.find("my data");
    EXPECT_EQ(d.name, "My Data");
    EXPECT_EQ(d.driver, "POSTGRESQL");
    EXPECT_EQ(d.origin, "/etc/t.conf:3");
    EXPECT_EQ(d.parameters.get("USER NAME"), "ann");
    EXPECT_EQ(d.parameters.get("server name"), "db.local");
    EXPECT_FALSE(d.parameters.has("DRIVER"));
}

TEST(Config, ByteOrderMarkBeforeTheFirstHeadingIsSkipped)
{
    const Config config =
        Config::fromText("\xEF\xBB\xBF[DATA1]\nDRIVER = SQLITE\nPATH = /x\n", "t.conf");
    EXPECT_EQ(config.find("DATA1").parameters.get("PATH"), "/x");
    EXPECT_EQ(config.find("DATA1").origin, "t.conf:1");
}

// --- each definition has all of its driver's parameters -----------------------

struct DefaultsCase {
    const char* name;
    const char* text;
    Parameters expected; // in order: the configured ones, then the defaults
};

class DriverDefaults : public testing::TestWithParam<DefaultsCase> {};

TEST_P(DriverDefaults, FillWhatTheDefinitionLeavesOut)
{
    const Config config = Config::fromText(GetParam().text, "t.conf");
    EXPECT_EQ(config.find("DATA1").parameters.entries(), GetParam().expected.entries());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DriverDefaults,
    testing::Values(
        DefaultsCase{"SqliteWithoutParameters", "[DATA1]\nDRIVER = SQLITE\n",
                     {{"PATH", ""}, {"DATABASE NAME", ""}, {"CODE PAGE", ""}}},
        DefaultsCase{"SqliteConfiguredValuesStay",
                     "[DATA1]\nDRIVER = SQLITE\ncode page = CP866\nPath = /srv\n",
                     {{"code page", "CP866"}, {"Path", "/srv"}, {"DATABASE NAME", ""}}},
        DefaultsCase{"PostgresWithoutUserNameAsksNoLogin", "[DATA1]\nDRIVER = POSTGRESQL\nPORT = 5433\n",
                     {{"PORT", "5433"}, {"SERVER NAME", ""}, {"DATABASE NAME", ""}, {"SSL MODE", ""},
                      {"SSL ROOT CERT", ""}, {"SSL CERT", ""}, {"SSL KEY", ""},
                      {"TARGET SESSION ATTRS", ""}, {"CONNECT TIMEOUT", ""}, {"STATEMENT TIMEOUT", ""},
                      {"SERVICE", ""}, {"APPLICATION NAME", ""}, {"OPTIONS", ""}}},
        DefaultsCase{"PostgresUserNameKept", "[DATA1]\nDRIVER = POSTGRESQL\nUSER NAME =\n",
                     {{"USER NAME", ""}, {"SERVER NAME", ""}, {"PORT", ""}, {"DATABASE NAME", ""},
                      {"SSL MODE", ""}, {"SSL ROOT CERT", ""}, {"SSL CERT", ""}, {"SSL KEY", ""},
                      {"TARGET SESSION ATTRS", ""}, {"CONNECT TIMEOUT", ""}, {"STATEMENT TIMEOUT", ""},
                      {"SERVICE", ""}, {"APPLICATION NAME", ""}, {"OPTIONS", ""}}}),
    [](const testing::TestParamInfo<DefaultsCase>& info) { return info.param.name; });

TEST(DriverDefaults, TheProgramsPathLineReachesADefinitionWithoutPath)
{
    const Config config = Config::fromText("[DATA1]\nDRIVER = SQLITE\n", "t.conf");
    const Definition merged = config.find("DATA1").mergedWith(Parameters{{"path", "/home/a/"}});
    EXPECT_EQ(merged.parameters.get("PATH"), "/home/a/");
}

TEST(Config, OneBrokenDefinitionLeavesTheOthersUsable)
{
    const Config config = Config::fromText(
        "[BAD]\nDRIVER = ORACLE\n[GOOD]\nDRIVER = SQLITE\nPATH = /x\n", "t.conf");
    EXPECT_EQ(config.find("GOOD").parameters.get("PATH"), "/x");
    EXPECT_NE(findError(config, "BAD"), "");
}

// --- failures, reported by find() with the text the user sees ---------------

struct Failure {
    const char* name;
    const char* text;
    const char* message;
};

class ConfigFailure : public testing::TestWithParam<Failure> {};

TEST_P(ConfigFailure, IsReportedByFind)
{
    const Config config = Config::fromText(GetParam().text, "/etc/engine.conf");
    EXPECT_EQ(findError(config, "DATA1"), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConfigFailure,
    testing::Values(
        Failure{"LineWithoutEquals", "[DATA1]\nDRIVER = SQLITE\nPATH /x\n",
                "error in the engine configuration '/etc/engine.conf', line 3: expected [NAME], "
                "NAME = value, or a comment starting with ; or #"},
        Failure{"UnclosedHeading", "[DATA1\nDRIVER = SQLITE\n",
                "error in the engine configuration '/etc/engine.conf', line 1: expected [NAME], "
                "NAME = value, or a comment starting with ; or #"},
        Failure{"PairBeforeAnyHeading", "\nPATH = /x\n[DATA1]\nDRIVER = SQLITE\n",
                "error in the engine configuration '/etc/engine.conf', line 2: 'PATH' stands "
                "before any [definition] heading"},
        Failure{"EmptyHeading", "[DATA1]\nDRIVER = SQLITE\n[ ]\n",
                "error in the engine configuration '/etc/engine.conf', line 3: a definition "
                "needs a name between [ and ]"},
        Failure{"NoDriver", "[DATA1]\nPATH = /x\n",
                "error in the engine configuration '/etc/engine.conf', line 1: definition "
                "'DATA1' has no DRIVER (SQLITE or POSTGRESQL)"},
        Failure{"EmptySection", "[OTHER]\nDRIVER = SQLITE\n[DATA1]\n",
                "error in the engine configuration '/etc/engine.conf', line 3: definition "
                "'DATA1' has no DRIVER (SQLITE or POSTGRESQL)"},
        Failure{"UnknownDriver", "[DATA1]\nPATH = /x\nDRIVER = Paradox\n",
                "error in the engine configuration '/etc/engine.conf', line 3: definition "
                "'DATA1' has DRIVER 'Paradox'; the drivers are SQLITE and POSTGRESQL"},
        Failure{"UnknownSqliteParameter", "[DATA1]\nDRIVER = SQLITE\nPATH = /x\nUSER NAME = a\n",
                "error in the engine configuration '/etc/engine.conf', line 4: the SQLITE driver "
                "has no parameter 'USER NAME' (it knows PATH, DATABASE NAME, CODE PAGE)"},
        Failure{"UnknownPostgresParameter", "[DATA1]\nDRIVER = POSTGRESQL\nHOST = x\n",
                "error in the engine configuration '/etc/engine.conf', line 3: the POSTGRESQL "
                "driver has no parameter 'HOST' (it knows SERVER NAME, PORT, DATABASE NAME, "
                "USER NAME, SSL MODE, SSL ROOT CERT, SSL CERT, SSL KEY, TARGET SESSION ATTRS, "
                "CONNECT TIMEOUT, STATEMENT TIMEOUT, SERVICE, APPLICATION NAME, OPTIONS)"},
        Failure{"Password", "[DATA1]\nDRIVER = POSTGRESQL\nUSER NAME = a\nPassword = s3cret\n",
                "error in the engine configuration '/etc/engine.conf', line 4: definition "
                "'DATA1' holds a PASSWORD; passwords never go in the configuration, the program "
                "asks for them when it connects"},
        Failure{"ParameterTwice", "[DATA1]\nDRIVER = SQLITE\nPATH = /a\npath = /b\n",
                "error in the engine configuration '/etc/engine.conf', line 4: 'path' of "
                "definition 'DATA1' is given again (first on line 3)"},
        Failure{"DriverTwice", "[DATA1]\nDRIVER = SQLITE\nDRIVER = POSTGRESQL\n",
                "error in the engine configuration '/etc/engine.conf', line 3: DRIVER of "
                "definition 'DATA1' is given again (first on line 2)"},
        Failure{"DefinitionTwice", "[DATA1]\nDRIVER = SQLITE\n\n[data1]\nPATH = /b\n",
                "error in the engine configuration '/etc/engine.conf', line 4: definition "
                "'data1' is given again (first on line 1)"},
        Failure{"MissingDefinition", "[DATA2]\nDRIVER = SQLITE\n",
                "there is no database definition 'DATA1' in the engine configuration "
                "'/etc/engine.conf'"},
        Failure{"EmptyFile", "",
                "there is no database definition 'DATA1' in the engine configuration "
                "'/etc/engine.conf'"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

TEST(Config, NulByteIsAParseErrorOnItsLine)
{
    const std::string text("[DATA1]\nDRIVER = SQLITE\nPATH = a\0b\n", 33);
    EXPECT_EQ(findError(Config::fromText(text, "/etc/engine.conf"), "DATA1"),
              "error in the engine configuration '/etc/engine.conf', line 3: the line holds a "
              "NUL byte");
}

// --- files ------------------------------------------------------------------

TEST(Config, MissingFileGivesTheBuiltInDefinition)
{
    TempDir dir;
    const Config config = Config::load((dir.path() / "none.conf").string());
    const Definition& d = config.find("data1");
    EXPECT_EQ(d.driver, "SQLITE");
    EXPECT_EQ(d.origin, "built-in");
    ASSERT_TRUE(d.parameters.has("PATH"));
    EXPECT_EQ(d.parameters.get("PATH"), "");
    EXPECT_EQ(findError(config, "DATA2"),
              "there is no database definition 'DATA2': without an engine configuration (none "
              "at '" + (dir.path() / "none.conf").string() + "') only DATA1 is defined");
}

TEST(Config, FileIsReadFromItsPath)
{
    TempDir dir;
    const auto file = dir.write("engine.conf", "[DATA1]\nDRIVER = SQLITE\nPATH = /srv/data\n");
    const Config config = Config::load(file.string());
    EXPECT_EQ(config.path(), file.string());
    EXPECT_EQ(config.find("DATA1").parameters.get("PATH"), "/srv/data");
    EXPECT_EQ(config.find("DATA1").origin, file.string() + ":1");
}

TEST(Config, DirectoryInPlaceOfTheFileIsReportedAtFind)
{
    TempDir dir;
    const Config config = Config::load(dir.path().string());
    EXPECT_EQ(findError(config, "DATA1"), "cannot read the engine configuration '"
                                              + dir.path().string() + "': Is a directory");
}

// Only a regular file up to the size limit is read: a FIFO would block the
// open for ever and a device like /dev/zero never ends.
struct FileKindCase {
    const char* name;
    std::function<std::filesystem::path(const TempDir&)> make;
    const char* why; // "" when the file is read
};

class ConfigFileKind : public testing::TestWithParam<FileKindCase> {};

TEST_P(ConfigFileKind, OnlyASmallRegularFileIsRead)
{
    TempDir dir;
    const std::filesystem::path file = GetParam().make(dir);
    const Config config = Config::load(file.string());
    const std::string why = GetParam().why;
    EXPECT_EQ(findError(config, "DATA1"),
              why.empty() ? "" : "cannot read the engine configuration '" + file.string() + "': " + why);
}

// A definition padded with a comment to exactly size bytes.
std::string definitionOfSize(std::size_t size)
{
    std::string text = "[DATA1]\nDRIVER = SQLITE\n;";
    text.append(size - text.size() - 1, 'x');
    return text + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConfigFileKind,
    testing::Values(
        FileKindCase{"ExactlyTheLimit",
                     [](const TempDir& d) { return d.write("engine.conf", definitionOfSize(Config::sizeLimit)); },
                     ""},
        FileKindCase{"OneByteOverTheLimit",
                     [](const TempDir& d) { return d.write("engine.conf", definitionOfSize(Config::sizeLimit + 1)); },
                     "it is larger than 1 MB"},
        FileKindCase{"Fifo",
                     [](const TempDir& d) {
                         const auto fifo = d.path() / "engine.conf";
                         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                         return fifo;
                     },
                     "it is not a regular file"},
        FileKindCase{"EndlessDevice", [](const TempDir&) { return std::filesystem::path("/dev/zero"); },
                     "it is not a regular file"},
        FileKindCase{"SymbolicLinkToAFile",
                     [](const TempDir& d) {
                         const auto target = d.write("real.conf", "[DATA1]\nDRIVER = SQLITE\n");
                         std::filesystem::create_symlink(target, d.path() / "engine.conf");
                         return d.path() / "engine.conf";
                     },
                     ""}),
    [](const testing::TestParamInfo<FileKindCase>& info) { return info.param.name; });

TEST(Config, UnreadableFileIsReportedAtFind)
{
    if (runningAsRoot())
        GTEST_SKIP() << "root reads every file, so an unreadable one cannot be made";
    TempDir dir;
    const auto file = dir.write("engine.conf", "[DATA1]\nDRIVER = SQLITE\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    const Config config = Config::load(file.string());
    EXPECT_EQ(findError(config, "DATA1"),
              "cannot read the engine configuration '" + file.string() + "': Permission denied");
}

struct PathCase {
    const char* name;
    std::optional<std::string> engineConfig;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    const char* expected;
};

class ConfigDefaultPath : public testing::TestWithParam<PathCase> {};

TEST_P(ConfigDefaultPath, FollowsTheEnvironment)
{
    const PathCase& c = GetParam();
    EnvVar a("TARNWICK_ENGINE_CONFIG", c.engineConfig);
    EnvVar b("XDG_CONFIG_HOME", c.xdg);
    EnvVar h("HOME", c.home);
    EXPECT_EQ(Config::defaultPath(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ConfigDefaultPath,
    testing::Values(PathCase{"ExplicitFileWins", "/etc/e.conf", "/x", "/home/a", "/etc/e.conf"},
                    PathCase{"XdgConfigHome", std::nullopt, "/x", "/home/a",
                             "/x/tarnwick/engine.conf"},
                    PathCase{"HomeConfig", std::nullopt, std::nullopt, "/home/a",
                             "/home/a/.config/tarnwick/engine.conf"},
                    PathCase{"EmptyValuesCountAsUnset", "", "", "/home/a",
                             "/home/a/.config/tarnwick/engine.conf"}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// --- the merge of a connection's parameter lines -----------------------------

struct MergeCase {
    const char* name;
    Parameters overrides;
    Parameters expected;
};

class DefinitionMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(DefinitionMerge, ReplacesOnlyNamesTheDefinitionHas)
{
    Definition d;
    d.name = "DATA1";
    d.driver = "SQLITE";
    d.parameters = {{"PATH", "/srv/data"}, {"DATABASE NAME", "shop.db"}};
    const Definition merged = d.mergedWith(GetParam().overrides);
    EXPECT_EQ(merged.parameters.entries(), GetParam().expected.entries());
    EXPECT_EQ(merged.name, "DATA1");
    EXPECT_EQ(merged.driver, "SQLITE");
    EXPECT_EQ(d.parameters.get("PATH"), "/srv/data") << "the definition itself stays";
}

const std::string longPath = "/" + std::string(300, 'p') + "/";

INSTANTIATE_TEST_SUITE_P(
    Cases, DefinitionMerge,
    testing::Values(
        MergeCase{"NoOverrides", {}, {{"PATH", "/srv/data"}, {"DATABASE NAME", "shop.db"}}},
        MergeCase{"PathReplaced", {{"path", "/home/a/"}},
                  {{"PATH", "/home/a/"}, {"DATABASE NAME", "shop.db"}}},
        MergeCase{"UnknownNameChangesNothing", {{"SERVER NAME", "x"}},
                  {{"PATH", "/srv/data"}, {"DATABASE NAME", "shop.db"}}},
        MergeCase{"DriverCannotBeOverridden", {{"DRIVER", "POSTGRESQL"}},
                  {{"PATH", "/srv/data"}, {"DATABASE NAME", "shop.db"}}},
        MergeCase{"EmptyValueReplaces", {{"DATABASE NAME", ""}},
                  {{"PATH", "/srv/data"}, {"DATABASE NAME", ""}}},
        MergeCase{"LongValueIsNotCut", {{"PATH", longPath}},
                  {{"PATH", longPath}, {"DATABASE NAME", "shop.db"}}},
        MergeCase{"SeveralLines", {{"Database Name", "b.db"}, {"x", "y"}, {"PATH", "/p/"}},
                  {{"PATH", "/p/"}, {"DATABASE NAME", "b.db"}}}),
    [](const testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

TEST(DefinitionMerge, BuiltInPathIsReplacedByTheProgramsLine)
{
    const Definition merged =
        Config::builtIn().find("DATA1").mergedWith(Parameters{{"path", "/home/a/data/"}});
    EXPECT_EQ(merged.parameters.get("PATH"), "/home/a/data/");
}
