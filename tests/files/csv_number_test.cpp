#include "engine/files/csv/csvnumber.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using engine::files::csvNumber;

// The double the C++ library reads for a decimal text with '.' for its mark.
double libraryValue(std::string text, char mark)
{
    for (char& c : text)
        if (c == mark)
            c = '.';
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void expectSameBits(const std::string& text, char mark)
{
    engine::Value value;
    ASSERT_TRUE(csvNumber(text, mark, value)) << text;
    ASSERT_EQ(value.type, engine::ValueType::Real) << text;
    const double expected = libraryValue(text, mark);
    EXPECT_EQ(std::memcmp(&value.real, &expected, sizeof expected), 0)
        << text << ": " << value.real << " against " << expected;
}

// Reals read bit for bit as the library reads them: texts whose decimal
// value lies between two doubles, 15 digits, negative zero, another mark.
TEST(CsvNumber, ReadsRealsAsTheLibraryDoes)
{
    for (const char* text : {"0.1", "0.3", "-0.00", "2.5", "123456789012.345", "999999999999.999",
                             "0.00000000000001", "-1000.13", "900719925.474099", "1.0"})
        expectSameBits(text, '.');
    expectSameBits("3,14159", ',');
    // Texts of up to 15 digits in every split between the whole part and
    // the fraction.
    std::uint64_t state = 12345;
    for (int i = 0; i < 100000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int digits = 2 + static_cast<int>(state >> 60) % 14;
        std::string text = std::to_string(1 + (state >> 8) % 9);
        for (int d = 1; d < digits; ++d)
            text += static_cast<char>('0' + (state >> (d * 3 % 50)) % 10);
        const auto mark = static_cast<std::size_t>(1 + (state >> 33) % (digits - 1));
        text.insert(mark, ".");
        if (state & 1)
            text.insert(0, "-");
        expectSameBits(text, '.');
    }
}

} // namespace
