#include "dbasefixture.h"

#include "engine/files/dbase/dbasetable.h"

#include <gtest/gtest.h>

using namespace dbasetest;
using engine::files::FileOptions;
using engine::files::openDbaseTable;

namespace {

// Writes a table with a memo field through python3-dbf: argv[1] path,
// argv[2] the dbf type, argv[3] the code page.
const char* writeMemoTable = R"(
import dbf, sys
path, kind, codepage = sys.argv[1:4]
t = dbf.Table(path, 'name C(10); note M', dbf_type=kind, codepage=codepage)
t.open(dbf.READ_WRITE)
t.append(('Привет', 'длинный текст ' * 100))
t.append(('b', 'short'))
t.append(('c', ''))
t.close()
)";

struct MemoCase {
    const char* name;
    const char* kind;
    const char* codePage;
    const char* memoExtension;
};

class DbaseMemoFromPython : public testing::TestWithParam<MemoCase> {};

TEST_P(DbaseMemoFromPython, ReadsMemoValues)
{
    const MemoCase& c = GetParam();
    TempDir dir;
    runPython(writeMemoTable, {(dir / "t.dbf").string(), c.kind, c.codePage});
    ASSERT_TRUE(std::filesystem::exists(dir / (std::string("t") + c.memoExtension)));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    ASSERT_EQ(table->files().size(), 2u);
    EXPECT_EQ(table->files()[1], dir / (std::string("t") + c.memoExtension));
    std::string longText;
    for (int i = 0; i < 100; ++i)
        longText += "длинный текст ";
    EXPECT_EQ(readRows(*table), (std::vector<std::string>{"'Привет' | '" + longText + "'",
                                                          "'b' | 'short'", "'c' | ''"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, DbaseMemoFromPython,
                         testing::Values(MemoCase{"dbase3_dbt_cp866", "db3", "cp866", ".dbt"},
                                         MemoCase{"foxpro_fpt_cp1251", "fp", "cp1251", ".fpt"},
                                         MemoCase{"visual_foxpro_fpt_cp1251", "vfp", "cp1251", ".fpt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DbaseMemo, Dbase4MemoFileWithTextAndBinaryValues)
{
    TempDir dir;
    TableLayout layout;
    layout.version = 0x8B;
    layout.languageDriver = 0xC9;
    layout.fields = {{"NOTE", 'M', 10}, {"DATA", 'B', 10}};
    // With 64-byte blocks the second value (70 bytes with its header) takes blocks 1 and 2.
    layout.records = {std::string(" ") + "         1" + "         3",
                    std::string(" ") + "         4" + "          "};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    writeFileBytes(dir / "T.DBT", dbase4Memo({"\xcf\xf0\xe8\xe2\xe5\xf2" + std::string(56, '!'),
                                         std::string("\x00\x1a\xff", 3), "x"},
                                        64));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(table->fields()[1].type, engine::files::SqlType::Blob);
    EXPECT_EQ(readRows(*table), (std::vector<std::string>{"'Привет" + std::string(56, '!') + "' | x'001aff'",
                                                          "'x' | NULL"}));
}

TEST(DbaseMemo, AMemoFileBelongsToTheTableOnlyWhenItHasMemoFields)
{
    TempDir dir;
    TableLayout layout;
    layout.fields = {{"NAME", 'C', 2}};
    layout.records = {" ab"};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    writeFileBytes(dir / "t.dbt", std::string(512, '\0'));
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(table->files(), std::vector<std::filesystem::path>{dir / "t.dbf"});
    layout.version = 0x83;
    layout.fields.push_back({"NOTE", 'M', 10});
    layout.records = {" ab          "};
    writeFileBytes(dir / "t.dbf", tableBytes(layout));
    table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(table->files(), (std::vector<std::filesystem::path>{dir / "t.dbf", dir / "t.dbt"}));
}

TEST(DbaseMemo, VisualFoxProGeneralFieldIsABlob)
{
    TempDir dir;
    runPython(R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'name C(5); pic G', dbf_type='vfp', codepage='cp1251')
t.open(dbf.READ_WRITE)
t.append(('a', b'\x00\x01\x02'))
t.close()
)",
              {(dir / "t.dbf").string()});
    auto table = openDbaseTable(dir / "t.dbf", FileOptions{});
    EXPECT_EQ(table->fields()[1].type, engine::files::SqlType::Blob);
    EXPECT_EQ(readRows(*table), std::vector<std::string>{"'a' | x'000102'"});
}

} // namespace
