#include "engine/files/csv/csvfieldspan.h"
#include "engine/files/csv/csvnumber.h"
#include "engine/files/csv/csvscanner.h"
#include "engine/files/csv/csvshortnumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using engine::Value;
using engine::ValueType;
using engine::files::csvNumber;
using engine::files::csvShortNumber;

// csvShortNumber() of text, placed at the end of 16 bytes of other text
// so that it reads some of them.
bool shortNumber(const std::string& text, char mark, Value& out)
{
    const std::string window = std::string(16, '7') + text;
    return csvShortNumber(window.data() + window.size(), text.size(), mark, out);
}

bool sameValue(const Value& a, const Value& b)
{
    return a.type == b.type && a.integer == b.integer && std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
}

// Where the short reading takes a text, it reads what csvNumber() reads, bit
// for bit; it takes every plain number of up to 15 digits in 16 bytes, and
// leaves everything else to csvNumber().
TEST(CsvShortNumber, ReadsWhatCsvNumberReads)
{
    struct Case {
        const char* text;
        bool taken;
    };
    for (const Case c : {Case{"0", true}, {"5", true}, {"-7", true}, {"123456789012345", true},
                         {"-1000.13", true}, {".5", true}, {"-.5", true}, {"0.50", true}, {"-0.0", true},
                         {"999999999999.999", true}, {"0.000000000000001", false}, {"1234567890123456", false},
                         {"-0", false}, {"007", false}, {"00.5", false}, {"5.", false}, {".", false},
                         {"-", false}, {"+5", false}, {"1e3", false}, {"1.2.3", false}, {"1-2", false},
                         {"12a", false}, {" 5", false}, {"5 ", false}, {"", false},
                         {"12345678901234567", false}, {"1,5", false}}) {
        Value fast;
        const bool taken = shortNumber(c.text, '.', fast);
        EXPECT_EQ(taken, c.taken) << c.text;
        if (taken) {
            Value general;
            ASSERT_TRUE(csvNumber(c.text, '.', general)) << c.text;
            EXPECT_TRUE(sameValue(fast, general)) << c.text;
        }
    }
    Value comma;
    ASSERT_TRUE(shortNumber("-3,25", ',', comma));
    EXPECT_EQ(comma.type, ValueType::Real);
    EXPECT_EQ(comma.real, -3.25);
    // Random plain numbers of every length and split.
    std::uint64_t state = 987654321;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int digits = 1 + static_cast<int>((state >> 59) % 15);
        std::string text;
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + (state >> (d * 4 % 56)) % 10);
        if (state & 2)
            text.insert(static_cast<std::size_t>((state >> 20) % static_cast<std::uint64_t>(digits)), ".");
        if (state & 1)
            text.insert(0, "-");
        Value fast;
        Value general;
        const bool number = csvNumber(text, '.', general);
        const bool taken = shortNumber(text, '.', fast);
        if (taken) {
            EXPECT_TRUE(number && sameValue(fast, general)) << text;
        } else if (text.size() <= 16) {
            EXPECT_FALSE(number) << text;
        }
    }
}

// The field a record without quotes holds at an index, as the scanner
// splits it: near and far from the start, empty fields, a record shorter
// than the index, and records ending near the end of the data.
TEST(CsvUnquotedField, FindsTheFieldsTheScannerSplits)
{
    const engine::files::CsvDialect dialect;
    for (const std::string& record :
         {std::string("a,b,c"), std::string(",,"), std::string("x"), std::string(), std::string("one,two,three,four,five,six,seven,eight,nine,ten,eleven,twelve,thirteen"),
          std::string(40, 'a') + "," + std::string(31, 'b') + ",," + std::string(70, 'c') + ",d"}) {
        for (const std::string& after : {std::string("\n"), std::string("\nmore,records,after,this,one,x\n")}) {
            const std::string data = record + after;
            const engine::files::CsvScanner scanner(data, dialect);
            engine::files::CsvRecord split;
            scanner.parse(0, split);
            for (std::size_t index = 0; index < 16; ++index) {
                std::size_t begin = 0;
                std::size_t end = 0;
                const bool found = engine::files::csvUnquotedField(data, 0, record.size(), ',', index, begin, end);
                ASSERT_EQ(found, index < split.fields.size()) << record << " " << index;
                if (found) {
                    EXPECT_EQ(begin, split.fields[index].begin) << record << " " << index;
                    EXPECT_EQ(end, split.fields[index].end) << record << " " << index;
                }
            }
        }
    }
}

} // namespace
