// Writes the seed inputs of the Paradox fuzzer with pxlib's writing API:
// each is a table file, and for tables with memo fields the marker and the
// memo file after it.
//
//   paradox_seeds <directory>

#include "tempdir.h"

#include "../files/paradoxtesting.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

void seed(const std::filesystem::path& dir, const std::string& name,
          const std::vector<pxfixture::Column>& columns, const std::vector<pxfixture::Row>& rows,
          bool memo)
{
    const TempDir work;
    const auto table = work / "tarnwick-seed.db";
    pxfixture::writeTable(table, columns, rows, {866, memo});
    std::string bytes = fileBytes(table);
    if (memo) {
        auto mb = table;
        mb.replace_extension(".mb");
        bytes += "--memo--" + fileBytes(mb);
    }
    writeFileBytes(dir / name, bytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: paradox_seeds <directory>\n";
        return 2;
    }
    using namespace pxfixture;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    seed(dir, "every-type", everyType(), everyTypeRows(), true);
    seed(dir, "small", {{"id", pxfLong, 4}, {"name", pxfAlpha, 8}},
         {{1L, privet}, {2L, std::string("two")}, {Blank{}, Blank{}}}, false);
    std::vector<Row> many;
    for (long i = 0; i < 300; ++i)
        many.push_back({i, static_cast<double>(i) / 4});
    seed(dir, "two-blocks", {{"id", pxfShort, 2}, {"x", pxfNumber, 8}}, many, false);
    seed(dir, "memo-only", {{"note", pxfMemoBLOb, 11}, {"pic", pxfGraphic, 10}},
         {{repeated(zapiska, 3), graphicStored}, {Blank{}, Blank{}}}, true);
    return 0;
}
