#include "dbasefixture.h"

#include "engine/error.h"
#include "engine/testseam/testseam.h"
#include "engine/files/dbase/dbasetable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

using namespace dbasetest;
using engine::files::Blob;
using engine::files::CellValue;
using engine::testseam::Changes;
using engine::files::FileOptions;
using engine::files::openDbaseTable;
using engine::files::Record;
using engine::files::TableFile;

namespace {

const CellValue null{};

CellValue text(const char* s)
{
    return std::string(s);
}

// dBase III in CP866 with a memo file.
TableLayout dbaseTable()
{
    TableLayout layout;
    layout.version = 0x83;
    layout.languageDriver = 0x26;
    layout.fields = {{"NAME", 'C', 5}, {"QTY", 'N', 5}, {"PRICE", 'N', 6, 2}, {"BORN", 'D', 8},
                   {"OK", 'L', 1},   {"NOTE", 'M', 10}};
    return layout;
}

// Visual FoxPro with its binary field types.
TableLayout foxTable()
{
    TableLayout layout;
    layout.version = 0x30;
    layout.languageDriver = 0xC9;
    layout.visualFoxProBacklink = true;
    layout.fields = {{"N", 'I', 4}, {"AMT", 'Y', 8}, {"TS", 'T', 8}, {"X", 'B', 8}};
    return layout;
}

std::string emptyDbase3Memo()
{
    std::string memo(512, '\0');
    memo[0] = 1;
    return memo;
}

// A table of layout (no records) in dir, with an empty memo file when it has memo fields.
std::unique_ptr<TableFile> makeTable(const TempDir& dir, const TableLayout& layout)
{
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    if (layout.version == 0x83)
        writeFileBytes(dir / "t.dbt", emptyDbase3Memo());
    return openDbaseTable(dir / "t.dbf", FileOptions{});
}

// A record of NULLs but for one column.
Record recordWith(const TableLayout& layout, std::size_t column, const CellValue& value)
{
    Record r(layout.fields.size(), null);
    r[column] = value;
    return r;
}

std::size_t offsetOf(const TableLayout& layout, std::size_t column)
{
    std::size_t offset = 1;
    for (std::size_t i = 0; i < column; ++i)
        offset += static_cast<std::size_t>(layout.fields[i].length);
    return offset;
}

struct RefusalCase {
    const char* name;
    bool fox;
    std::size_t column;
    CellValue value;
    std::string message;
};

class DbaseEncodeRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(DbaseEncodeRefuses, NamesTheFileTheFieldAndTheLimit)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    const TableLayout layout = c.fox ? foxTable() : dbaseTable();
    auto table = makeTable(dir, layout);
    EXPECT_EQ(errorOf([&] { table->encode(recordWith(layout, c.column, c.value)); }),
              "cannot write table 't.dbf': " + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DbaseEncodeRefuses,
    testing::Values(
        RefusalCase{"text_too_long", false, 0, text("abcdef"),
                    "field 'NAME' (C 5) holds at most 5 characters; the value has 6"},
        RefusalCase{"text_outside_the_code_page", false, 0, text("a日"),
                    "field 'NAME' (C 5) cannot hold 'a日': code page CP866 has no character '日'"},
        RefusalCase{"text_not_utf8", false, 0, text("\xff"),
                    "field 'NAME' (C 5) cannot hold '\xff': it is not valid UTF-8"},
        RefusalCase{"blob_into_text", false, 0, Blob{"ab"},
                    "field 'NAME' (C 5) holds text; a blob cannot be written to it"},
        RefusalCase{"number_too_wide", false, 1, std::int64_t{123456},
                    "field 'QTY' (N 5,0) holds at most 5 characters; the number 123456 needs 6"},
        RefusalCase{"negative_number_too_wide", false, 1, std::int64_t{-12345},
                    "field 'QTY' (N 5,0) holds at most 5 characters; the number -12345 needs 6"},
        RefusalCase{"decimals_make_it_too_wide", false, 2, 1000.5,
                    "field 'PRICE' (N 6,2) holds at most 6 characters; the number 1000.50 needs 7"},
        RefusalCase{"text_that_is_not_a_number", false, 1, text("12abc"),
                    "field 'QTY' (N 5,0) holds numbers; '12abc' is not one"},
        RefusalCase{"date_that_does_not_exist", false, 3, text("2021-02-29"),
                    "field 'BORN' (D) holds dates as YYYY-MM-DD (years 0001 to 9999); '2021-02-29' is "
                    "not one"},
        RefusalCase{"date_in_another_format", false, 3, text("31.01.2020"),
                    "field 'BORN' (D) holds dates as YYYY-MM-DD (years 0001 to 9999); '31.01.2020' is "
                    "not one"},
        RefusalCase{"date_with_a_time", false, 3, text("2020-01-31 10:00:00"),
                    "field 'BORN' (D) holds dates as YYYY-MM-DD (years 0001 to 9999); '2020-01-31 "
                    "10:00:00' is not one"},
        RefusalCase{"logical_two", false, 4, std::int64_t{2},
                    "field 'OK' (L) holds 1, 0 or NULL (true, false, unknown); 2 is none of them"},
        RefusalCase{"logical_word", false, 4, text("maybe"),
                    "field 'OK' (L) holds 1, 0 or NULL (true, false, unknown); 'maybe' is none of them"},
        RefusalCase{"dbase3_memo_with_its_end_mark", false, 5, text("a\x1a" "b"),
                    "field 'NOTE' (M) is a dBase III memo, which cannot hold the byte 0x1A"},
        RefusalCase{"memo_outside_the_code_page", false, 5, text("€"),
                    "field 'NOTE' (M) cannot hold '€': code page CP866 has no character '€'"},
        RefusalCase{"integer_outside_32_bits", true, 0, std::int64_t{3000000000},
                    "field 'N' (I) holds -2147483648 to 2147483647; 3000000000 is outside"},
        RefusalCase{"currency_with_5_decimals", true, 1, 1.23456,
                    "field 'AMT' (Y) holds 4 decimals; 1.23456 has more"},
        RefusalCase{"datetime_hour_25", true, 2, text("2021-03-04 25:00:00"),
                    "field 'TS' (T) holds date and time as YYYY-MM-DD HH:MM:SS; '2021-03-04 25:00:00' "
                    "is not one"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbaseEncode, RecordOfTheWrongWidthFails)
{
    TempDir dir;
    auto table = makeTable(dir, dbaseTable());
    EXPECT_EQ(errorOf([&] { table->encode(Record{text("a")}); }),
              "cannot write table 't.dbf': a record of 1 values for a table of 6 fields");
}

std::string int64Bytes(std::int64_t v)
{
    std::string b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

std::string doubleBytes(double d)
{
    std::string b(8, '\0');
    std::memcpy(b.data(), &d, 8);
    return b;
}

struct StoredCase {
    const char* name;
    bool fox;
    std::size_t column;
    CellValue value;
    std::string stored; // the field's bytes
};

class DbaseEncodeStores : public testing::TestWithParam<StoredCase> {};

TEST_P(DbaseEncodeStores, TheFieldBytes)
{
    const StoredCase& c = GetParam();
    TempDir dir;
    const TableLayout layout = c.fox ? foxTable() : dbaseTable();
    auto table = makeTable(dir, layout);
    const std::string encoded = table->encode(recordWith(layout, c.column, c.value));
    ASSERT_GE(encoded.size(), static_cast<std::size_t>(recordLength(layout)));
    EXPECT_EQ(encoded[0], ' ') << "not flagged deleted";
    EXPECT_EQ(encoded.substr(offsetOf(layout, c.column), c.stored.size()), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DbaseEncodeStores,
    testing::Values(
        StoredCase{"text_in_cp866", false, 0, text("Жук"), "\x86\xe3\xaa  "},
        StoredCase{"text_full_width", false, 0, text("abcde"), "abcde"},
        StoredCase{"text_null_is_blank", false, 0, null, "     "},
        StoredCase{"integer_right_aligned", false, 1, std::int64_t{42}, "   42"},
        StoredCase{"integer_from_text", false, 1, text(" 42 "), "   42"},
        StoredCase{"integer_from_whole_real", false, 1, 42.0, "   42"},
        StoredCase{"integer_full_width", false, 1, std::int64_t{-1234}, "-1234"},
        StoredCase{"number_null_is_blank", false, 1, null, "     "},
        StoredCase{"decimals_padded", false, 2, 1.5, "  1.50"},
        StoredCase{"decimals_of_binary_fraction", false, 2, 0.1 + 0.2, "  0.30"},
        StoredCase{"decimals_from_integer", false, 2, std::int64_t{7}, "  7.00"},
        StoredCase{"decimals_from_text", false, 2, text("-2.5"), " -2.50"},
        StoredCase{"more_decimals_are_rounded", false, 2, 1.239, "  1.24"},
        StoredCase{"fraction_rounded_to_a_whole_number", false, 1, 1.5, "    2"},
        StoredCase{"date", false, 3, text("2020-01-31"), "20200131"},
        StoredCase{"date_null_is_blank", false, 3, null, "        "},
        StoredCase{"logical_one", false, 4, std::int64_t{1}, "T"},
        StoredCase{"logical_zero", false, 4, std::int64_t{0}, "F"},
        StoredCase{"logical_word", false, 4, text("true"), "T"},
        StoredCase{"logical_letter", false, 4, text("n"), "F"},
        StoredCase{"logical_null", false, 4, null, "?"},
        StoredCase{"memo_null_has_no_block", false, 5, null, "          "},
        StoredCase{"integer_binary", true, 0, std::int64_t{-7}, le32(static_cast<std::uint32_t>(-7))},
        StoredCase{"currency", true, 1, 1.5, int64Bytes(15000)},
        StoredCase{"currency_from_integer", true, 1, std::int64_t{-2}, int64Bytes(-20000)},
        StoredCase{"datetime", true, 2, text("2021-03-04 05:06:07"),
                   le32(2459278) + le32((5 * 3600 + 6 * 60 + 7) * 1000)},
        StoredCase{"datetime_with_t_and_fraction", true, 2, text("2021-03-04T05:06:07.25"),
                   le32(2459278) + le32((5 * 3600 + 6 * 60 + 7) * 1000 + 250)},
        StoredCase{"datetime_date_only_is_midnight", true, 2, text("2021-03-04"), le32(2459278) + le32(0)},
        StoredCase{"datetime_null_is_zero", true, 2, null, std::string(8, '\0')},
        StoredCase{"double", true, 3, 2.25, doubleBytes(2.25)}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes the changes into out/ under the table's own file names.
std::vector<std::filesystem::path> writeInto(TableFile& table, const Changes& changes,
                                             const std::filesystem::path& out)
{
    std::filesystem::create_directories(out);
    std::vector<std::filesystem::path> targets;
    std::vector<engine::posix::FileWriter> writers;
    for (const auto& f : table.files()) {
        targets.push_back(out / f.filename());
        std::filesystem::remove(targets.back());
        writers.push_back(engine::posix::FileWriter::create(targets.back()));
    }
    table.write(changes, writers);
    for (auto& writer : writers)
        writer.finish();
    return targets;
}

// Prints a table as python3-dbf reads it: the deletion flag, then the values.
const char* printTable = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open()
for r in t:
    shown = []
    for v in r:
        if v is None:
            shown.append('NULL')
        elif isinstance(v, str):
            shown.append("'" + v.rstrip() + "'")
        else:
            shown.append(str(v))
    print(('*' if dbf.is_deleted(r) else ' ') + ' | '.join(shown))
t.close()
)";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct RoundTripCase {
    const char* name;
    const char* kind;
    const char* codePage;
};

class DbaseWriteRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(DbaseWriteRoundTrip, PythonReadsWhatWasWritten)
{
    const RoundTripCase& c = GetParam();
    TempDir dir;
    runPython(R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'name C(10); qty N(5,0); note M', dbf_type=sys.argv[2], codepage=sys.argv[3])
t.open(dbf.READ_WRITE)
t.append(('один', 1, 'первый'))
t.append(('два', 2, 'второй'))
t.append(('три', 3, 'третий'))
t.close()
)",
              {(dir / "t.dbf").string(), c.kind, c.codePage});
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    ASSERT_EQ(table->whyReadOnly(), "");
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "четвёртый ";
    Changes changes;
    changes.deleted = {1};
    changes.replaced[2] = table->encode({text("ТРИ"), std::int64_t{33}, text("третий изменён")});
    changes.appended = {table->encode({text("четыре"), std::int64_t{4}, CellValue(longText)}),
                        table->encode({text("пять"), null, null})};
    const auto targets = writeInto(*table, changes, dir / "out");

    EXPECT_EQ(lines(runPython(printTable, {targets[0].string()})),
              (std::vector<std::string>{" 'один' | 1 | 'первый'", "*'два' | 2 | 'второй'",
                                        " 'ТРИ' | 33 | 'третий изменён'",
                                        " 'четыре' | 4 | '" + longText.substr(0, longText.size() - 1) + "'",
                                        " 'пять' | NULL | ''"}));

    auto written = openDbaseTable(targets[0], FileOptions{});
    EXPECT_EQ(readRows(*written), (std::vector<std::string>{"'один' | 1 | 'первый'",
                                                            "'ТРИ' | 33 | 'третий изменён'",
                                                            "'четыре' | 4 | '" + longText + "'",
                                                            "'пять' | NULL | NULL"}));

    const std::string before = fileBytes(dir / "t.dbf");
    const std::string after = fileBytes(targets[0]);
    const std::size_t header = static_cast<unsigned char>(before[8]) | static_cast<unsigned char>(before[9]) << 8;
    const std::size_t length = static_cast<unsigned char>(before[10]) | static_cast<unsigned char>(before[11]) << 8;
    ASSERT_EQ(after.size(), header + 5 * length + 1);
    EXPECT_EQ(after.substr(header, length), before.substr(header, length)) << "an untouched record";
    EXPECT_EQ(after[header + length], '*');
    EXPECT_EQ(after.substr(header + length + 1, length - 1), before.substr(header + length + 1, length - 1))
        << "a deleted record keeps its bytes";
    EXPECT_EQ(after.substr(4, 4), le32(5)) << "the record count";
    EXPECT_EQ(after.back(), '\x1a');
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = std::string(c.kind) == "db3" ? local.tm_year : local.tm_year % 100;
    EXPECT_EQ(after.substr(1, 3), std::string({static_cast<char>(year), static_cast<char>(local.tm_mon + 1),
                                               static_cast<char>(local.tm_mday)}))
        << "the date of the last update";
    EXPECT_EQ(after.substr(12, header - 12), before.substr(12, header - 12)) << "the rest of the header";

    const std::string memoBefore = fileBytes(table->files()[1]);
    const std::string memoAfter = fileBytes(targets[1]);
    ASSERT_GT(memoAfter.size(), memoBefore.size());
    EXPECT_EQ(memoAfter.substr(4, memoBefore.size() - 4), memoBefore.substr(4)) << "old memo blocks kept";
}

INSTANTIATE_TEST_SUITE_P(Formats, DbaseWriteRoundTrip,
                         testing::Values(RoundTripCase{"dbase3_cp866", "db3", "cp866"},
                                         RoundTripCase{"foxpro_cp1251", "fp", "cp1251"},
                                         RoundTripCase{"visual_foxpro_cp1251", "vfp", "cp1251"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DbaseWrite, WithoutChangesOnlyTheDateChanges)
{
    TempDir dir;
    TableLayout layout = dbaseTable();
    layout.version = 0x03;
    layout.fields.pop_back();
    layout.records = {std::string(" ") + "ab   " + "    1" + "  1.00" + "20200131" + "T",
                    std::string("*") + "cd   " + "    2" + "  2.00" + "        " + "F"};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    const auto targets = writeInto(*table, Changes{}, dir / "out");
    std::string before = fileBytes(dir / "t.dbf");
    std::string after = fileBytes(targets[0]);
    ASSERT_EQ(after.size(), before.size());
    before.replace(1, 3, "___");
    after.replace(1, 3, "___");
    EXPECT_EQ(after, before);
}

TEST(DbaseWrite, VisualFoxProNullsAndBinaryFieldsReadBack)
{
    TempDir dir;
    TableLayout layout;
    layout.version = 0x30;
    layout.languageDriver = 0xC9;
    layout.visualFoxProBacklink = true;
    layout.fields = {{"NAME", 'C', 6, 0, 0x02}, {"CODE", 'V', 6}, {"N", 'I', 4, 0, 0x02},
                   {"AMT", 'Y', 8}, {"TS", 'T', 8, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0x05}};
    auto table = makeTable(dir, layout);
    Changes changes;
    changes.appended = {
        table->encode({text("Жук"), text("ab"), std::int64_t{-5}, 12.3456, text("2021-03-04 05:06:07")}),
        table->encode({null, text("abcdef"), null, std::int64_t{0}, null}),
        table->encode({text(""), text(""), std::int64_t{0}, null, text("1999-12-31 23:59:59")})};
    const auto targets = writeInto(*table, changes, dir / "out");
    auto written = openDbaseTable(targets[0], FileOptions{});
    EXPECT_EQ(readRows(*written),
              (std::vector<std::string>{"'Жук' | 'ab' | -5 | 12.3456 | '2021-03-04 05:06:07'",
                                        "NULL | 'abcdef' | NULL | 0.0 | NULL",
                                        "'' | '' | 0 | 0.0 | '1999-12-31 23:59:59'"}));
}

struct ReadOnlyCase {
    const char* name;
    std::uint8_t version;
    std::uint8_t tableFlags;
    bool memoField;
    std::string message;
};

class DbaseReadOnly : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(DbaseReadOnly, RefusesToWriteButReads)
{
    const ReadOnlyCase& c = GetParam();
    TempDir dir;
    TableLayout layout;
    layout.version = c.version;
    layout.tableFlags = c.tableFlags;
    layout.visualFoxProBacklink = c.version == 0x30;
    layout.fields = {{"NAME", 'C', 3}};
    if (c.memoField)
        layout.fields.push_back({"NOTE", 'M', c.version == 0x30 ? 4 : 10});
    layout.records = {" abc" + std::string(c.memoField ? (c.version == 0x30 ? 4 : 10) : 0,
                                         c.version == 0x30 ? '\0' : ' ')};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(table->whyReadOnly(), c.message);
    EXPECT_EQ(readRows(*table).size(), 1u);
    std::vector<engine::posix::FileWriter> targets;
    targets.push_back(engine::posix::FileWriter::create(dir / "new.dbf"));
    EXPECT_EQ(errorOf([&] { table->write(Changes{}, targets); }), c.message);
    targets.front().finish();
    EXPECT_EQ(std::filesystem::file_size(dir / "new.dbf"), 0u) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, DbaseReadOnly,
    testing::Values(
        ReadOnlyCase{"dbase_production_index", 0x03, 0x01, false,
                     "table 't.dbf' has a production index ('t.mdx') that writing would leave stale; the "
                     "table is read-only"},
        ReadOnlyCase{"foxpro_structural_index", 0x30, 0x03, false,
                     "table 't.dbf' has a production index ('t.cdx') that writing would leave stale; the "
                     "table is read-only"},
        ReadOnlyCase{"memo_file_missing", 0x83, 0x00, true,
                     "table 't.dbf' has memo fields but its memo file ('t.dbt') is missing; the table is "
                     "read-only"},
        ReadOnlyCase{"fpt_missing", 0x30, 0x02, true,
                     "table 't.dbf' has memo fields but its memo file ('t.fpt') is missing; the table is "
                     "read-only"}),
    [](const auto& info) { return std::string(info.param.name); });

// Number fields of several widths and decimals.
TableLayout numberTable()
{
    TableLayout layout;
    layout.version = 0x03;
    layout.fields = {{"LIMIT", 'N', 12, 2}, {"QTY", 'N', 5, 0}, {"RATE", 'F', 10, 3}};
    return layout;
}

struct RoundingCase {
    const char* name;
    std::size_t column;
    CellValue value;
    std::string stored; // the field's bytes
};

class DbaseEncodeRounds : public testing::TestWithParam<RoundingCase> {};

TEST_P(DbaseEncodeRounds, ToTheFieldsDecimalsHalfAwayFromZero)
{
    const RoundingCase& c = GetParam();
    TempDir dir;
    const TableLayout layout = numberTable();
    auto table = makeTable(dir, layout);
    const std::string encoded = table->encode(recordWith(layout, c.column, c.value));
    EXPECT_EQ(encoded.substr(offsetOf(layout, c.column), c.stored.size()), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DbaseEncodeRounds,
    testing::Values(
        // 13746.59 * 1.1 in binary doubles.
        RoundingCase{"product_of_arithmetic", 0, 13746.59 * 1.1, "    15121.25"},
        // Each of these doubles lies just below the half that it is written as.
        RoundingCase{"half_written_below_in_binary", 0, 2.675, "        2.68"},
        RoundingCase{"negative_half", 0, -2.675, "       -2.68"},
        RoundingCase{"half_of_one_point_oh_oh_five", 0, 1.005, "        1.01"},
        RoundingCase{"exact_binary_half", 0, 0.125, "        0.13"},
        RoundingCase{"below_the_half", 0, 0.004999, "        0.00"},
        RoundingCase{"carry_into_a_new_digit", 0, 9.995, "       10.00"},
        RoundingCase{"negative_to_zero_has_no_sign", 0, -0.001, "        0.00"},
        RoundingCase{"tiny", 0, 1e-300, "        0.00"},
        RoundingCase{"text_rounded_by_its_own_digits", 0, text("2.6749999999999999999"), "        2.67"},
        RoundingCase{"text_with_an_exponent", 0, text(" 1.23456e2 "), "      123.46"},
        RoundingCase{"whole_half_up", 1, 2.5, "    3"},
        RoundingCase{"whole_negative_half", 1, -2.5, "   -3"},
        RoundingCase{"whole_below_the_half", 1, 0.4, "    0"},
        RoundingCase{"float_field", 2, 1.23456, "     1.235"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbaseEncodeRounds, AValueTooWideOnceRoundedIsRefused)
{
    TempDir dir;
    const TableLayout layout = numberTable();
    auto table = makeTable(dir, layout);
    EXPECT_EQ(errorOf([&] { table->encode(recordWith(layout, 0, 999999999.995)); }),
              "cannot write table 't.dbf': field 'LIMIT' (N 12,2) holds at most 12 characters; the number "
              "1000000000.00 needs 13");
}

TEST(DbaseWrite, NullInAnAutoincrementFieldTakesItsNextNumber)
{
    TempDir dir;
    TableLayout layout;
    layout.version = 0x31;
    layout.visualFoxProBacklink = true;
    layout.fields = {{"ID", 'I', 4, 0, 0x0C, 5, 2}, {"NAME", 'C', 3}};
    auto table = makeTable(dir, layout);
    Changes changes;
    changes.appended = {table->encode({null, text("a")}), table->encode({std::int64_t{100}, text("b")}),
                        table->encode({null, text("c")})};
    const auto targets = writeInto(*table, changes, dir / "out");
    EXPECT_EQ(readRows(*openDbaseTable(targets[0], FileOptions{})),
              (std::vector<std::string>{"5 | 'a'", "100 | 'b'", "7 | 'c'"}));
    EXPECT_EQ(fileBytes(targets[0]).substr(32 + 19, 4), le32(9)) << "the next number in the descriptor";
}

TEST(DbaseWrite, NewMemoValuesGoAfterTheMemoFileEvenWhenItsHeaderPointsFarther)
{
    TempDir dir;
    TableLayout layout;
    layout.version = 0x83;
    layout.fields = {{"NOTE", 'M', 10}};
    layout.records = {std::string(" ") + "         1"};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    std::string memo = emptyDbase3Memo() + "old\x1a\x1a";
    memo.replace(0, 4, le32(0x5FFFFFFF)); // a next free block far past the end
    writeFileBytes(dir / "t.dbt", memo);
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    Changes changes;
    changes.appended = {table->encode({text("new")})};
    const auto targets = writeInto(*table, changes, dir / "out");
    const std::string written = fileBytes(targets[1]);
    ASSERT_EQ(written.size(), 1536u) << "three whole blocks";
    EXPECT_EQ(written.substr(1024, 5), "new\x1a\x1a") << "the new value in block 2, after the old one";
    EXPECT_EQ(written.substr(0, 4), le32(3)) << "the next free block";
    EXPECT_EQ(readRows(*openDbaseTable(targets[0], FileOptions{})),
              (std::vector<std::string>{"'old'", "'new'"}));
}

// A table large enough that its unchanged runs of records are copied in
// the kernel: every record but the changed ones keeps its bytes; a file
// shortened after it was read fails the write.
class DbaseWriteLarge : public testing::Test {
protected:
    static constexpr int count = 150000;

    static std::string record(char flag, int id, const std::string& name)
    {
        char bytes[32];
        std::snprintf(bytes, sizeof bytes, "%c%7d%-8s", flag, id, name.c_str());
        return bytes;
    }

    void SetUp() override
    {
        layout_.fields = {{"ID", 'N', 7}, {"NAME", 'C', 8}};
        for (int i = 0; i < count; ++i)
            layout_.records.push_back(record(' ', i, "n" + std::to_string(i % 1000)));
        writeFileBytes(dir_ / "t.dbf", tableBytes(layout_));
        table_ = openDbaseTable(dir_ / "t.dbf", FileOptions{});
    }

    TempDir dir_;
    TableLayout layout_;
    std::unique_ptr<TableFile> table_;
};

TEST_F(DbaseWriteLarge, UntouchedRecordsKeepTheirBytes)
{
    Changes changes;
    changes.replaced[75000] = table_->encode({std::int64_t{75000}, text("changed")});
    changes.deleted = {100000};
    changes.appended = {table_->encode({std::int64_t{count}, text("new")})};
    const auto targets = writeInto(*table_, changes, dir_ / "out");

    TableLayout expected = layout_;
    expected.records[75000] = record(' ', 75000, "changed");
    expected.records[100000][0] = '*';
    expected.records.push_back(record(' ', count, "new"));
    std::string after = fileBytes(targets[0]);
    ASSERT_EQ(after.size(), tableBytes(expected).size());
    after.replace(1, 3, "\x7E\x0C\x12"); // the date of the last update
    EXPECT_TRUE(after == tableBytes(expected));
}

TEST_F(DbaseWriteLarge, AFileShortenedAfterItWasReadFails)
{
    Changes changes;
    changes.replaced[140000] = table_->encode({std::int64_t{1}, text("x")});
    std::filesystem::resize_file(dir_ / "t.dbf", std::filesystem::file_size(dir_ / "t.dbf") / 2);
    EXPECT_EQ(errorOf([&] { writeInto(*table_, changes, dir_ / "out"); }),
              "cannot write table 't.dbf': the file ends before record 150000 (it was shortened after "
              "being read)");
}

TEST(DbaseWrite, ChangesNamingRecordsOutsideTheTableFail)
{
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"N", 'N', 2}};
    layout.records = {"  1"};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    Changes changes;
    changes.deleted = {5};
    EXPECT_EQ(errorOf([&] { writeInto(*table, changes, dir / "out"); }),
              "cannot write table 't.dbf': record 5 to delete is not in the table");
}

} // namespace
