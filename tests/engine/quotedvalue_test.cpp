#include "engine/sql/quotedvalue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct QuoteCase {
    const char* name;
    std::string value;
    std::string expected;
};

class QuotedValue : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedValue, KeepsAtMostTheLimitAndMarksACut)
{
    EXPECT_EQ(engine::quotedValue(GetParam().value), GetParam().expected);
}

// The limit counts characters: a cut never splits a multibyte character, and
// a byte that is no valid UTF-8 counts as one character of its own.
INSTANTIATE_TEST_SUITE_P(
    Values, QuotedValue,
    testing::Values(
        QuoteCase{"Empty", "", "''"},
        QuoteCase{"Short", "DATA1", "'DATA1'"},
        QuoteCase{"ExactlyTheLimit", std::string(200, 'x'), "'" + std::string(200, 'x') + "'"},
        QuoteCase{"OneOverTheLimit", std::string(201, 'x'), "'" + std::string(200, 'x') + "…'"},
        QuoteCase{"AMegabyte", std::string(1 << 20, 'x'), "'" + std::string(200, 'x') + "…'"},
        QuoteCase{"TwoByteCharacters", repeated("я", 300), "'" + repeated("я", 200) + "…'"},
        QuoteCase{"FourByteCharactersAfterOneAscii", "a" + repeated("😀", 300),
                  "'a" + repeated("😀", 199) + "…'"},
        QuoteCase{"InvalidBytesCountOneEach", repeated("\xff", 201), "'" + repeated("\xff", 200) + "…'"},
        QuoteCase{"StrayContinuationBytes", repeated("\x80", 250), "'" + repeated("\x80", 200) + "…'"},
        QuoteCase{"TruncatedCharacterAtTheEnd", std::string(199, 'x') + "\xd1", "'" + std::string(199, 'x') + "\xd1'"}),
    [](const testing::TestParamInfo<QuoteCase>& info) { return info.param.name; });

} // namespace
