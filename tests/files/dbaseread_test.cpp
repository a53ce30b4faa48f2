#include "dbasefixture.h"

#include "engine/error.h"
#include "engine/files/dbase/dbasetable.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dbasetest;
using engine::files::FileOptions;
using engine::files::openDbaseTable;

namespace {

std::string doubleBytes(double d)
{
    std::string b(8, '\0');
    std::memcpy(b.data(), &d, 8);
    return b;
}

std::string int64Bytes(std::int64_t v)
{
    std::string b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

// Julian day 2459278 is 2021-03-04.
std::string dateTimeBytes(std::uint32_t julianDay, std::uint32_t ms)
{
    return le32(julianDay) + le32(ms);
}

struct FieldCase {
    const char* name;
    std::uint8_t version;
    FieldLayout field;
    std::string bytes; // the field's bytes in the one record
    std::string sqlType;
    std::string expected;
};

class DbaseFieldTypes : public testing::TestWithParam<FieldCase> {};

TEST_P(DbaseFieldTypes, ReadsTheValue)
{
    const FieldCase& c = GetParam();
    ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(c.field.length));
    TempDir dir;
    TableLayout layout;
    layout.version = c.version;
    layout.fields = {c.field};
    layout.records = {" " + c.bytes};
    layout.visualFoxProBacklink = c.version == 0x30;
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    ASSERT_EQ(table->fields().size(), 1u);
    EXPECT_EQ(table->fields()[0].name, c.field.name);
    EXPECT_STREQ(sqlTypeName(table->fields()[0].type), c.sqlType.c_str());
    EXPECT_EQ(readRows(*table), std::vector<std::string>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(
    Types, DbaseFieldTypes,
    testing::Values(
        FieldCase{"text_trailing_blanks_removed", 0x03, {"NAME", 'C', 6}, "abc   ", "TEXT", "'abc'"},
        FieldCase{"text_leading_blanks_kept", 0x03, {"NAME", 'C', 6}, "  ab  ", "TEXT", "'  ab'"},
        FieldCase{"text_blank_is_empty", 0x03, {"NAME", 'C', 3}, "   ", "TEXT", "''"},
        FieldCase{"text_longer_than_255", 0x03, {"NAME", 'C', 300}, std::string(299, 'x') + " ", "TEXT",
                  "'" + std::string(299, 'x') + "'"},
        FieldCase{"text_with_stray_decimals", 0x03, {"NAME", 'C', 3, 2}, "abc", "TEXT", "'abc'"},
        FieldCase{"number_integer", 0x03, {"QTY", 'N', 5}, "   42", "INTEGER", "42"},
        FieldCase{"number_negative", 0x03, {"QTY", 'N', 5}, "  -42", "INTEGER", "-42"},
        FieldCase{"number_blank_is_null", 0x03, {"QTY", 'N', 5}, "     ", "INTEGER", "NULL"},
        FieldCase{"number_19_digits", 0x03, {"QTY", 'N', 19}, "9223372036854775807", "INTEGER",
                  "9223372036854775807"},
        FieldCase{"number_beyond_64_bits", 0x03, {"QTY", 'N', 20}, "99999999999999999999", "INTEGER",
                  "1e+20"},
        FieldCase{"number_decimals", 0x03, {"PRICE", 'N', 8, 2}, "   -1.25", "REAL", "-1.25"},
        FieldCase{"number_decimals_whole", 0x03, {"PRICE", 'N', 8, 2}, "       7", "REAL", "7.0"},
        FieldCase{"float_decimals", 0x03, {"RATE", 'F', 10, 3}, "     2.500", "REAL", "2.5"},
        FieldCase{"float_exponent", 0x03, {"RATE", 'F', 10, 0}, "    1.5e-3", "INTEGER", "0.0015"},
        FieldCase{"integer", 0x30, {"N", 'I', 4}, le32(static_cast<std::uint32_t>(-7)), "INTEGER", "-7"},
        FieldCase{"double", 0x30, {"X", 'B', 8}, doubleBytes(2.25), "REAL", "2.25"},
        FieldCase{"currency", 0x30, {"AMT", 'Y', 8}, int64Bytes(-15001), "REAL", "-1.5001"},
        FieldCase{"date", 0x03, {"BORN", 'D', 8}, "20200131", "TEXT", "'2020-01-31'"},
        FieldCase{"date_blank_is_null", 0x03, {"BORN", 'D', 8}, "        ", "TEXT", "NULL"},
        FieldCase{"date_zeros_is_null", 0x03, {"BORN", 'D', 8}, "00000000", "TEXT", "NULL"},
        FieldCase{"datetime", 0x30, {"TS", 'T', 8}, dateTimeBytes(2459278, (5 * 3600 + 6 * 60 + 7) * 1000),
                  "TEXT", "'2021-03-04 05:06:07'"},
        FieldCase{"datetime_rounds_to_the_second", 0x30, {"TS", 'T', 8},
                  dateTimeBytes(2459278, 86'399'600), "TEXT", "'2021-03-05 00:00:00'"},
        FieldCase{"datetime_zero_is_null", 0x30, {"TS", 'T', 8}, dateTimeBytes(0, 0), "TEXT", "NULL"},
        FieldCase{"logical_true", 0x03, {"OK", 'L', 1}, "T", "INTEGER", "1"},
        FieldCase{"logical_yes", 0x03, {"OK", 'L', 1}, "y", "INTEGER", "1"},
        FieldCase{"logical_false", 0x03, {"OK", 'L', 1}, "f", "INTEGER", "0"},
        FieldCase{"logical_no", 0x03, {"OK", 'L', 1}, "N", "INTEGER", "0"},
        FieldCase{"logical_unknown_is_null", 0x03, {"OK", 'L', 1}, "?", "INTEGER", "NULL"},
        FieldCase{"logical_blank_is_null", 0x03, {"OK", 'L', 1}, " ", "INTEGER", "NULL"},
        FieldCase{"binary_character", 0x30, {"RAW", 'C', 3, 0, 0x04}, std::string("\0\xff ", 3), "BLOB",
                  "x'00ff20'"},
        FieldCase{"memo_without_value_is_null", 0x03, {"NOTE", 'M', 10}, "          ", "TEXT", "NULL"}),
    [](const auto& info) { return std::string(info.param.name); });

// Visual FoxPro's hidden _NullFlags field: one bit per nullable field, and
// for a varchar a bit that says its length is in its last byte.
TEST(DbaseNullFlags, NullableAndVariableLengthFields)
{
    TempDir dir;
    TableLayout layout;
    layout.version = 0x30;
    layout.visualFoxProBacklink = true;
    layout.fields = {{"NAME", 'C', 4, 0, 0x02},
                   {"CODE", 'V', 6, 0, 0x00},
                   {"QTY", 'I', 4, 0, 0x02},
                   {"_NullFlags", '0', 1, 0, 0x05}};
    // bits: NAME null = 0, CODE short = 1, QTY null = 2
    layout.records = {" ab  " + std::string("xy\0\0\0\x02", 6) + le32(5) + "\x02",
                    "     " + std::string("abcdef", 6) + le32(0) + "\x05",
                    " cd  " + std::string("\0\0\0\0\0\0", 6) + le32(0) + "\x06"};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    ASSERT_EQ(table->fields().size(), 3u) << "the _NullFlags field is hidden";
    EXPECT_EQ(readRows(*table), (std::vector<std::string>{"'ab' | 'xy' | 5", "NULL | 'abcdef' | NULL",
                                                          "'cd' | '' | NULL"}));
}

TEST(DbaseLongText, ClipperCharacterFieldOfMoreThan255Bytes)
{
    TempDir dir;
    runPython(R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'name C(300); n N(3,0)', dbf_type='clp', codepage='cp866')
t.open(dbf.READ_WRITE)
t.append(('x' * 299 + 'я', 7))
t.close()
)",
              {(dir / "t.dbf").string()});
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(readRows(*table), std::vector<std::string>{"'" + std::string(299, 'x') + "я' | 7"});
}

TEST(DbaseDeleted, DeletedRecordsAreNotRows)
{
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"N", 'N', 3}};
    layout.records = {"   1", "*  2", "   3", "*  4"};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    auto reader = table->read();
    std::vector<std::pair<std::int64_t, std::string>> seen;
    while (reader->next())
        seen.emplace_back(reader->recordId(), render(reader->cell(0)));
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::string>>{{0, "1"}, {2, "3"}}));
}

TEST(DbaseOpen, OpeningReadsNothing)
{
    TempDir dir;
    auto table = openDbaseTable(dir / "missing.dbf", FileOptions{});
    EXPECT_EQ(table->files(), std::vector<std::filesystem::path>{dir / "missing.dbf"});
    EXPECT_THROW(table->fields(), engine::Error);
}

struct CodePageCase {
    const char* name;
    std::uint8_t driver;
    const char* cpgFile; // nullptr: none
    std::string cpgText;
    std::string optionsCodePage;
    std::string bytes;
    std::string utf8;
};

class DbaseCodePages : public testing::TestWithParam<CodePageCase> {};

TEST_P(DbaseCodePages, TextIsConvertedToUtf8)
{
    const CodePageCase& c = GetParam();
    TempDir dir;
    TableLayout layout;
    layout.languageDriver = c.driver;
    layout.fields = {{"NAME", 'C', 12}};
    layout.records = {" " + c.bytes + std::string(12 - c.bytes.size(), ' ')};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    if (c.cpgFile)
        writeFileBytes(dir / c.cpgFile, c.cpgText);
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{c.optionsCodePage});
    EXPECT_EQ(readRows(*table), std::vector<std::string>{"'" + c.utf8 + "'"});
}

const std::string cp866Privet = "\x8f\xe0\xa8\xa2\xa5\xe2";
const std::string cp1251Privet = "\xcf\xf0\xe8\xe2\xe5\xf2";

INSTANTIATE_TEST_SUITE_P(
    Sources, DbaseCodePages,
    testing::Values(
        CodePageCase{"driver_01_cp437", 0x01, nullptr, "", "", "\x81", "ü"},
        CodePageCase{"driver_02_cp850", 0x02, nullptr, "", "", "\x82", "é"},
        CodePageCase{"driver_03_cp1252", 0x03, nullptr, "", "", "\x80", "€"},
        CodePageCase{"driver_26_cp866", 0x26, nullptr, "", "CP1251", cp866Privet, "Привет"},
        CodePageCase{"driver_65_cp866", 0x65, nullptr, "", "", cp866Privet, "Привет"},
        CodePageCase{"driver_57_cp1252", 0x57, nullptr, "", "", "caf\xe9", "café"},
        CodePageCase{"driver_64_cp852", 0x64, nullptr, "", "", "\xa5", "ą"},
        CodePageCase{"driver_c8_cp1250", 0xC8, nullptr, "", "", "\x8a", "Š"},
        CodePageCase{"driver_c9_cp1251", 0xC9, nullptr, "", "CP866", cp1251Privet, "Привет"},
        CodePageCase{"driver_before_cpg", 0x26, "t.cpg", "1251", "", cp866Privet, "Привет"},
        CodePageCase{"cpg_number", 0x00, "t.cpg", "1251\r\n", "CP866", cp1251Privet, "Привет"},
        CodePageCase{"cpg_ansi_upper_case_name", 0x00, "T.CPG", "ANSI 1251", "", cp1251Privet, "Привет"},
        CodePageCase{"cpg_utf8", 0x00, "t.cpg", "UTF-8", "", "Привет", "Привет"},
        CodePageCase{"blank_cpg_then_options", 0x00, "t.cpg", "  \n", "CP1251", cp1251Privet, "Привет"},
        CodePageCase{"options", 0x00, nullptr, "", "CP1251", cp1251Privet, "Привет"},
        CodePageCase{"default_cp866", 0x00, nullptr, "", "", cp866Privet, "Привет"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbaseCodePages, FieldNamesAreConvertedToo)
{
    TempDir dir;
    TableLayout layout;
    layout.languageDriver = 0x26;
    layout.fields = {{"\x88\x8c\x9f", 'C', 2}}; // ИМЯ in CP866
    layout.records = {" ab"};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(table->fields().at(0).name, "ИМЯ");
}

TEST(DbaseCodePages, UnknownCodePageNamesTheFile)
{
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"NAME", 'C', 2}};
    layout.records = {" ab"};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    writeFileBytes(dir / "t.cpg", "NOSUCHPAGE");
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(errorOf([&] { table->fields(); }),
              "cannot read table 't.dbf': unknown code page 'NOSUCHPAGE' (named by 't.cpg')");
}

TEST(DbaseCodePages, ByteUndefinedInTheCodePageFails)
{
    TempDir dir;
    TableLayout layout;
    layout.languageDriver = 0xC9;
    layout.fields = {{"NAME", 'C', 2}};
    layout.records = {" \x98 "};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(errorOf([&] { readRows(*table); }),
              "cannot read table 't.dbf': record 1, field 'NAME': the text holds byte 0x98, which code "
              "page CP1251 does not define");
}

} // namespace
