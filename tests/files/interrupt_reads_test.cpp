/*
 * Checks that long reads of CSV text and dBase memos stop with Interrupted when the interrupt flag
 * is raised, and that short reads ignore it. The flag is raised before a read begins, so no second
 * thread or timing is involved: the exception has to come from a check inside the read itself.
 */
#include "filetesting.h"

#include "engine/files/csv/csvscanner.h"
#include "engine/files/dbase/memofile.h"
#include "engine/threading/interruptflag.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using engine::files::CsvRecord;
using engine::files::CsvScanner;
using engine::files::dbase::MemoFile;
using engine::files::dbase::MemoFormat;

// 40 MB, more than one piece of a long read.
const std::size_t longSize = 40u << 20;

struct ReadCase {
    const char* name;
    // It gets the test's folder for reads that need a file; the CSV cases work on text in memory
    // and ignore it.
    std::function<void(const TempDir&)> read; // one long read
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c)
{
    return out << c.name;
}

// Parses the record at the start of text, and finds its end as a line.
void parseCsv(const std::string& text)
{
    const CsvScanner scanner(text, engine::files::CsvDialect{});
    CsvRecord record;
    scanner.parse(0, record);
    engine::files::CsvBreaks breaks(text, '"');
    CsvRecord ends;
    bool quoted = false;
    ASSERT_TRUE(scanner.recordEnd(breaks, ends, quoted));
    EXPECT_EQ(ends.next, text.size());
}

void readMemo(const TempDir& dir)
{
    // The first 512 bytes fill block 0, so the value starts at block 1, the block asked for below.
    writeFileBytes(dir.path() / "t.dbt", std::string(512, '\0') + "a value without its end mark");
    // Growing the file fills it with zero bytes, so no end mark follows the value and the read has
    // to search on through 40 MB.
    std::filesystem::resize_file(dir.path() / "t.dbt", longSize);
    std::string value;
    MemoFile(dir.path() / "t.dbt", MemoFormat::Dbase3).read(1, value);
}

class InterruptedRead : public testing::TestWithParam<ReadCase> {};

TEST_P(InterruptedRead, StopsInsideALongRead)
{
    TempDir dir;
    engine::InterruptFlag flag;
    // The scope ties the flag to the reads made while it lives, so it must exist before they
    // start.
    const engine::InterruptScope scope(flag);
    flag.raise();
    EXPECT_THROW(GetParam().read(dir), engine::Interrupted);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, InterruptedRead,
    testing::Values(
        ReadCase{"CsvUnquotedField", [](const TempDir&) { parseCsv(std::string(longSize, 'x') + "\n"); }},
        ReadCase{"CsvQuotedField",
                 [](const TempDir&) { parseCsv("\"" + std::string(longSize, 'x') + "\"\n"); }},
        ReadCase{"Dbase3MemoWithoutEndMark", readMemo}),
    [](const auto& info) { return std::string(info.param.name); });

// Short reads do not look at the flag, and a lowered flag lets long ones finish.
TEST(InterruptedRead, ShortReadsAndALoweredFlagReadOn)
{
    engine::InterruptFlag flag;
    const engine::InterruptScope scope(flag);
    flag.raise();
    EXPECT_NO_THROW(parseCsv("a,\"b\",c\n"));
    flag.lower();
    // Both a quoted and an unquoted long field must pass with the same flag once it is lowered.
    EXPECT_NO_THROW(parseCsv("\"" + std::string(longSize, 'x') + "\"," + std::string(longSize, 'y') + "\n"));
}

} // namespace
