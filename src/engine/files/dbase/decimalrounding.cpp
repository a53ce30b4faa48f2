#include "engine/files/dbase/decimalrounding.h"

#include <algorithm>
#include <cstdint>

namespace engine::files::dbase {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number as its digits times a power of ten.
struct Decimal {
    bool negative = false;
    std::string digits;       // without leading zeros; empty for zero
    std::int64_t exponent = 0;
};

std::optional<Decimal> parse(std::string_view s)
{
    Decimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        d.negative = s[i++] == '-';
    std::size_t digitCount = 0;
    for (bool point = false; i < s.size(); ++i) {
        if (s[i] == '.' && !point) {
            point = true;
        } else if (isDigit(s[i])) {
            ++digitCount;
            if (!d.digits.empty() || s[i] != '0')
                d.digits += s[i];
            if (point)
                --d.exponent;
        } else {
            break;
        }
    }
    if (digitCount == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool negativeExponent = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (i == s.size() || !isDigit(s[i]))
            return std::nullopt;
        std::int64_t e = 0;
        for (; i < s.size() && isDigit(s[i]); ++i)
            e = std::min<std::int64_t>(e * 10 + (s[i] - '0'), 1000000000);
        d.exponent += negativeExponent ? -e : e;
    }
    if (i != s.size())
        return std::nullopt;
    return d;
}

// digits plus one, as decimal text.
std::string incremented(std::string digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

} // namespace

std::optional<std::string> roundedDecimal(std::string_view text, int places)
{
    const std::optional<Decimal> d = parse(text);
    if (!d)
        return std::nullopt;
    // The value times 10^places, rounded to a whole number.
    std::string units = d->digits;
    const std::int64_t shift = d->exponent + places;
    if (units.empty()) {
    } else if (shift >= 0) {
        units.append(static_cast<std::size_t>(shift), '0');
    } else if (static_cast<std::uint64_t>(-shift) > units.size()) {
        units.clear();
    } else {
        const std::size_t keep = units.size() - static_cast<std::size_t>(-shift);
        const bool up = units[keep] >= '5';
        units.resize(keep);
        if (up)
            units = incremented(units);
    }
    const bool zero = units.find_first_not_of('0') == std::string::npos;
    if (units.size() < static_cast<std::size_t>(places) + 1)
        units.insert(0, static_cast<std::size_t>(places) + 1 - units.size(), '0');
    if (places > 0)
        units.insert(units.size() - static_cast<std::size_t>(places), 1, '.');
    return (d->negative && !zero ? "-" : "") + units;
}

} // namespace engine::files::dbase
