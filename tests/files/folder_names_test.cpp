#include "engine/files/vtab/foldernames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using engine::files::FolderName;
using engine::files::FolderNames;
using engine::files::TableStates;

TEST(FolderNames, StemsAreThoseOfThePath)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"orders.csv", "orders"}, {"a.b.c.csv", "a.b.c"}, {".hidden.csv", ".hidden"},
        {".csv", ".csv"},         {"x.", "x"},            {"noextension", "noextension"}};
    for (const auto& [file, stem] : cases)
        EXPECT_EQ(engine::files::stemOf(file), stem) << file;
}

// The table a name reaches, as "<number> file|stem", or "none".
std::string reached(const FolderNames& names, const std::string& name)
{
    const FolderName* found = names.find(name);
    if (!found)
        return "none";
    return std::to_string(found->table) + (found->stem ? " stem" : " file");
}

// Names found in any ASCII case, the first of two equal names kept, and a
// name erased among many that share its probe run: several thousand names
// in a table grown from nothing, so that every slot sequence is met.
TEST(FolderNames, FindsAddsAndErasesInAnyCase)
{
    std::vector<std::string> files;
    for (int i = 0; i < 5000; ++i)
        files.push_back("File" + std::to_string(i) + ".CSV");
    files.push_back("file7.csv"); // 5000: file7.csv again, in another case
    files.push_back("Итоги.csv"); // 5001: bytes beyond ASCII compare as they are
    const TableStates states("/nowhere", files, {});
    FolderNames names(states);
    for (std::uint32_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(names.add({i, false}) != nullptr, i == 5000) << files[i];
    for (std::uint32_t i = 0; i < 5000; ++i)
        EXPECT_EQ(names.add({i, true}), nullptr) << files[i];
    const FolderName* twin = names.add({5000, false});
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->table, 7u);

    EXPECT_EQ(reached(names, "FILE7.csv"), "7 file");
    EXPECT_EQ(reached(names, "file4999"), "4999 stem");
    EXPECT_EQ(reached(names, "Итоги.csv"), "5001 file");
    EXPECT_EQ(reached(names, "ИТОГИ.csv"), "none");
    EXPECT_EQ(reached(names, "file5000.csv"), "none");
    EXPECT_EQ(std::string(names.spelling(*names.find("file12"))), "File12");

    for (int i = 0; i < 5000; i += 2)
        names.erase("FILE" + std::to_string(i) + ".csv");
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(reached(names, "file" + std::to_string(i) + ".csv"),
                  i % 2 ? std::to_string(i) + " file" : "none")
            << i;
    EXPECT_EQ(names.add({4, false}), nullptr) << "an erased name can be added again";
    EXPECT_EQ(reached(names, "file4.csv"), "4 file");
    EXPECT_EQ(reached(FolderNames(), "x"), "none");
}

} // namespace
