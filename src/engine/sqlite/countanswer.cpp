#include "engine/sqlite/countanswer.h"

#include "engine/sqlite/sqlitedatabase.h"
#include "engine/sqlite/sqlitefailure.h"
#include "engine/sqlite/sqlitestatementhandle.h"

#include "engine/error.h"
#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/vtab/tablestate.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"
#include "engine/threading/interruptflag.h"

#include <atomic>
#include <charconv>
#include <cstdint>

namespace engine {

namespace {

std::atomic<std::uint64_t> answers{0};

// The table file that the temp table `name` reads: the number in the
// "CREATE VIRTUAL TABLE name USING tarnwick_file(3)" that made it; none for a
// table of any other kind, and where temp has no table of that name.
std::optional<std::size_t> fileTableIndex(sqlite3* db, const std::string& name)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM temp.sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                           -1, &raw, nullptr)
        != SQLITE_OK)
        return std::nullopt;
    const SqliteStatementPtr statement(raw, &sqlite3_finalize);
    sqlite3_bind_text(raw, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (sqlite3_step(raw) != SQLITE_ROW)
        return std::nullopt;
    const unsigned char* sql = sqlite3_column_text(raw, 0);
    const std::string_view text = sql ? reinterpret_cast<const char*>(sql) : "";
    const std::string module = std::string(" USING ") + files::fileTableModule + "(";
    const std::size_t at = text.rfind(module);
    if (at == std::string_view::npos || !text.ends_with(")"))
        return std::nullopt;
    const std::string_view digits = text.substr(at + module.size(), text.size() - 1 - at - module.size());
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return index;
}

// The failure of the prepared statement when its table fails as `e`.
[[noreturn]] void failLikeTheTable(const std::exception& e)
{
    const std::string doing = "cannot run the statement";
    if (dynamic_cast<const Interrupted*>(&e))
        throw Error(sqliteFailure(nullptr, SQLITE_INTERRUPT, doing));
    if (dynamic_cast<const std::bad_alloc*>(&e))
        throw Error(sqliteFailure(nullptr, SQLITE_NOMEM, doing));
    throw Error(doing + ": " + shortenedValue(e.what(), engineTextCharacterLimit));
}

} // namespace

std::optional<CountAnswer> CountAnswer::of(std::string_view text, sqlite3_stmt* prepared)
{
    std::optional<BareCount> count = bareCountOf(text);
    if (!count || sqlite3_stmt_isexplain(prepared) || sqlite3_column_count(prepared) != 1)
        return std::nullopt;
    const char* column = sqlite3_column_name(prepared, 0);
    return CountAnswer(std::move(*count), column ? column : "");
}

std::shared_ptr<StatementHandle> CountAnswer::answer(const std::shared_ptr<SqliteDatabase>& database) const
{
    // SQLite finds an unqualified name in temp first, where the folder's
    // tables are made.
    if (count_.schema && sqlite3_stricmp(count_.schema->c_str(), "temp") != 0)
        return nullptr;
    if (!database->isFolderName(count_.table) || database->isSharedName(count_.table))
        return nullptr;
    const std::optional<std::size_t> index = fileTableIndex(database->handle(), count_.table);
    files::TableState* state = index ? database->folderState(*index) : nullptr;
    if (!state || state->hasChanges())
        return nullptr; // the transaction's own rows are counted with the file's
    std::optional<std::int64_t> records;
    try {
        state->refresh();
        records = state->current()->countRecords();
    } catch (const std::exception& e) {
        failLikeTheTable(e);
    }
    if (!records)
        return nullptr;
    const std::string sql = "SELECT ?1 AS " + quotedIdentifier(column_);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(database->handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw Error(sqliteFailure(database->handle(), sqlite3_errcode(database->handle()),
                                  "cannot prepare the statement"));
    auto handle = std::make_shared<StatementHandle>(database, raw);
    sqlite3_bind_int64(raw, 1, *records);
    answers.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

} // namespace engine

// Declared for the tests in engine/testseam/testseam.h, as executionCount() is.
namespace engine::testseam {

std::uint64_t countAnswers()
{
    return answers.load(std::memory_order_relaxed);
}

} // namespace engine::testseam
