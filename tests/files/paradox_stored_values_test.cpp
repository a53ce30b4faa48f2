// The reader decodes Paradox's numbers and dates itself; pxlib's own
// functions are the reference it must agree with, byte pattern by pattern.

#include "engine/files/paradox/storedvalues.h"

extern "C" {
#include <paradox.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace engine::files::paradox;

namespace {

struct DocDelete {
    void operator()(pxdoc_t* doc) const { PX_delete(doc); }
};

// GoogleTest makes a new fixture object for each test, so each has its own pxlib document. It is
// needed as an argument to pxlib's decoding functions; no table is opened on it.
class ParadoxStoredValues : public testing::Test {
protected:
    std::unique_ptr<pxdoc_t, DocDelete> doc_{PX_new()};
};

std::string hex(const char* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // Where char is signed, a byte such as 0x8f would be negative and index outside digits. As
        // unsigned it splits into 8 and 15 and prints "8f".
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Patterns around the sign bit and the ends of the range, then a fixed
// pseudo-random sample.
std::vector<std::string> patterns(std::size_t width)
{
    std::vector<std::string> out;
    // Seven first bytes, four fillers and two variants make 56 patterns. For width 4, first 0x80
    // and rest 0x00 give 80000000 and then, with the lowest bit of the last byte flipped,
    // 80000001.
    for (const unsigned char first : {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF})
        for (const unsigned char rest : {0x00, 0x01, 0x80, 0xFF}) {
            std::string p(width, static_cast<char>(rest));
            p[0] = static_cast<char>(first);
            out.push_back(p);
            p[width - 1] = static_cast<char>(rest ^ 0x01);
            out.push_back(p);
        }
    // The fixed seed gives the same sample in each run, so a failing pattern comes up again.
    std::mt19937_64 random(20270101);
    for (int i = 0; i < 100000; ++i) {
        std::string p(width, '\0');
        for (char& c : p)
            c = static_cast<char>(random());
        out.push_back(p);
    }
    return out;
}

// Two bytes allow all 65,536 patterns to be tried, so no sample is needed.
TEST_F(ParadoxStoredValues, ShortsAsPxlibReadsThem)
{
    for (int bits = 0; bits < 0x10000; ++bits) {
        // Paradox stores the high byte first: bits 0x8001 becomes 80 01.
        char data[2] = {static_cast<char>(bits >> 8), static_cast<char>(bits)};
        short expected = 0;
        const bool present = PX_get_data_short(doc_.get(), data, 2, &expected) != 0;
        const std::optional<std::int16_t> got = storedShort(data);
        // Whether the value is blank must agree too, before the numbers are compared; expected
        // means nothing when pxlib reports a blank.
        ASSERT_EQ(got.has_value(), present) << hex(data, 2);
        if (present) {
            ASSERT_EQ(*got, expected) << hex(data, 2);
        }
    }
}

TEST_F(ParadoxStoredValues, LongsAsPxlibReadsThem)
{
    // pxlib's own blank test reads 8 bytes of its 4-byte copy, so four zero
    // bytes are only ever a blank here.
    EXPECT_FALSE(storedLong(std::string(4, '\0').data()));
    // A copy, since pxlib takes a pointer to writable characters.
    for (std::string p : patterns(4)) {
        // patterns() does produce four zero bytes, from first 0x00 and rest 0x00. They were
        // checked above without pxlib.
        if (p == std::string(4, '\0'))
            continue;
        long expected = 0;
        // Any pattern but four zeros has to count as a value.
        ASSERT_EQ(PX_get_data_long(doc_.get(), p.data(), 4, &expected), 1) << hex(p.data(), 4);
        const std::optional<std::int32_t> got = storedLong(p.data());
        ASSERT_TRUE(got) << hex(p.data(), 4);
        ASSERT_EQ(*got, expected) << hex(p.data(), 4);
    }
}

TEST_F(ParadoxStoredValues, DoublesAsPxlibReadsThemBitForBit)
{
    for (std::string p : patterns(8)) {
        double expected = 0;
        const bool present = PX_get_data_double(doc_.get(), p.data(), 8, &expected) != 0;
        const std::optional<double> got = storedDouble(p.data());
        ASSERT_EQ(got.has_value(), present) << hex(p.data(), 8);
        if (present) { // NaNs and negative zero compared by their bits
            ASSERT_EQ(std::memcmp(&*got, &expected, sizeof expected), 0) << hex(p.data(), 8);
        }
    }
}

TEST_F(ParadoxStoredValues, EveryDateAsPxlibConvertsIt)
{
    constexpr std::int64_t lastDay = 3652059; // 9999-12-31
    for (std::int64_t days = 1; days <= lastDay; ++days) {
        int year = 0, month = 0, day = 0;
        // Paradox counts days from 0001-01-01 as day 1, pxlib from an earlier epoch: day 1 is its
        // day 1721426.
        PX_SdnToGregorian(days + 1721425, &year, &month, &day);
        const std::optional<engine::files::dbase::CivilDate> got = storedDate(days);
        ASSERT_TRUE(got) << days;
        ASSERT_EQ(got->year, year) << days;
        ASSERT_EQ(got->month, month) << days;
        ASSERT_EQ(got->day, day) << days;
    }
    // Anchors both ends to known years, independently of pxlib.
    EXPECT_EQ(storedDate(1)->year, 1);
    EXPECT_EQ(storedDate(lastDay)->year, 9999);
    // Day 0, a negative day and the day after 9999-12-31 have no date. The last value doesn't fit
    // in 32 bits signed and must not wrap into the range.
    for (const std::int64_t outside : {std::int64_t{0}, std::int64_t{-1}, lastDay + 1, std::int64_t{1} << 31})
        EXPECT_FALSE(storedDate(outside)) << outside;
}

} // namespace
