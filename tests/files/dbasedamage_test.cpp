#include "dbasefixture.h"

#include "engine/files/dbase/dbasetable.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dbasetest;
using engine::files::FileOptions;
using engine::files::openDbaseTable;

namespace {

// Two records of NAME C(5), QTY N(3): header 97 bytes, records of 9.
TableLayout sound()
{
    TableLayout layout;
    layout.fields = {{"NAME", 'C', 5}, {"QTY", 'N', 3}};
    layout.records = {" alpha  1", " beta   2"};
    return layout;
}

struct DamageCase {
    const char* name;
    std::function<std::string()> bytes;
    std::string message;
};

class DbaseDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(DbaseDamage, FailsWithAMessageNamingTheFile)
{
    const DamageCase& c = GetParam();
    TempDir dir;
    writeFileBytes(dir / "t.dbf", c.bytes());
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(errorOf([&] { readRows(*table); }), c.message);
}

std::string withByte(std::string bytes, std::size_t at, char value)
{
    bytes[at] = value;
    return bytes;
}

std::string withLe16(std::string bytes, std::size_t at, int value)
{
    bytes.replace(at, 2, le16(value));
    return bytes;
}

const std::string prefix = "cannot read table 't.dbf': ";

INSTANTIATE_TEST_SUITE_P(
    Headers, DbaseDamage,
    testing::Values(
        DamageCase{"empty_file", [] { return std::string(); },
                   prefix + "the file is too short for a dBase header (0 bytes)"},
        DamageCase{"short_header", [] { return tableBytes(sound()).substr(0, 20); },
                   prefix + "the file is too short for a dBase header (20 bytes)"},
        DamageCase{"not_dbase", [] { return std::string("SQLite format 3") + std::string(100, '\0'); },
                   prefix + "it is not a dBase table (version byte 0x53)"},
        DamageCase{"dbase7", [] { return withByte(tableBytes(sound()), 0, 0x04); },
                   prefix + "it is a dBase 7 table, which is not supported"},
        DamageCase{"encrypted", [] { return withByte(tableBytes(sound()), 15, 0x01); },
                   prefix + "the table is encrypted"},
        DamageCase{"header_length_past_the_end", [] { return withLe16(tableBytes(sound()), 8, 5000); },
                   prefix + "the header length 5000 runs past the end of the file (116 bytes)"},
        DamageCase{"header_length_too_short", [] { return withLe16(tableBytes(sound()), 8, 10); },
                   prefix + "the header length 10 is too short"},
        DamageCase{"no_end_of_descriptors",
                   [] { return withByte(tableBytes(sound()), 96, 'X'); },
                   prefix + "the field descriptors run past the header of 97 bytes"},
        DamageCase{"descriptor_past_the_header", [] { return withLe16(tableBytes(sound()), 8, 80); },
                   prefix + "the field descriptors run past the header of 80 bytes"},
        DamageCase{"record_count_past_the_end",
                   [] {
                       std::string b = tableBytes(sound());
                       b.replace(4, 4, le32(1000000));
                       return b;
                   },
                   prefix + "the header says 1000000 records of 9 bytes, but the file holds only 2"},
        DamageCase{"record_count_overflows_32_bits",
                   [] {
                       std::string b = tableBytes(sound());
                       b.replace(4, 4, le32(0xFFFFFFFF));
                       return b;
                   },
                   prefix + "the header says 4294967295 records of 9 bytes, but the file holds only 2"},
        DamageCase{"fields_longer_than_the_record", [] { return withLe16(tableBytes(sound()), 10, 5); },
                   prefix + "the fields take 9 bytes, more than the record length 5"},
        DamageCase{"record_length_zero", [] { return withLe16(tableBytes(sound()), 10, 0); },
                   prefix + "the record length 0 is too short"},
        DamageCase{"unknown_field_type", [] { return withByte(tableBytes(sound()), 32 + 11, 'Z'); },
                   prefix + "field 'NAME' has type 'Z' (0x5A), which is not supported"},
        DamageCase{"decimals_not_below_width", [] { return withByte(tableBytes(sound()), 64 + 17, 3); },
                   prefix + "field 'QTY' has 3 decimals in a width of 3"},
        DamageCase{"no_fields",
                   [] {
                       return withLe16(tableBytes(TableLayout{}), 10, 2);
                   },
                   prefix + "the table has no fields"},
        DamageCase{"integer_of_wrong_length",
                   [] {
                       TableLayout s;
                       s.version = 0x30;
                       s.fields = {{"N", 'I', 2}};
                       return tableBytes(s);
                   },
                   prefix + "field 'N' of type I has length 2, not 4"}),
    [](const auto& info) { return std::string(info.param.name); });

TableLayout oneField(FieldLayout f, std::string bytes)
{
    TableLayout layout;
    layout.fields = {std::move(f)};
    layout.records = {" " + std::move(bytes)};
    return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Values, DbaseDamage,
    testing::Values(
        DamageCase{"number_not_a_number", [] { return tableBytes(oneField({"QTY", 'N', 3}, "12a")); },
                   prefix + "record 1, field 'QTY': '12a' is not a number"},
        DamageCase{"number_in_hexadecimal", [] { return tableBytes(oneField({"QTY", 'N', 4}, "0x1A")); },
                   prefix + "record 1, field 'QTY': '0x1A' is not a number"},
        DamageCase{"number_overflow_stars", [] { return tableBytes(oneField({"QTY", 'N', 3}, "***")); },
                   prefix + "record 1, field 'QTY': '***' is not a number"},
        DamageCase{"number_with_a_control_byte",
                   [] { return tableBytes(oneField({"QTY", 'N', 3}, std::string("1\x01", 2) + " ")); },
                   prefix + "record 1, field 'QTY': '1\\x01' is not a number"},
        DamageCase{"date_not_digits", [] { return tableBytes(oneField({"D", 'D', 8}, "2020AB01")); },
                   prefix + "record 1, field 'D': '2020AB01' is not a date (YYYYMMDD)"},
        DamageCase{"logical_other_letter", [] { return tableBytes(oneField({"L", 'L', 1}, "X")); },
                   prefix + "record 1, field 'L': 'X' is not a logical value"},
        DamageCase{"memo_without_memo_file",
                   [] { return tableBytes(oneField({"NOTE", 'M', 10}, "         1")); },
                   prefix + "record 1, field 'NOTE': the record refers to memo block 1, but the table "
                            "has no memo file"},
        DamageCase{"memo_reference_not_a_number",
                   [] { return tableBytes(oneField({"NOTE", 'M', 10}, "      1x  ")); },
                   prefix + "record 1, field 'NOTE': '1x' is not a memo block number"},
        DamageCase{"datetime_milliseconds_past_the_day",
                   [] {
                       TableLayout s;
                       s.version = 0x30;
                       s.fields = {{"TS", 'T', 8}};
                       s.records = {" " + le32(2459278) + le32(90'000'000)};
                       return tableBytes(s);
                   },
                   prefix + "record 1, field 'TS': day 2459278 and millisecond 90000000 are not a date "
                            "and time"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MemoDamageCase {
    const char* name;
    std::string memoName;
    std::uint8_t version;
    std::string memo;
    std::string message;
};

class DbaseMemoDamage : public testing::TestWithParam<MemoDamageCase> {};

TEST_P(DbaseMemoDamage, FailsWithAMessageNamingBothFiles)
{
    const MemoDamageCase& c = GetParam();
    TempDir dir;
    TableLayout layout = oneField({"NOTE", 'M', 10}, "         2");
    layout.version = c.version;
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    writeFileBytes(dir / c.memoName, c.memo);
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(errorOf([&] { readRows(*table); }), c.message);
}

std::string foxProMemo(std::uint32_t blockSize, std::uint32_t valueLength)
{
    std::string memo(512, '\0');
    memo[6] = static_cast<char>(blockSize >> 8);
    memo[7] = static_cast<char>(blockSize);
    memo.resize(2 * blockSize, '\0');
    memo += std::string("\0\0\0\1", 4);
    memo += {static_cast<char>(valueLength >> 24), static_cast<char>(valueLength >> 16),
             static_cast<char>(valueLength >> 8), static_cast<char>(valueLength)};
    memo += "abc";
    return memo;
}

INSTANTIATE_TEST_SUITE_P(
    Memos, DbaseMemoDamage,
    testing::Values(
        MemoDamageCase{"block_past_the_end", "t.dbt", 0x83, std::string(600, '\0'),
                       prefix + "record 1, field 'NOTE': cannot read memo file 't.dbt': block 2 is past "
                                "the end of the file (600 bytes)"},
        MemoDamageCase{"memo_file_too_short", "t.dbt", 0x83, "abc",
                       "cannot read memo file 't.dbt': the file is too short for a memo header (3 bytes)"},
        MemoDamageCase{"dbase4_value_without_its_header", "t.dbt", 0x8B,
                       std::string(512, '\0') + std::string(600, 'x'),
                       prefix + "record 1, field 'NOTE': cannot read memo file 't.dbt': block 2 does not "
                                "start a memo value"},
        MemoDamageCase{"foxpro_length_past_the_end", "t.fpt", 0xF5, foxProMemo(64, 1000),
                       prefix + "record 1, field 'NOTE': cannot read memo file 't.fpt': block 2 is within "
                                "the file's header"},
        MemoDamageCase{"foxpro_value_past_the_end", "t.fpt", 0xF5, foxProMemo(512, 1000),
                       prefix + "record 1, field 'NOTE': cannot read memo file 't.fpt': block 2 holds 1000 "
                                "bytes, past the end of the file (1035 bytes)"},
        MemoDamageCase{"foxpro_block_size_zero", "t.fpt", 0xF5, std::string(600, '\0'),
                       "cannot read memo file 't.fpt': the header gives a block size of 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A dBase III value without its end mark in a sparse memo file of 1.5 GB:
// refused at the most a value can hold, not read into memory whole.
TEST(DbaseMemoDamage, Dbase3ValueWithoutEndMarkIsBounded)
{
    TempDir dir;
    TableLayout layout = oneField({"NOTE", 'M', 10}, "         1");
    layout.version = 0x83;
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    writeFileBytes(dir / "t.dbt", std::string(512, '\0') + "start of a value");
    std::filesystem::resize_file(dir / "t.dbt", 1'500'000'000);
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(errorOf([&] { readRows(*table); }),
              prefix + "record 1, field 'NOTE': cannot read memo file 't.dbt': block 1 has no end mark "
                       "within 1000000000 bytes, the most a memo value can hold");
}

} // namespace

// Another program shortening the table while a reader is on it: the reader
// fails with a message (the table is read with pread, never mapped, so no
// page can be lost under it), and a fresh read sees the shorter table.
TEST(DbaseShortened, ReaderFailsAndAFreshReadSeesTheShorterTable)
{
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"NAME", 'C', 100}};
    for (int i = 0; i < 30000; ++i) // about 3 MB: more than one read of the reader
        layout.records.push_back(" " + std::string(100, static_cast<char>('a' + i % 26)));
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    auto reader = table->read();
    ASSERT_TRUE(reader->next());

    const std::size_t headerLength = 32 + 32 + 1;
    std::filesystem::resize_file(dir / "t.dbf", headerLength + 10 * 101);
    EXPECT_EQ(errorOf([&] { while (reader->next()) {} }),
              "cannot read table 't.dbf': the file ends before record 30000 (it was shortened "
              "while being read)");

    layout.records.resize(10);
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    EXPECT_EQ(readRows(*openDbaseTable(dir / "t.dbf", FileOptions{})).size(), 10u);
}
