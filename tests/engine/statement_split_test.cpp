// How each engine splits a script into its statements: semicolons in quotes,
// comments, trigger and function bodies end nothing; pieces of blanks and
// comments alone are no statements.

#include "engine/postgres/pgstatements.h"
#include "engine/sqlite/sqlitescript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Engine { Sqlite, Postgres };

struct SplitCase {
    const char* name;
    Engine engine;
    std::string text;
    std::vector<std::string> statements; // the text of each span
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

class StatementSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(StatementSplit, FindsTheStatementsAsTheEngineReadsThem)
{
    const SplitCase& c = GetParam();
    const std::vector<engine::TextSpan> spans =
        c.engine == Engine::Sqlite ? engine::sqliteStatements(c.text) : engine::postgresStatements(c.text);
    std::vector<std::string> statements;
    for (const engine::TextSpan& span : spans) {
        ASSERT_LE(span.begin, span.end);
        ASSERT_LE(span.end, c.text.size());
        statements.push_back(c.text.substr(span.begin, span.end - span.begin));
    }
    EXPECT_EQ(statements, c.statements);
}

const std::string trigger = "CREATE TRIGGER t AFTER INSERT ON a BEGIN\n"
                            "  INSERT INTO b VALUES (1);\n  UPDATE c SET n = n + 1;\nEND;";
const std::string function = "CREATE FUNCTION f() RETURNS int AS $body$\n"
                             "BEGIN RETURN 1; END; $x$ $body$ LANGUAGE plpgsql;";
const std::string atomic = "CREATE FUNCTION g() RETURNS int LANGUAGE sql BEGIN ATOMIC\n"
                           "  SELECT CASE WHEN true THEN 1 END; SELECT 2;\nEND;";

INSTANTIATE_TEST_SUITE_P(Texts, StatementSplit, testing::Values(
    SplitCase{"SqliteThreeStatements", Engine::Sqlite, "CREATE TABLE a(x);\nINSERT INTO a VALUES (1);\nSELECT x FROM a",
              {"CREATE TABLE a(x);", "\nINSERT INTO a VALUES (1);", "\nSELECT x FROM a"}},
    SplitCase{"SqliteOneWithoutSemicolon", Engine::Sqlite, "SELECT 1", {"SELECT 1"}},
    SplitCase{"SqliteSemicolonsInQuotesAndComments", Engine::Sqlite,
              "SELECT ';', \";\" -- a;b\n/* c; */ FROM t; SELECT [x;y] FROM u;",
              {"SELECT ';', \";\" -- a;b\n/* c; */ FROM t;", " SELECT [x;y] FROM u;"}},
    SplitCase{"SqliteTriggerBodyIsOneStatement", Engine::Sqlite, trigger + "\nSELECT 1;",
              {trigger, "\nSELECT 1;"}},
    SplitCase{"SqliteBlankAndCommentPiecesAreNone", Engine::Sqlite, ";; SELECT 1;  ;\n-- done\n",
              {" SELECT 1;"}},
    SplitCase{"SqliteCommentOnlyTextHasNone", Engine::Sqlite, "  -- nothing\n/* here */", {}},
    SplitCase{"SqliteUnendedQuoteRunsToTheEnd", Engine::Sqlite, "SELECT 1; SELECT 'a;b", {"SELECT 1;", " SELECT 'a;b"}},
    SplitCase{"SqliteNulIsOnePiece", Engine::Sqlite, std::string("SELECT 1;\0;SELECT 2;", 20),
              {std::string("SELECT 1;\0;SELECT 2;", 20)}},
    SplitCase{"PostgresThreeStatements", Engine::Postgres, "CREATE TABLE a(x int);\nINSERT INTO a VALUES (1);\nSELECT x FROM a",
              {"CREATE TABLE a(x int);", "\nINSERT INTO a VALUES (1);", "\nSELECT x FROM a"}},
    SplitCase{"PostgresQuotesAndEscapes", Engine::Postgres,
              "SELECT 'it''s;', E'\\';', \"a;\"\"b\"; SELECT 2;",
              {"SELECT 'it''s;', E'\\';', \"a;\"\"b\";", " SELECT 2;"}},
    SplitCase{"PostgresComments", Engine::Postgres, "SELECT 1 -- x;\n/* a /* nested; */ still; */ + 1; SELECT 2",
              {"SELECT 1 -- x;\n/* a /* nested; */ still; */ + 1;", " SELECT 2"}},
    SplitCase{"PostgresDollarBodies", Engine::Postgres, function + " SELECT $1, a$b$;",
              {function, " SELECT $1, a$b$;"}},
    SplitCase{"PostgresAtomicBody", Engine::Postgres, atomic + " BEGIN; COMMIT;",
              {atomic, " BEGIN;", " COMMIT;"}},
    SplitCase{"PostgresParentheses", Engine::Postgres, "CREATE RULE r AS ON INSERT TO a DO ALSO (NOTIFY a; NOTIFY b); SELECT 1;",
              {"CREATE RULE r AS ON INSERT TO a DO ALSO (NOTIFY a; NOTIFY b);", " SELECT 1;"}},
    // The server ends a -- comment at a carriage return as at a line feed.
    SplitCase{"PostgresCommentEndsAtCarriageReturn", Engine::Postgres, "SELECT 1 -- x\r; SELECT 2",
              {"SELECT 1 -- x\r;", " SELECT 2"}},
    SplitCase{"PostgresBlankPiecesAreNone", Engine::Postgres, "; -- c\n; SELECT 1;;", {" SELECT 1;"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
