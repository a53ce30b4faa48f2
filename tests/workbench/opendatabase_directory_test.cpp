#include "workbench/directoryoffile.h"

#include <gtest/gtest.h>

namespace {

struct DirectoryCase {
    const char* name;
    const char16_t* delimiters;
    QString fileName;
    QString directory;
};

class DirectoryOfFile : public testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryOfFile, CutsAfterTheLastDelimiter)
{
    const DirectoryCase& c = GetParam();
    EXPECT_EQ(directoryOfFile(c.fileName, QStringView(c.delimiters)), c.directory);
}

constexpr const char16_t* linux = u"/";
constexpr const char16_t* windows = u"\\/:";

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryOfFile,
    testing::Values(
        DirectoryCase{"LinuxFileInFolder", linux, "/home/ann/data/orders.db", "/home/ann/data/"},
        DirectoryCase{"LinuxFileAtRoot", linux, "/orders.db", "/"},
        DirectoryCase{"LinuxNameEndingInSlash", linux, "/home/ann/data/", "/home/ann/data/"},
        DirectoryCase{"LinuxBackslashIsPartOfTheName", linux, "/home/ann/a\\b.db", "/home/ann/"},
        DirectoryCase{"LinuxColonIsPartOfTheName", linux, "/srv/c:orders.db", "/srv/"},
        DirectoryCase{"LinuxNameWithoutDelimiter", linux, "orders.db", ""},
        DirectoryCase{"LinuxEmptyName", linux, "", ""},
        DirectoryCase{"LinuxDotsInFolderName", linux, "/data.v2/orders", "/data.v2/"},
        DirectoryCase{"LinuxNonAsciiFolder", linux, u"/home/анна/база.db"_qs, u"/home/анна/"_qs},
        DirectoryCase{"WindowsFileInFolder", windows, "C:\\data\\orders.db", "C:\\data\\"},
        DirectoryCase{"WindowsFileAtDriveRoot", windows, "D:\\orders.db", "D:\\"},
        DirectoryCase{"WindowsDriveRelative", windows, "D:orders.db", "D:"},
        DirectoryCase{"WindowsForwardSlash", windows, "C:/data/orders.db", "C:/data/"},
        DirectoryCase{"WindowsMixedDelimitersLastWins", windows, "C:\\data/sub\\orders.db", "C:\\data/sub\\"},
        DirectoryCase{"WindowsUncShare", windows, "\\\\server\\share\\orders.db", "\\\\server\\share\\"},
        DirectoryCase{"WindowsNameWithoutDelimiter", windows, "orders.db", ""}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

TEST(DirectoryOfFile, DefaultsToThisPlatformsDelimiters)
{
#ifdef Q_OS_WIN
    EXPECT_EQ(directoryOfFile("C:orders.db"), "C:");
#else
    EXPECT_EQ(directoryOfFile("/home/ann/a\\b:c.db"), "/home/ann/");
#endif
}

} // namespace
