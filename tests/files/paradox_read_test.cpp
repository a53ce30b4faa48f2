#include "tempdir.h"
#include "paradoxtesting.h"

#include "engine/error.h"
#include "engine/testseam/testseam.h"
#include "engine/files/paradox/paradoxtable.h"

#include <gtest/gtest.h>

#include <memory>

using engine::Value;
using engine::ValueType;
using engine::files::FileOptions;
using engine::files::openParadoxTable;
using namespace pxfixture;

namespace {

struct Expected {
    ValueType type;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

Expected null() { return {ValueType::Null, 0, 0, {}}; }
Expected integer(std::int64_t v) { return {ValueType::Integer, v, 0, {}}; }
Expected real(double v) { return {ValueType::Real, 0, v, {}}; }
Expected text(std::string v) { return {ValueType::Text, 0, 0, std::move(v)}; }
Expected blob(std::string v) { return {ValueType::Blob, 0, 0, std::move(v)}; }

void expectValue(const Value& v, const Expected& e)
{
    ASSERT_EQ(v.type, e.type) << v;
    if (e.type == ValueType::Integer) {
        EXPECT_EQ(v.integer, e.integer);
    } else if (e.type == ValueType::Real) {
        EXPECT_DOUBLE_EQ(v.real, e.real);
    } else if (e.type == ValueType::Text || e.type == ValueType::Blob) {
        EXPECT_EQ(std::string(v.bytes), e.bytes);
    }
}

struct ColumnCase {
    const char* label;
    int column;
    const char* name; // UTF-8
    const char* sqlType;
    std::vector<Expected> rows;
};

std::ostream& operator<<(std::ostream& out, const ColumnCase& c)
{
    return out << c.label;
}

class ParadoxField : public testing::TestWithParam<ColumnCase> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        writeTable(dir_->path() / "orders.db", everyType(), everyTypeRows());
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};

TempDir* ParadoxField::dir_ = nullptr;

TEST_P(ParadoxField, ReadsEachRecordAsItsSqlType)
{
    const ColumnCase& c = GetParam();
    auto table = openParadoxTable(dir_->path() / "orders.db", {});
    const auto& fields = table->fields();
    ASSERT_EQ(fields.size(), everyType().size());
    EXPECT_EQ(fields[static_cast<std::size_t>(c.column)].name, c.name);
    EXPECT_STREQ(sqlTypeName(fields[static_cast<std::size_t>(c.column)].type), c.sqlType);
    auto reader = table->read();
    for (std::size_t row = 0; row < c.rows.size(); ++row) {
        ASSERT_TRUE(reader->next()) << "record " << row + 1;
        EXPECT_EQ(reader->recordId(), static_cast<std::int64_t>(row));
        SCOPED_TRACE("record " + std::to_string(row + 1));
        expectValue(reader->cell(c.column), c.rows[row]);
    }
    EXPECT_FALSE(reader->next());
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, ParadoxField,
    testing::Values(
        ColumnCase{"Alpha", 0, "name", "TEXT", {text("hello"), text("Привет"), null()}},
        ColumnCase{"Date", 1, "born", "TEXT", {text("2024-02-29"), text("1999-12-31"), null()}},
        ColumnCase{"Short", 2, "qty", "INTEGER", {integer(-5), integer(0), null()}},
        ColumnCase{"Long", 3, "big", "INTEGER", {integer(123456789), integer(-7), null()}},
        ColumnCase{"Currency", 4, "price", "REAL", {real(12.5), real(0.0), null()}},
        ColumnCase{"Number", 5, "сумма", "REAL", {real(-0.25), real(1e10), null()}},
        ColumnCase{"Logical", 6, "ok", "INTEGER", {integer(1), integer(0), null()}},
        ColumnCase{"MemoInTheMemoFile", 7, "note", "TEXT",
                   {text(std::string(99, 'm')), text(repeated("Записка ", 5)), null()}},
        ColumnCase{"BlobInRecordAndMemoFile", 8, "pic", "BLOB",
                   {blob("\x01\x02\x03"), blob(pattern(200)), null()}},
        ColumnCase{"FormattedMemo", 9, "fmt", "TEXT",
                   {text("bold"), text(std::string(50, 'x')), null()}},
        ColumnCase{"OleInABlockOfItsOwn", 10, "ole", "BLOB", {blob(pattern(3000)), null(), null()}},
        ColumnCase{"Graphic", 11, "gr", "BLOB", {blob(graphicImage), null(), null()}},
        ColumnCase{"Time", 12, "at", "TEXT", {text("13:05:07"), text("00:00:00"), null()}},
        ColumnCase{"Timestamp", 13, "stamp", "TEXT",
                   {text("2024-02-29 01:00:00"), text("0001-01-01 00:00:00"), null()}},
        ColumnCase{"AutoInc", 14, "id", "INTEGER", {integer(1), integer(2), null()}},
        ColumnCase{"Bcd", 15, "bcd", "TEXT", {text("-123.45"), text("42.00"), null()}},
        ColumnCase{"Bytes", 16, "raw", "BLOB",
                   {blob(std::string("\0\1\2\3\4\5", 6)), blob(std::string("\xff\0\0\0\0\0", 6)),
                    null()}}),
    [](const testing::TestParamInfo<ColumnCase>& info) { return std::string(info.param.label); });

TEST(ParadoxTable, ReadsRecordsAcrossBlocksInOrder)
{
    TempDir dir;
    std::vector<Row> rows;
    for (long i = 1; i <= 2000; ++i)
        rows.push_back({i, std::string("r") + std::to_string(i)});
    writeTable(dir.path() / "many.db", {{"id", pxfLong, 4}, {"tag", pxfAlpha, 10}}, rows,
               {866, false});
    auto table = openParadoxTable(dir.path() / "many.db", {});
    auto reader = table->read();
    std::int64_t n = 0;
    while (reader->next()) {
        ASSERT_EQ(reader->recordId(), n);
        ++n;
        ASSERT_EQ(reader->cell(0).integer, n);
        ASSERT_EQ(std::string(reader->cell(1).bytes), "r" + std::to_string(n));
    }
    EXPECT_EQ(n, 2000);
}

TEST(ParadoxTable, AnEmptyTableHasItsFieldsAndNoRecords)
{
    TempDir dir;
    writeTable(dir.path() / "empty.db", {{"id", pxfLong, 4}, {"name", pxfAlpha, 10}}, {}, {866, false});
    auto table = openParadoxTable(dir.path() / "empty.db", {});
    ASSERT_EQ(table->fields().size(), 2u);
    EXPECT_EQ(table->fields()[1].name, "name");
    EXPECT_FALSE(table->read()->next());
}

struct CodePageCase {
    const char* label;
    int headerCodePage;
    const char* optionCodePage;
    std::string stored;
    const char* expected;
};

class ParadoxCodePage : public testing::TestWithParam<CodePageCase> {};

TEST_P(ParadoxCodePage, TextComesFromTheHeaderElseTheDefinitionElseCp866)
{
    const CodePageCase& c = GetParam();
    TempDir dir;
    writeTable(dir.path() / "t.db", {{"name", pxfAlpha, 10}}, {{c.stored}}, {c.headerCodePage, false});
    auto table = openParadoxTable(dir.path() / "t.db", FileOptions{c.optionCodePage});
    auto reader = table->read();
    ASSERT_TRUE(reader->next());
    EXPECT_EQ(std::string(reader->cell(0).bytes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ParadoxCodePage,
    testing::Values(
        CodePageCase{"HeaderOverDefinition", 1251, "CP866", "\xcf\xf0\xe8", "При"},
        CodePageCase{"DefinitionWithoutHeader", 0, "CP1251", "\xcf\xf0\xe8", "При"},
        CodePageCase{"Cp866WithoutEither", 0, "", "\x8f\xe0\xa8", "При"},
        CodePageCase{"Cp1252FromHeader", 1252, "", "caf\xe9", "café"}),
    [](const testing::TestParamInfo<CodePageCase>& info) { return std::string(info.param.label); });

TEST(ParadoxTable, UnknownCodePageInTheHeaderNamesTheFile)
{
    TempDir dir;
    writeTable(dir.path() / "t.db", {{"name", pxfAlpha, 10}}, {{std::string("a")}}, {9999, false});
    auto table = openParadoxTable(dir.path() / "t.db", {});
    EXPECT_EQ(failureOf(*table), "cannot read table 't.db': unknown code page 'CP9999'");
}

TEST(ParadoxTable, OpeningReadsNothing)
{
    TempDir dir;
    auto table = openParadoxTable(dir.path() / "missing.db", {});
    EXPECT_EQ(table->whyReadOnly(),
              "table 'missing.db' is a Paradox table; Paradox tables are read-only");
    EXPECT_EQ(failureOf(*table), "cannot open 'missing.db': No such file or directory");
}

TEST(ParadoxTable, FilesAreTheTableAndItsMemoFile)
{
    TempDir dir;
    writeTable(dir.path() / "orders.db", everyType(), everyTypeRows());
    writeTable(dir.path() / "plain.db", {{"id", pxfLong, 4}}, {{1L}}, {866, false});
    std::filesystem::rename(dir.path() / "orders.mb", dir.path() / "ORDERS.MB");
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(openParadoxTable(dir.path() / "orders.db", {})->files(),
              (Paths{dir.path() / "orders.db", dir.path() / "ORDERS.MB"}));
    EXPECT_EQ(openParadoxTable(dir.path() / "plain.db", {})->files(), Paths{dir.path() / "plain.db"});
    EXPECT_EQ(failureOf(*openParadoxTable(dir.path() / "orders.db", {})), "");
}

TEST(ParadoxTable, WritesAreRefusedAndChangeNothing)
{
    TempDir dir;
    const auto path = dir.path() / "orders.db";
    writeTable(path, everyType(), everyTypeRows());
    const std::string before = fileBytes(path);
    const std::string memoBefore = fileBytes(dir.path() / "orders.mb");
    auto table = openParadoxTable(path, {});
    const std::string refusal = "table 'orders.db' is a Paradox table; Paradox tables are read-only";
    EXPECT_EQ(table->whyReadOnly(), refusal);
    try {
        table->encode(engine::files::Record(table->fields().size()));
        ADD_FAILURE() << "encode() accepted a record";
    } catch (const engine::Error& e) {
        EXPECT_EQ(std::string(e.what()), refusal);
    }
    engine::testseam::Changes changes;
    changes.deleted.insert(0);
    try {
        std::vector<engine::posix::FileWriter> targets;
        targets.push_back(engine::posix::FileWriter::create(dir.path() / "new.db"));
        targets.push_back(engine::posix::FileWriter::create(dir.path() / "new.mb"));
        table->write(changes, targets);
        ADD_FAILURE() << "write() wrote";
    } catch (const engine::Error& e) {
        EXPECT_EQ(std::string(e.what()), refusal);
    }
    EXPECT_EQ(failureOf(*table), "");
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(fileBytes(dir.path() / "orders.mb"), memoBefore);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "new.db"), 0u) << "nothing is written";
}

TEST(ParadoxTable, AnEncryptedTableIsNotRead)
{
    TempDir dir;
    const auto path = dir.path() / "orders.db";
    writeTable(path, everyType(), everyTypeRows());
    std::string bytes = fileBytes(path);
    // The first encryption word defers to the one in the second header part.
    bytes.replace(0x5C, 4, "\x12\x34\x56\x78", 4);
    writeFileBytes(path, bytes);
    auto table = openParadoxTable(path, {});
    const std::string refusal =
        "table 'orders.db' is encrypted; encrypted Paradox tables are not supported";
    EXPECT_EQ(failureOf(*table), refusal);
    try {
        table->read();
        ADD_FAILURE() << "read() read an encrypted table";
    } catch (const engine::Error& e) {
        EXPECT_EQ(std::string(e.what()), refusal);
    }
}

struct ProbeCase {
    const char* label;
    int patchAt;          // a byte of the every-type table to change, or -1
    char patchByte;
    std::string contents; // when not patching: the whole file
    bool paradox;
};

class ParadoxProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(ParadoxProbe, SaysWhetherAFileIsAParadoxTable)
{
    const ProbeCase& c = GetParam();
    TempDir dir;
    const auto path = dir.path() / "x.db";
    writeTable(path, everyType(), everyTypeRows());
    std::string bytes = fileBytes(path);
    if (c.patchAt >= 0)
        bytes[static_cast<std::size_t>(c.patchAt)] = c.patchByte;
    else
        bytes = c.contents;
    writeFileBytes(path, bytes);
    EXPECT_EQ(engine::files::isParadoxTable(path), c.paradox);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParadoxProbe,
    testing::Values(ProbeCase{"ParadoxTable", 0x39, 0x0C, "", true},
                    ProbeCase{"VersionThree", 0x39, 0x03, "", true},
                    ProbeCase{"IndexedTable", 0x04, 0x00, "", true},
                    ProbeCase{"PrimaryIndexFile", 0x04, 0x01, "", false},
                    ProbeCase{"VersionTwo", 0x39, 0x02, "", false},
                    ProbeCase{"VersionBeyondSeven", 0x39, 0x0D, "", false},
                    ProbeCase{"ZeroRecordSize", 0x00, 0x00, "", false},
                    ProbeCase{"NoBlockSize", 0x05, 0x00, "", false},
                    ProbeCase{"HeaderLargerThanTheFile", 0x03, 0x7F, "", false},
                    ProbeCase{"SqliteDatabase", -1, 0,
                              std::string("SQLite format 3\0", 16) + std::string(200, 'x'), false},
                    ProbeCase{"Text", -1, 0, std::string(100, 'a'), false},
                    ProbeCase{"ShorterThanAHeader", -1, 0, std::string("\xa6\0\0\x08\x02\x10", 6), false}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.label); });

TEST(ParadoxProbe, AnEmptyOrMissingFileIsNoParadoxTable)
{
    TempDir dir;
    const auto empty = dir.write("empty.db", "");
    EXPECT_FALSE(engine::files::isParadoxTable(empty));
    EXPECT_FALSE(engine::files::isParadoxTable(dir.path() / "missing.db"));
}

} // namespace
