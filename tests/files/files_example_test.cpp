#include "filetesting.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The sample folder, made in a temporary folder from its text sources.
class FilesExample : public testing::Test {
protected:
    void SetUp() override
    {
        const char* source = std::getenv("TARNWICK_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "CTest sets TARNWICK_SOURCE_DIR";
        const std::filesystem::path example = std::filesystem::path(source) / "examples/files";
        std::filesystem::copy_file(example / "customers.csv", dir.path() / "customers.csv");
        const std::string command = "'" + (example / "make").string() + "' '" + dir.slashed() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    TempDir dir;
};

TEST_F(FilesExample, JoinsTheCsvTheDbaseAndTheSqliteTable)
{
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT c.name, o.total FROM customers c JOIN orders o "
                         "ON o.customer = c.id WHERE o.number IN (1001, 1004)"),
              (Rows{{"Анна Петрова", "1250.500000"}, {"Галина Кузнецова", "15000.000000"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT o.note, d.courier FROM orders o JOIN customers c ON c.id = "
                         "o.customer JOIN deliveries d ON d.city = c.city WHERE o.number = 1004"),
              (Rows{{"Оплата счётом", "Boxberry"}}));
}

TEST_F(FilesExample, UpdateOfOneCsvRowChangesOnlyItsLine)
{
    const std::string before = fileBytes(dir.path() / "customers.csv");
    auto c = connectFolder(dir);
    run(*c, "UPDATE customers SET phone = '+7 495 000-00-00' WHERE id = '1'");
    std::string expected = before;
    const std::string old = "+7 495 111-22-33";
    expected.replace(expected.find(old), old.size(), "+7 495 000-00-00");
    EXPECT_EQ(fileBytes(dir.path() / "customers.csv"), expected);
}

} // namespace
