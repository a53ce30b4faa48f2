#include "engine/error.h"
#include "engine/files/text/codepage.h"

#include <gtest/gtest.h>

using engine::files::CodePage;

namespace {

struct RoundTrip {
    const char* codePage;
    std::string bytes;
    std::string utf8;
};

class CodePageRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(CodePageRoundTrip, DecodesAndEncodesBack)
{
    const RoundTrip& c = GetParam();
    CodePage page(c.codePage);
    std::string utf8;
    ASSERT_TRUE(page.toUtf8(c.bytes, utf8));
    EXPECT_EQ(utf8, c.utf8);
    std::string bytes;
    ASSERT_TRUE(page.fromUtf8(utf8, bytes));
    EXPECT_EQ(bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CodePageRoundTrip,
    testing::Values(RoundTrip{"CP1251", "\xcf\xf0\xe8\xe2\xe5\xf2, 1", "Привет, 1"},
                    RoundTrip{"CP866", "\x8f\xe0\xa8\xa2\xa5\xe2", "Привет"},
                    RoundTrip{"CP1252", "caf\xe9 \x80", "café €"},
                    RoundTrip{"CP437", "\x81\xe1", "üß"},
                    RoundTrip{"CP1250", "\x8a\xe8", "Šč"}));

TEST(CodePage, RefusesWhatItCannotHold)
{
    CodePage cp1251("CP1251");
    std::string out;
    EXPECT_FALSE(cp1251.fromUtf8("日本", out));
    out.clear();
    EXPECT_FALSE(cp1251.fromUtf8("\xff\xfe", out)) << "invalid UTF-8";
    out.clear();
    EXPECT_FALSE(cp1251.toUtf8("\x98", out)) << "0x98 is undefined in CP1251";
}

TEST(CodePage, UnknownNameFails)
{
    EXPECT_THROW(CodePage("CP99999"), engine::Error);
}

TEST(CodePage, RecognisesUtf8)
{
    EXPECT_TRUE(CodePage::isUtf8("plain ascii"));
    EXPECT_TRUE(CodePage::isUtf8("Привет"));
    EXPECT_FALSE(CodePage::isUtf8("\xcf\xf0\xe8"));
    EXPECT_FALSE(CodePage::isUtf8("\xed\xa0\x80")) << "a surrogate";
    EXPECT_FALSE(CodePage::isUtf8("\xc0\xaf")) << "an overlong form";
}

TEST(CodePage, RecognisesAsciiWithAHighByteAnywhere)
{
    for (std::size_t length = 0; length <= 24; ++length) {
        const std::string ascii(length, '\x7f');
        EXPECT_TRUE(CodePage::isAscii(ascii)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = ascii;
            text[at] = '\x80';
            EXPECT_FALSE(CodePage::isAscii(text)) << length << " " << at;
        }
    }
}

} // namespace
