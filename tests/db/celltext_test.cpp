#include "db/results/celltext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

engine::Value valueOf(engine::ValueType type, std::string_view bytes = {}, std::int64_t integer = 0, double real = 0)
{
    engine::Value value;
    value.type = type;
    value.bytes = bytes;
    value.integer = integer;
    value.real = real;
    return value;
}

const std::string longAscii(5000, 'a');
// 4095 ASCII bytes, then two-byte letters: the 4096th byte starts one.
const std::string letterAcrossTheCut = std::string(4095, 'a') + "ЖЖЖ";

struct TextCase {
    const char* name;
    engine::Value value;
    QString shown;
    QString whole;
    bool number;
};

class CellText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CellText, IsShownAndCopiedAsTheValueSays)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(celltext::shown(c.value), c.shown);
    EXPECT_EQ(celltext::whole(c.value), c.whole);
    EXPECT_EQ(celltext::isNumber(c.value.type), c.number);
}

using engine::ValueType;

INSTANTIATE_TEST_SUITE_P(Values, CellText, ::testing::Values(
    TextCase{"Null", valueOf(ValueType::Null), "", "", false},
    TextCase{"Integer", valueOf(ValueType::Integer, {}, -42), "-42", "-42", true},
    TextCase{"Real", valueOf(ValueType::Real, {}, 0, 0.1), "0.1", "0.1", true},
    TextCase{"Decimal", valueOf(ValueType::Decimal, "-123456789012345678901234567890.000001"),
             "-123456789012345678901234567890.000001", "-123456789012345678901234567890.000001", true},
    TextCase{"Money", valueOf(ValueType::Decimal, "$1,234.50"), "$1,234.50", "$1,234.50", true},
    TextCase{"Text", valueOf(ValueType::Text, "Привет"), "Привет", "Привет", false},
    TextCase{"TextOfTheShownSize", valueOf(ValueType::Text, std::string_view(longAscii).substr(0, 4096)),
             QString(4096, u'a'), QString(4096, u'a'), false},
    TextCase{"LongText", valueOf(ValueType::Text, longAscii), QString(4096, u'a') + QChar(0x2026),
             QString(5000, u'a'), false},
    TextCase{"LongTextCutBeforeALetter", valueOf(ValueType::Text, letterAcrossTheCut),
             QString(4095, u'a') + QChar(0x2026), QString(4095, u'a') + QString::fromUtf8("ЖЖЖ"), false},
    TextCase{"Blob", valueOf(ValueType::Blob, std::string_view("\x00\xff\x41", 3)), "(BLOB, 3 bytes)", "00ff41",
             false},
    TextCase{"EmptyBlob", valueOf(ValueType::Blob), "(BLOB, 0 bytes)", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
