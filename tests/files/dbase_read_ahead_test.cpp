// dBase tables read ahead on worker threads give the same rows, values and
// failures as the reader alone, whichever columns a statement asks for and
// however the ranges fall; Esc stops the workers.
#include "dbasefixture.h"
#include "filetesting.h"
#include "readaheadsettings.h"

#include "engine/error.h"
#include "engine/files/dbase/dbasetable.h"
#include "engine/files/vtab/readahead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace dbasetest;
using engine::files::FileOptions;
using engine::files::openDbaseTable;
using engine::files::ReadAhead;
using engine::files::ReadAheadSettings;

using testing_readahead::off;
using testing_readahead::ranges;
using testing_readahead::SettingsScope;

namespace {

// The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
// count, which std::string refuses by throwing.
std::string padded(const std::string& text, std::size_t width)
{
    return text + std::string(width - text.size(), ' ');
}

// Has the same limit on length as padded(); 12 in a width of 6 becomes four blanks and "12".
std::string rightAligned(const std::string& text, std::size_t width)
{
    return std::string(width - text.size(), ' ') + text;
}

// One byte per letter, so size() is 6 and padded() adds 6 blanks to fill NAME's 12 bytes. The same
// word in UTF-8 would fill the field.
const std::string privet = "\x8f\xe0\xa8\xa2\xa5\xe2"; // Привет in CP866

// 120 records of CP866 texts, numbers, dates, logicals and memos, every
// 11th deleted, with a date that is none in records 77 (deleted) and 78, and
// a number that is none in record 90.
void writeTable(const std::filesystem::path& dbf, const std::filesystem::path& dbt)
{
    TableLayout layout;
    layout.version = 0x8B;
    layout.languageDriver = 0x26;
    layout.fields = {{"ID", 'N', 6},  {"NAME", 'C', 12}, {"PRICE", 'N', 9, 2},
                     {"DAY", 'D', 8}, {"OK", 'L', 1},    {"NOTE", 'M', 10}};
    // Records have no separators, so each piece must have its field's exact width and follow the
    // order of layout.fields. One record is 1 + 6 + 12 + 9 + 8 + 1 + 10 = 47 bytes.
    for (int i = 1; i <= 120; ++i) {
        std::string r = i % 11 == 0 ? "*" : " ";
        r += rightAligned(std::to_string(i), 6);
        r += padded(i % 3 == 0 ? privet : i % 3 == 1 ? "name " + std::to_string(i) : "", 12);
        // Record 90 is tested first because 90 is also a multiple of 5 and would otherwise get a
        // blank price.
        r += i == 90 ? "    1.2.3" : i % 5 == 0 ? std::string(9, ' ') : rightAligned(std::to_string(i) + ".25", 9);
        // The bad dates have a letter O for the zero. Record 77 is deleted (7 * 11), so its date
        // must never be reported and record 78 is the first to fail.
        r += i == 77 || i == 78 ? "2024O229" : i % 4 == 0 ? "        " : i % 4 == 1 ? "00000000" : "20240229";
        r += "TF?"[i % 3];
        // Odd records carry a memo number from 1 to 3 (record 7: 1 + 7 % 3 = 2), even ones leave
        // the field blank.
        r += rightAligned(i % 2 ? std::to_string(1 + i % 3) : "", 10);
        layout.records.push_back(r);
    }
    writeFileBytes(dbf, tableBytes(layout));
    writeFileBytes(dbt, dbase4Memo({privet + " one", "two", std::string(40, 'x')}, 64));
}

// Which cells a reading asks for.
enum class Asks { Everything, AllButTheDay, NameAndNoteThenAllOfSome, Nothing };

// Every record's id and the cells asked for, then the failure, if any.
std::vector<std::string> readAll(const std::filesystem::path& dbf, Asks asks)
{
    std::vector<std::string> seen;
    // Opening the table is inside the try as well. A failure becomes the last line after the rows
    // already seen, so comparing two readings also compares how many rows came before it.
    try {
        auto table = openDbaseTable(dbf, FileOptions{});
        const int columns = static_cast<int>(table->fields().size());
        auto reader = table->read();
        // record counts the rows returned, from 0, while recordId() is the reader's own number, so
        // the two drift apart at each deleted record.
        for (int record = 0; reader->next(); ++record) {
            std::string line = std::to_string(reader->recordId());
            for (int c = 0; c < columns; ++c) {
                // Column 1 is NAME, 3 is DAY and 5 is NOTE. The mixed way asks for all columns on
                // rows 3, 10, 17 and so on. Records 78 and 90 come as rows 70 and 81, which are
                // not among them, so their bad cells are not asked for and that reading runs to
                // the end.
                const bool asked = asks == Asks::Everything || (asks == Asks::AllButTheDay && c != 3)
                    || (asks == Asks::NameAndNoteThenAllOfSome && (c == 1 || c == 5 || record % 7 == 3));
                if (asked)
                    line += " | " + render(reader->cell(c));
            }
            seen.push_back(line);
        }
    } catch (const engine::Error& e) {
        seen.push_back(std::string("failed: ") + e.what());
    }
    return seen;
}

TEST(DbaseReadAhead, ReadsWhatTheReaderAloneReads)
{
    TempDir dir;
    writeTable(dir / "t.dbf", dir / "t.dbt");
    for (const Asks asks : {Asks::Everything, Asks::AllButTheDay, Asks::NameAndNoteThenAllOfSome, Asks::Nothing}) {
        std::vector<std::string> alone;
        {
            // The reading without workers is the reference; the braces end this scope before the
            // loops below set their own.
            const SettingsScope scope(off());
            alone = readAll(dir / "t.dbf", asks);
        }
        // Keeps the comparison from passing emptily: if opening failed, every reading would be the
        // same single line.
        ASSERT_GT(alone.size(), 20u);
        // Against records of 47 bytes, 1 is less than one record, 94 is exactly two, 50 and 500
        // end inside a record, and 4096 holds most of the table.
        for (const std::size_t bytes : {1, 50, 94, 500, 4096})
            for (const int workers : {1, 3}) {
                const SettingsScope scope(ranges(bytes, workers));
                EXPECT_EQ(readAll(dir / "t.dbf", asks), alone)
                    << "ranges of " << bytes << " bytes, " << workers << " workers, asks "
                    << static_cast<int>(asks);
            }
    }
    // The readers are gone by now, and no worker may outlive its reader.
    EXPECT_EQ(ReadAhead::running(), 0);
}

// More records than one read of the reader alone holds: each read brings
// its own records, with workers or without.
TEST(DbaseReadAhead, ATableOfManyReadsReadsEveryRecord)
{
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"ID", 'N', 8}, {"NAME", 'C', 40}};
    for (int i = 1; i <= 30000; ++i) // about 1.5 MB
        layout.records.push_back(" " + rightAligned(std::to_string(i), 8) + padded("name " + std::to_string(i), 40));
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    // At 49 bytes a record, 64 KB holds about 1337 records, so the three workers have over twenty
    // ranges to hand over in the right order.
    for (const ReadAheadSettings& settings : {off(), ranges(64 << 10, 3)}) {
        const SettingsScope scope(settings);
        auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
        auto reader = table->read();
        int records = 0;
        // A single flag that stays false once a row is wrong, so a shifted read gives one failure
        // instead of thousands. No record is deleted, so the ID must equal the running count.
        bool inOrder = true;
        while (reader->next()) {
            ++records;
            inOrder = inOrder && reader->cell(0).integer == records
                && reader->cell(1).bytes == "name " + std::to_string(records);
        }
        EXPECT_EQ(records, 30000) << settings.enabled;
        EXPECT_TRUE(inOrder) << settings.enabled;
    }
}

TEST(DbaseReadAhead, TheFailuresAreTheReadersOwn)
{
    TempDir dir;
    writeTable(dir / "t.dbf", dir / "t.dbt");
    const SettingsScope scope(ranges(94, 3));
    // readAll() puts the failure last. The deleted record 77 holds the same bad date, but the
    // message has to name record 78.
    EXPECT_EQ(readAll(dir / "t.dbf", Asks::Everything).back(),
              "failed: cannot read table 't.dbf': record 78, field 'DAY': '2024O229' is not a date "
              "(YYYYMMDD)");
    // With DAY not asked for, the bad date in record 78 must not surface, and the reading goes on
    // to the bad price in record 90.
    EXPECT_EQ(readAll(dir / "t.dbf", Asks::AllButTheDay).back(),
              "failed: cannot read table 't.dbf': record 90, field 'PRICE': '1.2.3' is not a number");
}

// 90 records of a Visual FoxPro table (CP866) of every kind of field the
// workers decode: texts with pads, NUL bytes inside and at the end, code
// page bytes, a null flag; binary texts, varchars, integers, doubles,
// currency, numbers of every shape, dates, date-times, logicals; every 11th
// record deleted. `damage` changes record `at` (from 1) after it is made.
void writeEveryKind(const std::filesystem::path& dbf, std::uint8_t languageDriver = 0x26,
                    int at = 0, const std::function<void(std::string&)>& damage = {})
{
    // A change to these fields must be repeated in the widths of fieldAt() and in the field
    // numbers given to overField().
    TableLayout layout;
    layout.version = 0x30;
    layout.visualFoxProBacklink = true;
    layout.languageDriver = languageDriver;
    layout.fields = {{"ID", 'N', 6},         {"NAME", 'C', 12, 0, 0x02}, {"RAW", 'C', 3, 0, 0x04},
                     {"CODE", 'V', 6},       {"QTY", 'I', 4},            {"X", 'B', 8},
                     {"AMT", 'Y', 8},        {"PRICE", 'N', 12, 2},      {"BIG", 'N', 20},
                     {"DAY", 'D', 8},        {"TS", 'T', 8},             {"OK", 'L', 1},
                     {"_NullFlags", '0', 1, 0, 0x05}};
    const std::vector<std::string> names = {"name",        privet,          "",
                                            std::string("ab\0cd", 5), std::string(12, '\0'),
                                            "  lead",      std::string("tail\0\0", 6), std::string(12, 'x')};
    const std::vector<std::string> prices = {"       -1.25", "        1e+3", "            ", "   123456789",
                                             "         .50", "  -0.0000001"};
    // The largest 64-bit integer, a number beyond that range, and one that fits but that a double
    // cannot hold exactly.
    const std::vector<std::string> bigs = {"9223372036854775807", "99999999999999999999", "-12345678901234567"};
    for (int i = 1; i <= 90; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i) % names.size()];
        const bool nameIsNull = i % 13 == 0;
        // The shorter code keeps its length, 2, in the last byte of the field; the full one uses
        // all six bytes for text.
        const std::string code = i % 4 == 0 ? "abcdef" : std::string("xy\0\0\0\x02", 6);
        // Bit 0 says that NAME is null, bit 1 that CODE is shorter than its field and its last
        // byte is the length. Record 52 is a multiple of both 13 and 4 and gets 1; record 13 gets
        // 3.
        const int flags = (nameIsNull ? 1 : 0) | (i % 4 == 0 ? 0 : 2);
        double x = i * 0.1;
        std::string xBytes(8, '\0');
        // The raw bytes are copied in the machine's order, which is the file's order on a
        // little-endian machine.
        std::memcpy(xBytes.data(), &x, 8);
        // Currency is an integer in ten-thousandths: record 1 stores -44 * 12345 = -543180, which
        // is -54.3180. Record 45 is zero and later ones are positive.
        const std::int64_t amount = (i - 45) * 12345;
        std::string amountBytes(8, '\0');
        std::memcpy(amountBytes.data(), &amount, 8);
        std::string r = i % 11 == 0 ? "*" : " ";
        r += rightAligned(std::to_string(i), 6);
        r += nameIsNull ? std::string(12, ' ') : name + std::string(12 - name.size(), ' ');
        r += std::string(1, static_cast<char>(i)) + "\xff ";
        r += code;
        r += le32(static_cast<std::uint32_t>(i * 1000 - 7));
        r += xBytes;
        r += amountBytes;
        r += prices[static_cast<std::size_t>(i) % prices.size()];
        r += rightAligned(bigs[static_cast<std::size_t>(i) % bigs.size()], 20);
        // Where the third branch is reached, i % 10 is 2, 3, 4, 7, 8 or 9, so the days run from
        // 20240222 to 20240229, all real dates in a leap year.
        r += i % 5 == 0 ? "        " : i % 5 == 1 ? "00000000" : "2024022" + std::to_string(i % 10);
        // A date-time is a Julian day number and the milliseconds since midnight, four bytes each.
        // Record 1 is one second past midnight; every third record has zeros in both halves.
        r += le32(i % 3 == 0 ? 0 : 2459278 + static_cast<std::uint32_t>(i)) + le32(i % 3 == 0 ? 0 : static_cast<std::uint32_t>(i) * 1000);
        r += "TFyn? "[i % 6];
        r += static_cast<char>(flags);
        layout.records.push_back(r);
    }
    // With the default at of 0, damage is an empty function and calling it would throw, so it is
    // called only when a record is named.
    if (at > 0)
        damage(layout.records[static_cast<std::size_t>(at - 1)]);
    writeFileBytes(dbf, tableBytes(layout));
}

// The offset of field `index` of writeEveryKind's records.
std::size_t fieldAt(int index)
{
    // These repeat the field widths of writeEveryKind(), and at starts at 1 to step over the
    // deletion mark: field 3, CODE, is at 1 + 6 + 12 + 3 = 22.
    static const int widths[] = {6, 12, 3, 6, 4, 8, 8, 12, 20, 8, 8, 1, 1};
    std::size_t at = 1;
    for (int i = 0; i < index; ++i)
        at += static_cast<std::size_t>(widths[i]);
    return at;
}

// A damage to writeEveryKind's record: `bytes` over field `field`.
std::function<void(std::string&)> overField(int field, std::string bytes)
{
    // Replaces as many bytes as it puts in, so the record keeps its length. Fewer bytes than the
    // field has leave its rest as it was; more would run into the next field.
    return [field, bytes](std::string& record) { record.replace(fieldAt(field), bytes.size(), bytes); };
}

struct SqlCase {
    const char* name;
    // Must write a table named t.dbf into the folder, since the statements select from t.
    std::function<void(const TempDir&)> write;
    std::string select;
    std::string failure; // where the statement fails, if it does
};

void PrintTo(const SqlCase& c, std::ostream* os)
{
    *os << c.name;
}

class DbaseReadAheadValues : public testing::TestWithParam<SqlCase> {};

// The values the workers decoded go to SQLite as they are; the statement
// gets the same rows, types, values and failure as from the reader alone.
TEST_P(DbaseReadAheadValues, AreWhatTheReaderAloneGives)
{
    const SqlCase& c = GetParam();
    TempDir dir;
    c.write(dir);
    std::vector<std::string> alone;
    {
        const SettingsScope scope(off());
        alone = rowsThroughSql(dir, c.select, render);
    }
    // The failing records lie at 70 or later, so even the cases that fail give well over 20 rows
    // first; fewer would mean that the statement broke early and the comparisons below prove
    // little.
    ASSERT_GT(alone.size(), 20u);
    // Checks the reference itself first. Otherwise a case that failed to fail, or failed
    // elsewhere, would pass as long as the workers did the same.
    if (c.failure.empty())
        EXPECT_EQ(alone.back().find("failed"), std::string::npos) << alone.back();
    else
        EXPECT_NE(alone.back().find(c.failure), std::string::npos) << alone.back();
    for (const std::size_t bytes : {1, 94, 500, 4096})
        for (const int workers : {1, 3}) {
            const SettingsScope scope(ranges(bytes, workers));
            EXPECT_EQ(rowsThroughSql(dir, c.select, render), alone) << "ranges of " << bytes << " bytes, " << workers << " workers";
        }
    EXPECT_EQ(ReadAhead::running(), 0);
}

const std::string everyColumn = "SELECT * FROM t";

// The damaged records 70 to 75 are not multiples of 11, so they are live, and 70 is not a multiple
// of 13, so its NAME is not null and is really decoded. Record 75 is not a multiple of 4, so its
// last CODE byte counts as a length, and 9 exceeds the field's 6. The bad date-time has 90000000
// milliseconds, where a day has 86400000. The condition qty > 20000 first holds at record 21 (21 *
// 1000 - 7 = 20993), which leaves 63 live rows.
INSTANTIATE_TEST_SUITE_P(
    Tables, DbaseReadAheadValues,
    testing::Values(
        SqlCase{"MemosAndAFailingDate", [](const TempDir& d) { writeTable(d / "t.dbf", d / "t.dbt"); }, everyColumn,
                "record 78, field 'DAY'"},
        SqlCase{"MemosAndAFailingNumber", [](const TempDir& d) { writeTable(d / "t.dbf", d / "t.dbt"); },
                "SELECT note, name, id, price, ok FROM t", "record 90, field 'PRICE'"},
        SqlCase{"EveryKind", [](const TempDir& d) { writeEveryKind(d / "t.dbf"); }, everyColumn, ""},
        SqlCase{"EveryKindSomeColumns", [](const TempDir& d) { writeEveryKind(d / "t.dbf"); },
                "SELECT name, ts, id FROM t WHERE qty > 20000", ""},
        SqlCase{"EveryKindUnderCp1251", [](const TempDir& d) { writeEveryKind(d / "t.dbf", 0xC9); }, everyColumn, ""},
        SqlCase{"ByteTheCodePageLacks",
                [](const TempDir& d) { writeEveryKind(d / "t.dbf", 0xC9, 70, overField(1, "ab\x98")); }, everyColumn,
                "record 70, field 'NAME'"},
        SqlCase{"NumberThatIsNone",
                [](const TempDir& d) { writeEveryKind(d / "t.dbf", 0x26, 71, overField(7, "       1.2.3")); },
                everyColumn, "record 71, field 'PRICE'"},
        SqlCase{"DateThatIsNone",
                [](const TempDir& d) { writeEveryKind(d / "t.dbf", 0x26, 72, overField(9, "2024O229")); },
                everyColumn, "record 72, field 'DAY'"},
        SqlCase{"DateTimeThatIsNone",
                [](const TempDir& d) { writeEveryKind(d / "t.dbf", 0x26, 73, overField(10, le32(5) + le32(90000000))); },
                everyColumn, "record 73, field 'TS'"},
        SqlCase{"LogicalThatIsNone",
                [](const TempDir& d) { writeEveryKind(d / "t.dbf", 0x26, 74, overField(11, "X")); }, everyColumn,
                "record 74, field 'OK'"},
        SqlCase{"VarcharLongerThanItsField",
                [](const TempDir& d) { writeEveryKind(d / "t.dbf", 0x26, 75, overField(3, std::string(5, 'v') + "\x09")); },
                everyColumn, "record 75, field 'CODE'"}),
    [](const testing::TestParamInfo<SqlCase>& info) { return std::string(info.param.name); });

// Esc in the middle of a statement read ahead: it fails as interrupted, the
// workers end, and the next statement reads the table whole.
TEST(DbaseReadAheadThroughSql, EscStopsTheStatementAndItsWorkers)
{
    // Declared before the connection and the cursor, so it is destroyed after them and the
    // settings hold for as long as they live.
    const SettingsScope scope(ranges(4096, 3));
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"ID", 'N', 8}, {"NAME", 'C', 20}};
    // Records are 29 bytes, so a range of 4096 bytes holds about 141 of them and the 1000 rows
    // fetched first span about seven ranges of a table that has hundreds.
    for (int i = 1; i <= 50000; ++i)
        layout.records.push_back(" " + rightAligned(std::to_string(i), 8) + padded("name " + std::to_string(i), 20));
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto c = connectFolder(dir);
    auto cursor = c->prepare("SELECT id, name FROM t")->open();
    engine::RowBatch first(2);
    ASSERT_TRUE(cursor->fetch(first, 1000)); // past the first range, which the reader reads alone
    // Shows that workers were alive before the interrupt; without this, the count of 0 below could
    // also mean that none had started.
    ASSERT_GT(ReadAhead::running(), 0);
    c->interrupt();
    EXPECT_EQ(failureOfTheRest(*cursor, 2), "cannot read the result: interrupted");
    // The cursor has to go before the count is taken, as it holds the reader that the workers
    // serve.
    cursor.reset();
    EXPECT_EQ(ReadAhead::running(), 0);
    // Runs on the same connection, so the interrupt must not carry over to it. The sum is 50000 *
    // 50001 / 2 = 1250025000; together with the count it would show a range lost or read twice.
    EXPECT_EQ(rowsOf(*c, "SELECT count(*), sum(id) FROM t"), (Rows{{"50000", "1250025000"}}));
}

} // namespace
