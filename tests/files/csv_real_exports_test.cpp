// How files that spreadsheets, statistics programs and reports write read:
// grouped digits, decimals without a leading digit, headers of years or of
// two lines, description and totals lines, `a, b, c` and aligned columns.
#include "filetesting.h"

#include "engine/error.h"
#include "engine/files/csv/csvtable.h"
#include "engine/files/text/valuetext.h"

#include <gtest/gtest.h>

using engine::files::CsvTable;

namespace {

// A value as "i:5", "r:89.9", "t:abc" or "NULL".
std::string shown(const engine::Value& v)
{
    switch (v.type) {
    case engine::ValueType::Null:
        return "NULL";
    case engine::ValueType::Integer:
        return "i:" + std::to_string(v.integer);
    case engine::ValueType::Real:
        return "r:" + engine::files::textOfReal(v.real);
    default:
        return "t:" + std::string(v.bytes);
    }
}

struct ExportCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> columns;
    Rows rows;
};

std::ostream& operator<<(std::ostream& out, const ExportCase& c)
{
    return out << c.name;
}

class CsvExport : public testing::TestWithParam<ExportCase> {};

TEST_P(CsvExport, ReadsAsTheyMean)
{
    const ExportCase& c = GetParam();
    TempDir dir;
    CsvTable table(dir.write("t.csv", c.bytes), ',', {"CP1251"});
    std::vector<std::string> columns;
    for (const auto& field : table.fields())
        columns.push_back(field.name);
    EXPECT_EQ(columns, c.columns);
    Rows rows;
    auto reader = table.read();
    while (reader->next()) {
        rows.emplace_back();
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            rows.back().push_back(shown(reader->cell(i)));
    }
    EXPECT_EQ(rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    GroupedDigits, CsvExport,
    testing::Values(
        ExportCase{"BlankInCp1251Money",
                   "\xD2\xEE\xE2\xE0\xF0;\xD1\xF3\xEC\xEC\xE0\r\nA;1 234,50\r\nB;12 000,00\r\nC;99,90\r\n",
                   {"Товар", "Сумма"}, {{"t:A", "r:1234.5"}, {"t:B", "r:12000.0"}, {"t:C", "r:99.9"}}},
        ExportCase{"NoBreakSpaceInCp1251", "a;b\nx;1\xA0" "234,50\ny;2\xA0" "000\n",
                   {"a", "b"}, {{"t:x", "r:1234.5"}, {"t:y", "i:2000"}}},
        ExportCase{"NoBreakSpacesInUtf8", "a;b\nx;1\xC2\xA0" "234,50\ny;1\xE2\x80\xAF" "000\xE2\x80\xAF" "000,25\n",
                   {"a", "b"}, {{"t:x", "r:1234.5"}, {"t:y", "r:1000000.25"}}},
        ExportCase{"Apostrophe", "a;b\nx;1'234.50\ny;-12'000\n", {"a", "b"},
                   {{"t:x", "r:1234.5"}, {"t:y", "i:-12000"}}},
        ExportCase{"CommaWithADecimalPoint", "a;b\nx;1,234.50\ny;12,000.00\nz;99.90\n", {"a", "b"},
                   {{"t:x", "r:1234.5"}, {"t:y", "r:12000.0"}, {"t:z", "r:99.9"}}},
        // Values that do not keep groups of three stay as written.
        ExportCase{"MisfitsStayText", "a;b\nx;1 234,50\ny;5 000,00\nz;10 000\nu;1 00\nv;12 3456\n",
                   {"a", "b"},
                   {{"t:x", "r:1234.5"}, {"t:y", "r:5000.0"}, {"t:z", "i:10000"}, {"t:u", "t:1 00"},
                    {"t:v", "t:12 3456"}}},
        ExportCase{"PhoneNumbersAreNoGroups", "name;phone\nAnn;12 34 56\nBob;98 76 54\n",
                   {"name", "phone"}, {{"t:Ann", "t:12 34 56"}, {"t:Bob", "t:98 76 54"}}},
        ExportCase{"CodesStayCodes", "code;n\n007 123;1\n010 456;2\n", {"code", "n"},
                   {{"t:007 123", "i:1"}, {"t:010 456", "i:2"}}}));

INSTANTIATE_TEST_SUITE_P(
    Headers, CsvExport,
    testing::Values(
        ExportCase{"Years", "Country Name,Country Code,1960,1961\nAruba,ABW,,12.5\nPeru,PER,3.25,4.5\n",
                   {"Country Name", "Country Code", "1960", "1961"},
                   {{"t:Aruba", "t:ABW", "NULL", "r:12.5"}, {"t:Peru", "t:PER", "r:3.25", "r:4.5"}}},
        ExportCase{"YearsOverIntegersAreData", "1999,2000\n2001,2002\n", {"column1", "column2"},
                   {{"i:1999", "i:2000"}, {"i:2001", "i:2002"}}},
        ExportCase{"DescriptionLine",
                   "4,2,setosa,virginica\n5.1,3.5,1.4,setosa\n4.9,3.0,1.4,setosa\n6.3,3.3,6.0,virginica\n",
                   {"column1", "column2", "column3", "column4"},
                   {{"r:5.1", "r:3.5", "r:1.4", "t:setosa"},
                    {"r:4.9", "r:3.0", "r:1.4", "t:setosa"},
                    {"r:6.3", "r:3.3", "r:6.0", "t:virginica"}}},
        ExportCase{"CountsAboveTheHeader", "2,3\nx,y,z\n1,2,3\n4,5,6\n", {"x", "y", "z"},
                   {{"i:1", "i:2", "i:3"}, {"i:4", "i:5", "i:6"}}},
        ExportCase{"GroupTitlesAboveTheNames",
                   ",Sales,,Costs,\nRegion,2019,2020,2019,2020\nNorth,5.5,6.1,1.5,2.5\nSouth,4.5,3.5,1.25,2.75\n",
                   {"Region", "Sales 2019", "Sales 2020", "Costs 2019", "Costs 2020"},
                   {{"t:North", "r:5.5", "r:6.1", "r:1.5", "r:2.5"},
                    {"t:South", "r:4.5", "r:3.5", "r:1.25", "r:2.75"}}},
        ExportCase{"BlankNameAboveDataIsOneLine", "name,,n\nAnn,x,1\nBob,y,2\n",
                   {"name", "column2", "n"}, {{"t:Ann", "t:x", "i:1"}, {"t:Bob", "t:y", "i:2"}}},
        ExportCase{"CommaAndBlank", "a, b, c\n7, .01138, x\n8, 2.5, \"y\"\n9, , z\n", {"a", "b", "c"},
                   {{"i:7", "r:0.01138", "t:x"}, {"i:8", "r:2.5", "t:y"}, {"i:9", "NULL", "t:z"}}},
        ExportCase{"AlignedColumns", "'name' 'age'  'city'\n'Ann'    31  Tver\n'Bob'     4  Oslo\n",
                   {"name", "age", "city"}, {{"t:Ann", "i:31", "t:Tver"}, {"t:Bob", "i:4", "t:Oslo"}}},
        ExportCase{"RightAlignedNumbers", "   x    y\n   1  2.5\n  10   .5\n", {"x", "y"},
                   {{"i:1", "r:2.5"}, {"i:10", "r:0.5"}}}));

INSTANTIATE_TEST_SUITE_P(
    Totals, CsvExport,
    testing::Values(
        ExportCase{"TotalsWord",
                   "day;in;out\n01.01;100,50;20\n02.01;200,25;30\n03.01;1,25;5\n\xC8\xF2\xEE\xE3\xEE;302,00;55\n",
                   {"day", "in", "out"},
                   {{"t:01.01", "r:100.5", "i:20"}, {"t:02.01", "r:200.25", "i:30"}, {"t:03.01", "r:1.25", "i:5"}}},
        ExportCase{"TotalsWordAfterBlanks", "id;name;a;b\n1;x;1;2\n2;y;3;4\n;Total:;4;6\n",
                   {"id", "name", "a", "b"}, {{"i:1", "t:x", "i:1", "i:2"}, {"i:2", "t:y", "i:3", "i:4"}}},
        ExportCase{"SumsWithoutAWord", "id;name;amount\n1;a;10,5\n2;b;20,25\n3;c;5\n;;35,75\n",
                   {"id", "name", "amount"},
                   {{"i:1", "t:a", "r:10.5"}, {"i:2", "t:b", "r:20.25"}, {"i:3", "t:c", "i:5"}}},
        ExportCase{"ASumThatDoesNotAddUpIsARecord", "id;name;amount\n1;a;10,5\n2;b;20,25\n3;c;5\n;;35,7\n",
                   {"id", "name", "amount"},
                   {{"i:1", "t:a", "r:10.5"}, {"i:2", "t:b", "r:20.25"}, {"i:3", "t:c", "i:5"},
                    {"NULL", "NULL", "r:35.7"}}},
        ExportCase{"ARunningIdIsNoSum", "n,v\n0,a\n1,b\n2,c\n3,d\n", {"n", "v"},
                   {{"i:0", "t:a"}, {"i:1", "t:b"}, {"i:2", "t:c"}, {"i:3", "t:d"}}},
        ExportCase{"TotalsBelowAlignedColumns", "1  Ann  5\n2  Bob  6\n3  Cy   7\n\xD0\x98\xD1\x82\xD0\xBE\xD0\xB3\xD0\xBE 18\n",
                   {"column1", "column2", "column3"},
                   {{"i:1", "t:Ann", "i:5"}, {"i:2", "t:Bob", "i:6"}, {"i:3", "t:Cy", "i:7"}}},
        ExportCase{"ANameStartingWithAWordIsARecord", "name;city;n\nAnn;Tver;1\nTotal Ltd;Oslo;2\n",
                   {"name", "city", "n"}, {{"t:Ann", "t:Tver", "i:1"}, {"t:Total Ltd", "t:Oslo", "i:2"}}}));

} // namespace
