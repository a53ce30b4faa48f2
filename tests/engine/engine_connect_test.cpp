#include "engine/engine.h"

#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

using engine::Config;
using engine::Parameters;

TEST(EngineConnect, BuiltInDefinitionOpensThePathTheProgramGives)
{
    TempDir dir;
    makeDatabase(dir.path() / "orders.db", "CREATE TABLE orders(id); INSERT INTO orders VALUES (4);");
    const Config config = Config::load((dir.path() / "no-such.conf").string());
    auto c = engine::connect(config, "DATA1", Parameters{{"path", dir.slashed()}});
    EXPECT_EQ(scalar(*c, "SELECT id FROM orders"), "4");
}

TEST(EngineConnect, BuiltInDefinitionWithoutAPathFails)
{
    EXPECT_EQ(engineError([] { engine::connect(Config::builtIn(), "DATA1", {}); }),
              "cannot open database 'DATA1': its PATH is empty; it must name the directory that "
              "holds the database");
}

TEST(EngineConnect, OverrideReachesOnlyThisConnection)
{
    TempDir configured;
    TempDir chosen;
    makeDatabase(configured.path() / "a.db", "CREATE TABLE here(x);");
    makeDatabase(chosen.path() / "b.db", "CREATE TABLE there(x);");
    const Config config = Config::fromText(
        "[DATA1]\nDRIVER = SQLITE\nPATH = " + configured.slashed() + "\n", "t.conf");

    auto overridden = engine::connect(config, "data1", Parameters{{"PATH", chosen.slashed()}});
    EXPECT_EQ(scalar(*overridden, "SELECT count(*) FROM there"), "0");
    auto plain = engine::connect(config, "DATA1", {});
    EXPECT_EQ(scalar(*plain, "SELECT count(*) FROM here"), "0");
}

TEST(EngineConnect, ConfigurationFailuresSurfaceAtConnect)
{
    TempDir dir;
    const auto file = dir.write("engine.conf", "[DATA1]\nDRIVER = SQLITE\nFOLDER = /x\n");
    const Config config = Config::load(file.string());
    EXPECT_EQ(engineError([&] { engine::connect(config, "DATA1", {}); }),
              "error in the engine configuration '" + file.string()
                  + "', line 3: the SQLITE driver has no parameter 'FOLDER' (it knows PATH, "
                    "DATABASE NAME, CODE PAGE)");
    EXPECT_EQ(engineError([&] { engine::connect(config, "DATA2", {}); }),
              "there is no database definition 'DATA2' in the engine configuration '"
                  + file.string() + "'");
}

struct LoginCase {
    const char* name;
    Parameters parameters;
    bool needsLogin;
};

class EngineLogin : public testing::TestWithParam<LoginCase> {};

TEST_P(EngineLogin, IsAskedForByAUserName)
{
    engine::Definition d;
    d.name = "DATA1";
    d.driver = "POSTGRESQL";
    d.parameters = GetParam().parameters;
    EXPECT_EQ(engine::needsLogin(d), GetParam().needsLogin);
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, EngineLogin,
    testing::Values(LoginCase{"UserName", {{"USER NAME", "ann"}}, true},
                    LoginCase{"EmptyUserName", {{"user name", ""}}, true},
                    LoginCase{"NoUserName", {{"SERVER NAME", "db"}}, false}),
    [](const testing::TestParamInfo<LoginCase>& info) { return info.param.name; });
