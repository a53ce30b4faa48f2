// A table file or override that no table can be read from fails its own
// table's use at once with the real cause, and the folder's other tables
// stay usable.
#include "filetesting.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void sparse(const std::filesystem::path& path, std::uintmax_t size)
{
    std::ofstream(path, std::ios::binary).flush();
    std::filesystem::resize_file(path, size);
}

std::string utf16le(const std::string& ascii)
{
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

struct HostileCase {
    const char* name;
    std::function<void(const TempDir&)> make; // makes t.csv and perhaps t.csv.ini
    const char* message;                      // in the failure of SELECT * FROM t
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c)
{
    return out << c.name;
}

class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, FailsItsTableWithTheCause)
{
    TempDir dir;
    dir.write("good.csv", "id,name\n1,Ann\n");
    GetParam().make(dir);
    const auto c = connectFolder(dir);
    const std::string failure = engineError([&] { rowsOf(*c, "SELECT * FROM t"); });
    EXPECT_NE(failure.find(GetParam().message), std::string::npos) << failure;
    EXPECT_EQ(rowsOf(*c, "SELECT * FROM good"), (Rows{{"1", "Ann"}}));
}

const std::string table = "id,name\n1,Ann\n";

INSTANTIATE_TEST_SUITE_P(
    Overrides, HostileInput,
    testing::Values(
        HostileCase{"Fifo",
                    [](const TempDir& d) {
                        d.write("t.csv", table);
                        ASSERT_EQ(::mkfifo((d / "t.csv.ini").c_str(), 0600), 0);
                    },
                    "its override 't.csv.ini' is not a regular file"},
        HostileCase{"LinkToDevZero",
                    [](const TempDir& d) {
                        d.write("t.csv", table);
                        std::filesystem::create_symlink("/dev/zero", d / "t.csv.ini");
                    },
                    "its override 't.csv.ini' is not a regular file"},
        HostileCase{"FiveHundredMegabytes",
                    [](const TempDir& d) {
                        d.write("t.csv", table);
                        sparse(d / "t.csv.ini", 500u << 20);
                    },
                    "its override 't.csv.ini' is larger than 64 KB"},
        HostileCase{"Binary",
                    [](const TempDir& d) {
                        d.write("t.csv", table);
                        d.write("t.csv.ini", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10));
                    },
                    "its override 't.csv.ini' holds binary data (NUL bytes)"},
        HostileCase{"Utf16",
                    [](const TempDir& d) {
                        d.write("t.csv", table);
                        d.write("t.csv.ini", "\xFF\xFE" + utf16le("header = no\n"));
                    },
                    "its override 't.csv.ini' is written in UTF-16"}));

INSTANTIATE_TEST_SUITE_P(
    Files, HostileInput,
    testing::Values(
        HostileCase{"LongFirstLine",
                    [](const TempDir& d) { d.write("t.csv", std::string(200 * 1024, 'a') + "\n1\n"); },
                    "its first line is longer than 64 KB"},
        HostileCase{"HeaderOfManyColumns",
                    [](const TempDir& d) {
                        std::string header;
                        for (int i = 0; i < 20000; ++i)
                            header += "col" + std::to_string(i) + ",";
                        d.write("t.csv", header + "x\n");
                    },
                    "its first line is longer than 64 KB"},
        HostileCase{"Quotes",
                    [](const TempDir& d) { d.write("t.csv", std::string(100 * 1024, '"')); },
                    "its first line is longer than 64 KB"},
        HostileCase{"NulBytes", [](const TempDir& d) { sparse(d / "t.csv", 8u << 20); },
                    "it holds binary data (NUL bytes)"},
        HostileCase{"Utf16WithByteOrderMark",
                    [](const TempDir& d) { d.write("t.csv", "\xFF\xFE" + utf16le("id,name\n1,Ann\n")); },
                    "the file is UTF-16 text (it starts with a UTF-16 byte order mark)"},
        HostileCase{"Utf16BigEndianWithByteOrderMark",
                    [](const TempDir& d) {
                        const std::string le = utf16le("id,name\n1,Ann\n");
                        d.write("t.csv", "\xFE\xFF" + std::string(1, '\0') + le.substr(0, le.size() - 1));
                    },
                    "the file is UTF-16 text"},
        HostileCase{"Utf16WithoutByteOrderMark",
                    [](const TempDir& d) { d.write("t.csv", utf16le("id,name\n1,Ann\n2,Bob\n")); },
                    "looks like UTF-16 text without a byte order mark"},
        HostileCase{"Utf32WithByteOrderMark",
                    [](const TempDir& d) {
                        d.write("t.csv", std::string("\xFF\xFE\0\0i\0\0\0d\0\0\0\n\0\0\0", 16));
                    },
                    "the file is UTF-32 text"}));

} // namespace
