// Letter case beyond ASCII on SQLite connections: lower(), upper(), LIKE and
// NOCASE follow Unicode, and agree with SQLite's own on ASCII texts.

#include "engine/sqlite/sqlitedriver.h"
#include "engine/sqlite/unicodecase.h"

#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ExpressionCase {
    const char* name;
    const char* expression;
    const char* value; // as scalar() gives it; "NULL" for NULL
};

void PrintTo(const ExpressionCase& c, std::ostream* out)
{
    *out << c.expression;
}

class UnicodeCase : public testing::TestWithParam<ExpressionCase> {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        makeDatabase(*dir / "shop.db", "CREATE TABLE t(x);");
        connection = engine::connectSqlite(sqliteDefinition(dir->slashed())).release();
    }
    static void TearDownTestSuite()
    {
        delete connection;
        delete dir;
    }

    static TempDir* dir;
    static engine::Connection* connection;
};

TempDir* UnicodeCase::dir = nullptr;
engine::Connection* UnicodeCase::connection = nullptr;

TEST_P(UnicodeCase, OnAConnectionOfTheDriver)
{
    const ExpressionCase& c = GetParam();
    EXPECT_EQ(engineError([&] { EXPECT_EQ(scalar(*connection, std::string("SELECT ") + c.expression), c.value); }),
              "");
}

// ORDER BY x COLLATE NOCASE of the values given, joined by commas.
#define ORDERED_NOCASE(values)                                                                    \
    "(SELECT group_concat(x, ',') FROM (SELECT column1 AS x FROM (VALUES " values                 \
    ") ORDER BY x COLLATE NOCASE, x))"

INSTANTIATE_TEST_SUITE_P(
    Expressions, UnicodeCase,
    testing::Values(
        ExpressionCase{"LowerCyrillic", "lower('КАЗАНЬ')", "казань"},
        ExpressionCase{"UpperCyrillic", "upper('Ёлки-палки')", "ЁЛКИ-ПАЛКИ"},
        ExpressionCase{"UpperSharpSGrows", "upper('Straße')", "STRASSE"},
        ExpressionCase{"LowerFinalSigma", "lower('ΣΟΦΟΣ')", "σοφος"},
        ExpressionCase{"LowerAscii", "lower('MiXeD 42')", "mixed 42"},
        ExpressionCase{"UpperOfANumberIsText", "typeof(upper(12))", "text"},
        ExpressionCase{"LowerOfNull", "lower(NULL)", "NULL"},
        ExpressionCase{"IllFormedBytesKept", "hex(lower(CAST(x'41FF42' AS TEXT)))", "61FF62"},
        ExpressionCase{"LikeCyrillicOtherCase", "'Казань' LIKE 'казань'", "1"},
        ExpressionCase{"LikeCyrillicPrefix", "'КАЗАНЬ' LIKE 'каз%'", "1"},
        ExpressionCase{"LikeUnderscoreIsOneCharacter", "'Казань' LIKE 'к_зань'", "1"},
        ExpressionCase{"LikeUnderscoreIsNotTwoBytes", "'Казань' LIKE 'к__зань'", "0"},
        ExpressionCase{"LikeOtherLetter", "'Казань' LIKE 'казна'", "0"},
        ExpressionCase{"LikeAsciiStaysCaseInsensitive", "'Tea' LIKE 'tEA'", "1"},
        ExpressionCase{"LikeBacktracksPastAFalseStart", "'ааб' LIKE '%аб'", "1"},
        ExpressionCase{"LikeEscapedPercent", "'50%' LIKE '50!%' ESCAPE '!'", "1"},
        ExpressionCase{"LikeEscapedPercentIsNoWildcard", "'500' LIKE '50!%' ESCAPE '!'", "0"},
        ExpressionCase{"LikeEscapedLetterFolds", "'Ж_' LIKE 'ж\\_' ESCAPE '\\'", "1"},
        ExpressionCase{"LikeCyrillicEscape", "'a%b' LIKE 'aЖ%b' ESCAPE 'Ж'", "1"},
        ExpressionCase{"LikePercentAsEscapeIsNoWildcard", "'a%' LIKE 'a%%' ESCAPE '%'", "1"},
        ExpressionCase{"LikeEscapeAtTheEndMatchesNothing", "'ab' LIKE 'ab!' ESCAPE '!'", "0"},
        ExpressionCase{"LikeNull", "NULL LIKE 'a'", "NULL"},
        ExpressionCase{"LikeNullEscape", "'a' LIKE 'a' ESCAPE NULL", "NULL"},
        ExpressionCase{"NotLike", "'Москва' NOT LIKE 'МОСКВА'", "0"},
        ExpressionCase{"IllFormedByteEqualsItself", "CAST(x'FF41' AS TEXT) LIKE CAST(x'FF61' AS TEXT)", "1"},
        ExpressionCase{"IllFormedByteIsNoOtherCharacter", "CAST(x'FE' AS TEXT) LIKE CAST(x'FF' AS TEXT)", "0"},
        ExpressionCase{"NocaseEqualCyrillic", "'Ёж' = 'ёЖ' COLLATE NOCASE", "1"},
        ExpressionCase{"NocaseOrdersByFoldedLetters", ORDERED_NOCASE("('Б'), ('а'), ('В'), ('б')"), "а,Б,б,В"},
        ExpressionCase{"NocaseShorterFirst", "'Ёж' < 'ЁЖИК' COLLATE NOCASE", "1"},
        ExpressionCase{"NocaseDistinct",
                       "(SELECT count(DISTINCT column1 COLLATE NOCASE) FROM (VALUES ('Ёж'), ('ЁЖ'), ('еж')))",
                       "2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnicodeCaseFailures, AreSqlitesOwn)
{
    TempDir dir;
    auto c = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(engineError([&] { scalar(*c, "SELECT 'a' LIKE 'a' ESCAPE 'ab'"); }),
              "cannot run the statement: ESCAPE expression must be a single character");
    EXPECT_EQ(engineError([&] { scalar(*c, "SELECT 'a' LIKE 'a' ESCAPE ''"); }),
              "cannot run the statement: ESCAPE expression must be a single character");
    EXPECT_EQ(engineError([&] { scalar(*c, "SELECT 'a' LIKE printf('%.*c', 50001, '%')"); }),
              "cannot run the statement: LIKE or GLOB pattern too complex");
}

// Every kind of connection the driver makes: one file as main, several
// attached to an in-memory main, a named file, and an empty folder.
TEST(UnicodeCaseConnections, EveryConnectionHasIt)
{
    TempDir one, several, named, empty;
    makeDatabase(one / "a.db", "CREATE TABLE t(x);");
    makeDatabase(several / "a.db", "CREATE TABLE t(x);");
    makeDatabase(several / "b.db", "CREATE TABLE u(x);");
    const std::string name = "shop.db";
    for (const engine::Definition& d :
         {sqliteDefinition(one.slashed()), sqliteDefinition(several.slashed()),
          sqliteDefinition(named.slashed(), &name), sqliteDefinition(empty.slashed())}) {
        auto c = engine::connectSqlite(d);
        EXPECT_EQ(scalar(*c, "SELECT lower('Ж') || upper('ж') || ('Ж' LIKE 'ж') || ('Ж' = 'ж' COLLATE NOCASE)"),
                  "жЖ11")
            << d.parameters.get("PATH").value_or("");
    }
}

// A file's own view, trigger and column collation use them, though the
// connection trusts no function that is not marked harmless. (A file with
// an index over NOCASE, lower() or upper() keeps SQLite's own: see
// sqlite_case_indexes_test.)
TEST(UnicodeCaseConnections, AFilesOwnSchemaUsesThem)
{
    TempDir dir;
    makeDatabase(dir / "shop.db",
                 "CREATE TABLE city(name TEXT COLLATE NOCASE);"
                 "INSERT INTO city VALUES ('Казань'), ('Москва'), ('Kazan');"
                 "CREATE VIEW k AS SELECT upper(name) AS n FROM city WHERE name LIKE 'к%';"
                 "CREATE TABLE log(x);"
                 "CREATE TRIGGER low AFTER INSERT ON city BEGIN INSERT INTO log VALUES (lower(new.name)); END;");
    auto c = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(scalar(*c, "SELECT group_concat(n, ',') FROM k"), "КАЗАНЬ");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM city WHERE name = 'КАЗАНЬ'"), "1");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM city WHERE lower(name) = 'kazan'"), "1");
    c->prepare("INSERT INTO city VALUES ('НОВГОРОД')")->execute();
    EXPECT_EQ(scalar(*c, "SELECT x FROM log"), "новгород");
}

// --- ASCII: the same answers as SQLite's own functions ----------------------

using DatabasePtr = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

DatabasePtr memoryDatabase()
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    return DatabasePtr(db, &sqlite3_close);
}

std::string textOf(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
        return {};
    }
    std::string text;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    else
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    sqlite3_finalize(s);
    return text;
}

// Every word of up to `length` of the characters, as a VALUES list.
std::string wordsOf(const std::vector<std::string>& characters, int length)
{
    std::vector<std::string> words{""};
    for (std::size_t from = 0; length-- > 0;) {
        const std::size_t to = words.size();
        for (std::size_t i = from; i < to; ++i)
            for (const std::string& c : characters)
                words.push_back(words[i] + c);
        from = to;
    }
    std::string values;
    for (const std::string& w : words)
        values += (values.empty() ? "('" : ", ('") + w + "')";
    return values;
}

// Where only ASCII letters have case, both must give the same answers:
// every pattern and text of up to four characters of a few alphabets. The
// texts with '€' (which has no case) take the way of texts beyond ASCII.
TEST(UnicodeCaseOnAscii, AgreesWithSqlitesOwn)
{
    const std::string setup = "CREATE TABLE p(x); INSERT INTO p VALUES " + wordsOf({"a", "B", "%", "_", "!"}, 4)
        + "; CREATE TABLE t(y); INSERT INTO t VALUES " + wordsOf({"A", "b", "%", "!"}, 4)
        + "; CREATE TABLE pe(x); INSERT INTO pe VALUES " + wordsOf({"a", "%", "_", "!", "€"}, 4)
        + "; CREATE TABLE te(y); INSERT INTO te VALUES " + wordsOf({"A", "%", "!", "€"}, 4) + ";";
    // One character per pair of pattern and text, or per text.
    const std::vector<std::string> answers = {
        "SELECT group_concat(y LIKE x, '') FROM p, t",
        "SELECT group_concat(y LIKE x ESCAPE '!', '') FROM p, t",
        "SELECT group_concat(y LIKE x ESCAPE '%', '') FROM p, t",
        "SELECT group_concat(y LIKE x ESCAPE '!', '') FROM pe, te",
        "SELECT group_concat(y LIKE x ESCAPE '€', '') FROM pe, te",
        "SELECT group_concat(y, ',') FROM (SELECT y FROM te ORDER BY y COLLATE NOCASE, y)",
        "SELECT group_concat(y, ',') FROM (SELECT y FROM t ORDER BY y COLLATE NOCASE, y)",
        "SELECT group_concat(lower(y) || upper(y), ',') FROM t",
        // Values that are not texts.
        "SELECT quote(x'' LIKE '') || quote('' LIKE x'') || quote(5 LIKE 5) || quote(1.5 LIKE '1._')"
        " || quote(NULL LIKE NULL) || quote(lower(x'')) || quote(upper(x'41')) || quote(lower(NULL))"
        " || quote(lower(2.5)) || quote('a' LIKE 'a' ESCAPE NULL)",
    };
    DatabasePtr own = memoryDatabase();
    DatabasePtr unicode = memoryDatabase();
    engine::installUnicodeCase(unicode.get());
    for (sqlite3* db : {own.get(), unicode.get()})
        ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    for (const std::string& sql : answers) {
        const std::string expected = textOf(own.get(), sql);
        ASSERT_FALSE(expected.empty());
        const std::string ours = textOf(unicode.get(), sql);
        EXPECT_TRUE(ours == expected) << sql << (expected.size() < 200 ? "\n  SQLite's: " + expected + "\n  ours:     " + ours : "");
    }
}

} // namespace
