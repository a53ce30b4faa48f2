#include "tempdir.h"
#include "paradoxtesting.h"

#include "engine/files/paradox/paradoxtable.h"

#include <gtest/gtest.h>

#include <functional>

using engine::files::openParadoxTable;
using namespace pxfixture;

namespace {

// The every-type table as bytes, with the places that the damage goes to.
struct Copy {
    std::string db;
    std::string mb;
    bool hasMemoFile = true;

    static constexpr std::size_t headerSize = 2048;
    static constexpr std::size_t fieldInfo = 0x78;
    static constexpr std::size_t fieldCount = 17;
    static constexpr std::size_t tableName = fieldInfo + fieldCount * 2 + 4 + fieldCount * 4;
    static constexpr std::size_t fieldNames = tableName + 261;
    static constexpr std::size_t block1 = headerSize;

    // Offset in the file of a field of a record (both counted from 1).
    static std::size_t field(int record, int number)
    {
        std::size_t at = block1 + 6 + static_cast<std::size_t>(record - 1) * 166;
        const auto columns = everyType();
        for (int i = 1; i < number; ++i)
            at += static_cast<std::size_t>(columns[static_cast<std::size_t>(i - 1)].size);
        return at;
    }
    void put16(std::size_t at, unsigned v)
    {
        db[at] = static_cast<char>(v & 0xFF);
        db[at + 1] = static_cast<char>(v >> 8);
    }
    void put32(std::string& bytes, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
};

struct DamageCase {
    const char* label;
    std::function<void(Copy&)> damage;
    std::string message; // after "cannot read table 'orders.db': "
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c)
{
    return out << c.label;
}

class DamagedParadoxTable : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedParadoxTable, FailsWithAMessageNamingTheFile)
{
    TempDir dir;
    const auto path = dir.path() / "orders.db";
    writeTable(path, everyType(), everyTypeRows());
    Copy copy{fileBytes(path), fileBytes(dir.path() / "orders.mb")};
    // The places above are where pxlib put them.
    ASSERT_EQ(static_cast<unsigned char>(copy.db[2]) | static_cast<unsigned char>(copy.db[3]) << 8,
              Copy::headerSize);
    ASSERT_EQ(copy.db.size(), Copy::headerSize + 16 * 1024);
    ASSERT_EQ(copy.db.substr(Copy::fieldNames, 5), std::string("name\0", 5));
    ASSERT_EQ(copy.db.substr(Copy::field(1, 1), 5), "hello");

    GetParam().damage(copy);
    writeFileBytes(path, copy.db);
    if (copy.hasMemoFile)
        writeFileBytes(dir.path() / "orders.mb", copy.mb);
    else
        std::filesystem::remove(dir.path() / "orders.mb");
    auto table = openParadoxTable(path, {});
    EXPECT_EQ(failureOf(*table), "cannot read table 'orders.db': " + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedParadoxTable,
    testing::Values(
        // The header
        DamageCase{"TooShortForAHeader", [](Copy& c) { c.db.resize(40); },
                   "the file has 40 bytes, too few for a Paradox header"},
        DamageCase{"CutInsideTheHeader", [](Copy& c) { c.db.resize(1000); },
                   "the file has 1000 bytes, shorter than its header of 2048"},
        DamageCase{"CutInsideTheBlocks", [](Copy& c) { c.db.resize(Copy::headerSize + 100); },
                   "the file has 2148 bytes, its header says 18432"},
        DamageCase{"ZeroRecordSize", [](Copy& c) { c.put16(0, 0); },
                   "its header gives a record size of 0"},
        DamageCase{"RecordSizeAgainstItsFields", [](Copy& c) { c.put16(0, 167); },
                   "its record size is 167 bytes, its fields take 166"},
        DamageCase{"UnknownVersion", [](Copy& c) { c.db[0x39] = 0x20; },
                   "its header gives the unknown version 32"},
        DamageCase{"IndexFileType", [](Copy& c) { c.db[0x04] = 3; },
                   "its header gives file type 3, not a table's"},
        DamageCase{"NoFields", [](Copy& c) { c.put16(0x21, 0); }, "its header declares 0 fields"},
        DamageCase{"MoreFieldsThanTheHeaderHolds", [](Copy& c) { c.put16(0x21, 0x7FFF); },
                   "its 32767 fields do not fit in its header"},
        DamageCase{"UnknownFieldType", [](Copy& c) { c.db[Copy::fieldInfo] = 0x30; },
                   "field 1 has the unknown type 48"},
        DamageCase{"ImpossibleFieldSize", [](Copy& c) { c.db[Copy::fieldInfo + 2 * 2 + 1] = 3; },
                   "field 3 has the impossible size 3"},
        DamageCase{"BcdOfTooManyDecimals", [](Copy& c) { c.db[Copy::fieldInfo + 15 * 2 + 1] = 40; },
                   "field 16 is a BCD field of 40 decimals"},
        DamageCase{"TableNameWithoutEnd",
                   [](Copy& c) { c.db.replace(Copy::tableName, 261, std::string(261, 'T')); },
                   "the table name in its header has no end"},
        DamageCase{"FieldNamesRunPastTheHeader",
                   [](Copy& c) {
                       c.db.replace(Copy::fieldNames, Copy::headerSize - Copy::fieldNames,
                                    std::string(Copy::headerSize - Copy::fieldNames, 'n'));
                   },
                   "the field names run past the end of its header"},
        // The chain of blocks
        DamageCase{"FirstBlockBeyondTheFile", [](Copy& c) { c.put16(0x0E, 5); },
                   "its first block is 5 of 1"},
        DamageCase{"BlockLinksToItself", [](Copy& c) { c.put16(Copy::block1, 1); },
                   "its chain of blocks comes back to block 1"},
        DamageCase{"BlockLinksOutOfTheFile", [](Copy& c) { c.put16(Copy::block1, 9); },
                   "block 1 links to block 9 of 1"},
        DamageCase{"RecordCountAgainstTheBlocks", [](Copy& c) { c.put32(c.db, 0x06, 5); },
                   "its header counts 5 records, its blocks hold 3"},
        DamageCase{"BlockOfPartRecords", [](Copy& c) { c.put16(Copy::block1 + 4, 2 * 166 + 1); },
                   "block 1 holds 333 bytes, not a whole number of records"},
        // The memo file
        DamageCase{"MemoFileMissing", [](Copy& c) { c.hasMemoFile = false; },
                   "record 1, field 'note': the table has no memo file (.mb) for it"},
        DamageCase{"MemoFileCut", [](Copy& c) { c.mb.resize(4096 + 100); },
                   "record 1, field 'note': 'orders.mb' ends inside the block at offset 4096"},
        DamageCase{"MemoInAFreeBlock", [](Copy& c) { c.mb[4096] = 4; },
                   "record 1, field 'note': the block at offset 4096 of 'orders.mb' holds no blob (type 4)"},
        DamageCase{"MemoSizeAgainstItsSlot", [](Copy& c) { c.put32(c.db, Copy::field(1, 8) + 14, 98); },
                   "record 1, field 'note': its size is 98, slot 63 of the block at offset 4096 of "
                   "'orders.mb' holds 99"},
        DamageCase{"MemoInsideABlock", [](Copy& c) { c.db[Copy::field(1, 8) + 11] = 0x11; },
                   "record 1, field 'note': it refers to offset 4352 of 'orders.mb', inside a block"},
        DamageCase{"BlobSizeAgainstItsBlock", [](Copy& c) { c.put32(c.mb, 8192 + 3, 3001); },
                   "record 1, field 'ole': its size is 3000, the blob at offset 8192 of 'orders.mb' "
                   "has 3001"},
        DamageCase{"BlobBeyondTheMemoFile", [](Copy& c) { c.mb.resize(8192 + 9 + 100); },
                   "record 1, field 'ole': 'orders.mb' ends inside the blob at offset 8192"},
        // Values
        DamageCase{"LogicalNeitherTrueNorFalse", [](Copy& c) { c.db[Copy::field(1, 7)] = '\x85'; },
                   "record 1, field 'ok': it holds 133, neither true nor false"},
        DamageCase{"DateBeforeTheFirstDay", [](Copy& c) { c.put32(c.db, Copy::field(1, 2), 0x01000000); },
                   "record 1, field 'born': day -2147483647 is no date"},
        DamageCase{"TimeBeyondTheDay",
                   [](Copy& c) { c.put32(c.db, Copy::field(1, 13), 0x005C2685); },
                   "record 1, field 'at': 86400000 ms is no time of day"},
        DamageCase{"BcdDecimalsAgainstTheField", [](Copy& c) { c.db[Copy::field(1, 16)] = '\xC3'; },
                   "record 1, field 'bcd': its number has 3 decimals, the field 2"},
        DamageCase{"ByteOutsideTheCodePage",
                   [](Copy& c) {
                       c.put16(0x6A, 1251);
                       c.db[Copy::field(1, 1)] = '\x98';
                   },
                   "record 1, field 'name': it holds a byte that code page CP1251 does not define"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

} // namespace

namespace {

// Another program shortening the table while a reader is on it: the table
// is read with pread, never mapped, so the reader fails with a message and
// a fresh read sees the table as it is then.
TEST(ParadoxShortened, ReaderFailsAndAFreshReadSeesTheShorterTable)
{
    TempDir dir;
    const auto path = dir.path() / "t.db";
    const std::vector<Column> columns{{"NAME", pxfAlpha, 100}};
    std::vector<Row> rows;
    for (int i = 0; i < 5000; ++i) // about 500 KB: more than one read of the reader
        rows.push_back({std::string(100, static_cast<char>('a' + i % 26))});
    writeTable(path, columns, rows, {866, false});
    auto table = openParadoxTable(path, {});
    auto reader = table->read();
    ASSERT_TRUE(reader->next());

    std::filesystem::resize_file(path, 2048 + 10 * 2048 + 100);
    std::string message;
    try {
        while (reader->next()) {
        }
    } catch (const engine::Error& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "cannot read table 't.db': block 86 cannot be read");

    rows.resize(10);
    std::filesystem::remove(path);
    writeTable(path, columns, rows, {866, false});
    EXPECT_EQ(failureOf(*openParadoxTable(path, {})), "");
}

} // namespace
