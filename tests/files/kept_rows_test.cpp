// Rows kept aside for a second reading come back as they went in, also
// once they no longer fit in memory.

#include "engine/files/commit/keptrows.h"

#include <gtest/gtest.h>

namespace {

using engine::files::Blob;
using engine::files::CellValue;
using engine::files::KeptRows;
using engine::files::Record;

// A row as text, each cell with its kind.
std::string described(const Record& row)
{
    std::string out;
    for (const CellValue& cell : row) {
        out += std::to_string(cell.index()) + ":";
        if (const auto* i = std::get_if<std::int64_t>(&cell))
            out += std::to_string(*i);
        else if (const auto* r = std::get_if<double>(&cell))
            out += std::to_string(*r);
        else if (const auto* t = std::get_if<std::string>(&cell))
            out += *t;
        else if (const auto* b = std::get_if<Blob>(&cell))
            out += b->bytes;
        out += "|";
    }
    return out;
}

class KeptRowsBudget : public testing::TestWithParam<std::size_t> {};

TEST_P(KeptRowsBudget, GivesBackEveryRowInOrder)
{
    KeptRows kept(GetParam());
    std::vector<Record> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back(Record{CellValue{std::int64_t{i} - 500}, CellValue{i / 7.0},
                              CellValue{std::string(static_cast<std::size_t>(i % 50), 'x')},
                              CellValue{Blob{std::string("\0b", 2)}}, CellValue{}});
    rows.push_back(Record{});
    for (const Record& row : rows)
        kept.add(row);
    EXPECT_EQ(kept.size(), rows.size());
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t seen = 0;
        kept.forEach([&](const Record& row) {
            ASSERT_LT(seen, rows.size());
            EXPECT_EQ(described(row), described(rows[seen])) << "row " << seen;
            ++seen;
        });
        EXPECT_EQ(seen, rows.size()) << "pass " << pass;
    }
}

// In memory, and spilled to a temporary file after the first few rows.
INSTANTIATE_TEST_SUITE_P(Budgets, KeptRowsBudget, testing::Values(1 << 20, 200),
                         [](const auto& info) { return info.param > 200 ? "InMemory" : "Spilled"; });

} // namespace
