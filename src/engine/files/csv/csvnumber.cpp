#include "engine/files/csv/csvnumber.h"

#include "engine/files/csv/csvdialect.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace engine::files {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::size_t csvGroupSeparatorAt(std::string_view text, std::size_t i, char thousands)
{
    if (!thousands || i >= text.size())
        return 0;
    if (thousands != csvNoBreakSpace)
        return text[i] == thousands ? 1 : 0;
    if (text.substr(i, 2) == "\xC2\xA0")
        return 2;
    if (text.substr(i, 3) == "\xE2\x80\xAF")
        return 3;
    return text[i] == csvNoBreakSpace ? 1 : 0;
}

namespace {

// The significant digits of a decimal, without the zeros at their ends, and
// the power of ten of the first.
class Significant {
public:
    // Takes the next digit, one of the whole part when `whole`; false once
    // there are more than 17 significant digits.
    bool take(char digit, bool whole)
    {
        wholeDigits_ += whole;
        if (digit == '0') {
            if (count_)
                ++zeros_;
            else
                ++leading_;
            return true;
        }
        if (count_ + zeros_ + 1 > 17)
            return false;
        for (; zeros_; --zeros_)
            digits_[count_++] = '0';
        digits_[count_++] = digit;
        return true;
    }
    std::size_t count() const { return count_; }
    std::string_view digits() const { return {digits_, count_}; }
    long exponent() const { return static_cast<long>(wholeDigits_) - 1 - static_cast<long>(leading_); }

private:
    char digits_[17] = {};
    std::size_t count_ = 0;
    std::size_t zeros_ = 0;   // zeros after the last significant digit so far
    std::size_t leading_ = 0; // zeros before the first
    std::size_t wholeDigits_ = 0;
};

// Whether the shortest text of value has the given significant digits and
// power of ten.
bool shortestIs(double value, const Significant& s)
{
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text, std::fabs(value),
                                 std::chars_format::scientific);
    const std::string_view t(text, static_cast<std::size_t>(r.ptr - text));
    const std::size_t e = t.find('e');
    std::string digits(1, t[0]);
    if (e > 1)
        digits.append(t.substr(2, e - 2));
    long exponent = 0;
    std::from_chars(t.data() + e + 1 + (t[e + 1] == '+'), t.data() + t.size(), exponent);
    return digits == s.digits() && exponent == s.exponent();
}

// Inserts the group separator every three digits before `end` of text, from `begin`.
void group(std::string& text, std::size_t begin, std::size_t end, char thousands)
{
    const std::string separator = thousands == csvNoBreakSpace ? "\xC2\xA0" : std::string(1, thousands);
    for (std::size_t at = end; at > begin + 3;) {
        at -= 3;
        text.insert(at, separator);
    }
}

// The common case of csvNumber, digits without group separators, at most 15
// of them: true when it decided (out set, or false in
// `number`), false to leave the text to the general reading. A REAL of at
// most 15 digits and 22 decimals is its digits as an integer divided by a
// power of ten, both exact doubles: one division, rounded as from_chars
// rounds.
bool plainNumber(std::string_view text, char decimalMark, bool& number, Value& out)
{
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    number = false;
    if (p == end || !(isDigit(*p) || *p == decimalMark))
        return true;
    if (*p == '0' && p + 1 < end && isDigit(p[1]))
        return true; // a leading zero: a code, not a number
    const char* const first = p;
    std::uint64_t digits = 0;
    for (; p < end && isDigit(*p); ++p)
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    const auto whole = static_cast<std::size_t>(p - first);
    if (p == end) {
        if (whole > 18)
            return false; // 19 digits may not fit
        if (negative && digits == 0)
            return true; // "-0" would come back as "0"
        number = true;
        out = integerValue(negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits));
        return true;
    }
    if (*p != decimalMark || p + 1 == end)
        return true;
    const char* const fraction = ++p;
    for (; p < end && isDigit(*p); ++p)
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    if (p != end)
        return true;
    const auto decimals = static_cast<std::size_t>(end - fraction);
    if (whole + decimals > 15)
        return false; // the general reading counts the significant digits
    number = true;
    const double value = static_cast<double>(digits) / powers[decimals];
    out = realValue(negative ? -value : value);
    return true;
}

} // namespace

bool csvNumber(std::string_view text, char decimalMark, char thousands, Value& out)
{
    bool number = false;
    if (!thousands && plainNumber(text, decimalMark, number, out))
        return number;
    const std::size_t n = text.size();
    const bool negative = n > 0 && text[0] == '-';
    std::size_t i = negative ? 1 : 0;
    if (i >= n || !(isDigit(text[i]) || text[i] == decimalMark))
        return false;
    if (text[i] == '0' && i + 1 < n && (isDigit(text[i + 1]) || csvGroupSeparatorAt(text, i + 1, thousands)))
        return false; // a leading zero: a code, not a number
    Significant significant;
    bool exact = true; // not more than 17 significant digits
    bool grouped = false;
    std::uint64_t whole = 0;
    std::size_t wholeDigits = 0;
    std::size_t run = 0; // digits since the last group separator
    for (; i < n; ++i) {
        if (const std::size_t separator = csvGroupSeparatorAt(text, i, thousands)) {
            if (run == 0 || run > 3 || (grouped && run != 3))
                return false;
            grouped = true;
            run = 0;
            i += separator - 1;
            continue;
        }
        if (!isDigit(text[i]))
            break;
        ++run;
        ++wholeDigits;
        if (wholeDigits <= 19)
            whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
        exact = exact && significant.take(text[i], true);
    }
    if (grouped && run != 3)
        return false;
    if (i == n) {
        if (wholeDigits == 0 || wholeDigits > 19 || (negative && whole == 0))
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
    for (++i; i < n; ++i) {
        if (!isDigit(text[i]))
            return false;
        exact = exact && significant.take(text[i], false);
    }
    if (!exact)
        return false;
    double value = 0;
    if (decimalMark == '.' && !grouped) {
        if (std::from_chars(text.data(), text.data() + n, value).ec != std::errc())
            return false;
    } else {
        std::string plain;
        plain.reserve(n);
        for (std::size_t k = 0; k < n; ++k)
            if (k == mark)
                plain += '.';
            else if (isDigit(text[k]) || text[k] == '-')
                plain += text[k];
        if (std::from_chars(plain.data(), plain.data() + plain.size(), value).ec != std::errc())
            return false;
    }
    // Up to 15 significant digits always come back as written; 16 and 17 may not.
    if (significant.count() > 15 && !shortestIs(value, significant))
        return false;
    out = realValue(value);
    return true;
}

std::string csvNumberText(double value, const CsvNumberStyle& style)
{
    if (std::isnan(value))
        return "";
    if (std::isinf(value))
        return value > 0 ? "Inf" : "-Inf";
    // The shortest digits and their power of ten, laid out without an exponent
    // (a fixed layout of its own would give every digit of a large double).
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(r.ptr - buffer));
    const std::size_t e = sci.find('e');
    std::string digits(1, sci[0]);
    if (e > 1)
        digits.append(sci.substr(2, e - 2));
    long exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    std::string text = std::signbit(value) ? "-" : "";
    if (exponent < 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() < whole + 1)
            digits.append(whole + 1 - digits.size(), '0');
        text += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    const std::size_t point = text.find('.');
    const std::size_t begin = text[0] == '-' ? 1 : 0;
    if (style.decimals > 0) {
        const auto decimals = static_cast<std::size_t>(style.decimals);
        const std::size_t has = text.size() - point - 1;
        if (has < decimals)
            text.append(decimals - has, '0');
    }
    text[point] = style.decimalMark;
    if (style.thousands)
        group(text, begin, point, style.thousands);
    return text;
}

std::string csvNumberText(std::int64_t value, const CsvNumberStyle& style)
{
    std::string text = std::to_string(value);
    if (style.thousands)
        group(text, text[0] == '-' ? 1 : 0, text.size(), style.thousands);
    return text; // without decimals, which would read back as a REAL

}

} // namespace engine::files
