#include "engine/files/csv/csvnumber.h"

#include "engine/files/valuetext.h"

#include <charconv>

namespace engine::files {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool csvNumber(std::string_view text, char decimalMark, Value& out)
{
    const std::size_t n = text.size();
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const std::size_t first = i;
    if (i >= n || !isDigit(text[i]))
        return false;
    if (text[i] == '0' && i + 1 < n && isDigit(text[i + 1]))
        return false; // a leading zero: a code, not a number
    std::uint64_t whole = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        if (i - first >= 19)
            return false;
        whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
    }
    const std::size_t wholeDigits = i - first;
    if (i == n) {
        const bool negative = first == 1;
        if (negative && whole == 0)
            return false; // "-0" would come back as "0"
        if (whole > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0))
            return false;
        out = integerValue(negative ? static_cast<std::int64_t>(0 - whole)
                                    : static_cast<std::int64_t>(whole));
        return true;
    }
    if (text[i] != decimalMark || i + 1 >= n)
        return false;
    const std::size_t mark = i;
    for (++i; i < n; ++i)
        if (!isDigit(text[i]))
            return false;
    if (wholeDigits + (n - mark - 1) > 15)
        return false;
    char buffer[24];
    text.copy(buffer, n);
    buffer[mark] = '.';
    double value = 0;
    if (std::from_chars(buffer, buffer + n, value).ec != std::errc())
        return false;
    out = realValue(value);
    return true;
}

std::string csvNumberText(double value, char decimalMark)
{
    std::string text = textOfReal(value);
    if (decimalMark != '.')
        for (char& c : text)
            if (c == '.')
                c = decimalMark;
    return text;
}

} // namespace engine::files
