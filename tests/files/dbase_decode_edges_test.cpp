// The decoder trims, checks and converts fields several bytes at a time;
// these are the edges of that: every length and position around the word
// boundaries, pad bytes of both kinds, code-page bytes, and the numbers and
// dates that leave the fast paths.

#include "dbasefixture.h"

#include "engine/error.h"
#include "engine/files/dbase/dbasetable.h"
#include "engine/files/text/codepage.h"

#include <gtest/gtest.h>

#include <random>

using namespace dbasetest;
using engine::files::CodePage;
using engine::files::FileOptions;
using engine::files::openDbaseTable;

namespace {

// Writes a table with this single field, one record per value, over whatever the file held, and
// returns each record rendered. Every value must be exactly field.length bytes long, because
// nothing here pads it.
std::vector<std::string> readOneField(const std::filesystem::path& file, const FieldLayout& field,
                                      const std::vector<std::string>& values)
{
    TableLayout layout;
    layout.languageDriver = 0x26; // CP866
    layout.fields = {field};
    // The blank in front is the mark of a record that is not deleted.
    for (const std::string& v : values)
        layout.records.push_back(" " + v);
    writeFileBytes(file, tableBytes(layout));
    auto table = openDbaseTable(file, FileOptions{});
    return readRows(*table);
}

// What a text field reads as, byte by byte: blanks and NULs at its end
// dropped, the rest converted from CP866.
std::string expectedText(std::string bytes)
{
    // Blanks and NULs are dropped in any mix, but only from the end: "a", blank, NUL, blank gives
    // 'a', while a leading blank stays. A field of nothing but pads gives '' and not NULL.
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0'))
        bytes.pop_back();
    std::string utf8;
    const CodePage cp866("CP866");
    // Converting one byte at a time keeps this expectation independent of the word-wise path under
    // test. The check is EXPECT because ASSERT cannot be used in a function that returns a value.
    for (char c : bytes)
        EXPECT_TRUE(cp866.toUtf8(std::string(1, c), utf8));
    return "'" + utf8 + "'";
}

TEST(DbaseDecodeEdges, TextsOfEveryLengthWithPadsAndCodePageBytes)
{
    // ASCII, both pads, and bytes on each side of 0x80 (0x80 is А, 0xFF a
    // no-break space in CP866).
    const std::string alphabet("a \0\x7f\x80\xae\xff", 7);
    // A fixed seed, and plain remainders instead of a library distribution, give the same values
    // on every run and platform.
    std::mt19937 random(866);
    TempDir dir;
    for (int length = 1; length <= 40; ++length) {
        std::vector<std::string> values;
        for (int i = 0; i < 60; ++i) {
            std::string v(static_cast<std::size_t>(length), ' ');
            // The + 1 lets kept reach both 0 (all pad) and the full length (no pad). The kept part
            // may itself end in pads, as the alphabet holds both, so the expectation comes from
            // expectedText() and not from kept.
            const std::size_t kept = random() % (v.size() + 1); // the rest is pad
            for (std::size_t k = 0; k < v.size(); ++k)
                v[k] = k < kept ? alphabet[random() % alphabet.size()] : (random() % 2 ? ' ' : '\0');
            values.push_back(v);
        }
        // Four shapes that chance may miss: no pad at all, NULs only, and a code-page byte in the
        // last and in the first place with blanks over the rest. At length 1 the last two are the
        // same.
        values.push_back(std::string(static_cast<std::size_t>(length), 'x'));
        values.push_back(std::string(static_cast<std::size_t>(length), '\0'));
        values.push_back(std::string(static_cast<std::size_t>(length) - 1, ' ') + "\x80");
        values.push_back("\x80" + std::string(static_cast<std::size_t>(length) - 1, ' '));
        std::vector<std::string> expected;
        for (const std::string& v : values)
            expected.push_back(expectedText(v));
        // Stops at the first length that differs, since the longer ones would mostly repeat the
        // failure.
        ASSERT_EQ(readOneField(dir / "t.dbf", {"T", 'C', length}, values), expected) << "length " << length;
    }
}

struct ValueCase {
    const char* name;
    FieldLayout field;
    // Exactly field.length bytes. Values with NULs are built with an explicit count, because a
    // plain literal would end at the first NUL.
    std::string bytes;
    std::string expected; // the value rendered, or the error's message
};

class DbaseDecodeValues : public testing::TestWithParam<ValueCase> {};

TEST_P(DbaseDecodeValues, ReadsAsBefore)
{
    const ValueCase& c = GetParam();
    // A miscounted literal would make the record's length disagree with the layout, and the case
    // would then fail for a reason of its own.
    ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(c.field.length));
    TempDir dir;
    // A value and a failure both end up in this string, so one comparison covers both kinds of
    // case.
    std::string got;
    try {
        got = readOneField(dir / "t.dbf", c.field, {c.bytes}).at(0);
    } catch (const engine::Error& e) {
        got = e.what();
    }
    EXPECT_EQ(got, c.expected);
}

// Record 1, because each case writes a single record; the field names in the cases must match the
// N and D in these two prefixes.
const std::string notANumber = "cannot read table 't.dbf': record 1, field 'N': ";
const std::string notADate = "cannot read table 't.dbf': record 1, field 'D': ";

// The split literals are deliberate: in "4\0" "2" a joined \02 would be one octal escape, and in
// "\xb0" "131" the hex escape would swallow the digits. Fifteen digits matter because any such
// integer stays below 2^53 and is exact in a double, while sixteen may not be. The date cases use
// '/' and ':' as the ASCII neighbours of '0' and '9', where a range check off by one would let
// them through.
INSTANTIATE_TEST_SUITE_P(
    Fields, DbaseDecodeValues,
    testing::Values(
        ValueCase{"plus_sign", {"N", 'N', 4}, "  +5", "5"},
        ValueCase{"point_without_fraction", {"N", 'N', 5}, "   1.", "1"},
        ValueCase{"fraction_without_integer", {"N", 'N', 4, 1}, "  .5", "0.5"},
        ValueCase{"negative_zero_integer", {"N", 'N', 4}, "  -0", "0"},
        ValueCase{"negative_zero_real_is_zero", {"N", 'N', 5, 1}, " -0.0", "0.0"},
        ValueCase{"leading_nuls", {"N", 'N', 5}, std::string("\0\0 42", 5), "42"},
        ValueCase{"trailing_nuls", {"N", 'N', 5}, std::string("42\0\0\0", 5), "42"},
        ValueCase{"left_aligned_across_words", {"N", 'N', 20}, "42" + std::string(18, ' '), "42"},
        ValueCase{"right_aligned_across_words", {"N", 'N', 20}, std::string(18, ' ') + "42", "42"},
        ValueCase{"all_nuls_is_null", {"N", 'N', 9}, std::string(9, '\0'), "NULL"},
        ValueCase{"fifteen_digits", {"N", 'N', 16}, "-999999999999999", "-999999999999999"},
        ValueCase{"fifteen_digits_with_fraction", {"N", 'N', 16, 3}, "123456789012.345", "123456789012.345"},
        ValueCase{"point_after_fifteen_digits", {"N", 'N', 16}, "123456789012345.", "123456789012345"},
        ValueCase{"sixteen_digits", {"N", 'N', 16}, "1234567890123456", "1234567890123456"},
        ValueCase{"sixteen_digits_past_the_point", {"N", 'N', 17}, "123456789012345.6", "123456789012345.6"},
        ValueCase{"pads_around", {"N", 'N', 8, 1}, std::string(" \0 1.5 \0", 8), "1.5"},
        ValueCase{"sign_then_blank", {"N", 'N', 4}, " - 5", notANumber + "'- 5' is not a number"},
        ValueCase{"nul_inside", {"N", 'N', 3}, std::string("4\0" "2", 3), notANumber + "'4\\x002' is not a number"},
        ValueCase{"sixteen_digits_with_fraction", {"N", 'N', 17, 2}, "12345678901234.56",
                  "12345678901234.56"},
        ValueCase{"exponent_integral", {"N", 'N', 11}, "        1e5", "100000"},
        ValueCase{"blank_inside", {"N", 'N', 3}, "4 2", notANumber + "'4 2' is not a number"},
        ValueCase{"two_signs", {"N", 'N', 3}, "--5", notANumber + "'--5' is not a number"},
        ValueCase{"sign_alone", {"N", 'N', 3}, "  -", notANumber + "'-' is not a number"},
        ValueCase{"two_points", {"N", 'N', 5, 1}, " 1.2.", notANumber + "'1.2.' is not a number"},
        ValueCase{"date_nuls_is_null", {"D", 'D', 8}, std::string(8, '\0'), "NULL"},
        ValueCase{"date_short", {"D", 'D', 8}, "2020013 ", notADate + "'2020013' is not a date (YYYYMMDD)"},
        ValueCase{"date_blank_first", {"D", 'D', 8}, " 2020013", notADate + "'2020013' is not a date (YYYYMMDD)"},
        ValueCase{"date_letter", {"D", 'D', 8}, "2020O131", notADate + "'2020O131' is not a date (YYYYMMDD)"},
        ValueCase{"date_byte_after_nine", {"D", 'D', 8}, "2020013:", notADate + "'2020013:' is not a date (YYYYMMDD)"},
        ValueCase{"date_byte_before_zero", {"D", 'D', 8}, "/0200131", notADate + "'/0200131' is not a date (YYYYMMDD)"},
        ValueCase{"date_high_byte", {"D", 'D', 8}, "2020\xb0" "131", notADate + "'2020\\xB0131' is not a date (YYYYMMDD)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
