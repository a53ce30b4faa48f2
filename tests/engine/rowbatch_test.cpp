#include "engine/error.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using engine::RowBatch;
using engine::ValueType;

namespace {

// The batch's flat form as one block, as a spill file reads it back.
std::vector<char> flatBytes(const RowBatch& batch)
{
    const RowBatch::FlatForm form = batch.flatForm();
    std::vector<char> flat(form.header.begin(), form.header.end());
    flat.insert(flat.end(), form.rowStarts.begin(), form.rowStarts.end());
    flat.insert(flat.end(), form.values.begin(), form.values.end());
    return flat;
}

// Three rows of five columns: every type, and the awkward values of each.
RowBatch sampleBatch()
{
    RowBatch b(5);
    const std::string nulText("a\0b", 3);
    const unsigned char blob[] = {0, 255, 7};

    b.beginRow();
    b.addInteger(std::numeric_limits<std::int64_t>::min());
    b.addReal(-0.0);
    b.addText("", 0);
    b.addBlob(blob, sizeof blob);
    b.addNull();

    b.beginRow();
    b.addNull();
    b.addInteger(std::numeric_limits<std::int64_t>::max());
    b.addText(nulText.data(), nulText.size());
    b.addBlob(nullptr, 0);
    b.addReal(std::numeric_limits<double>::infinity());

    b.beginRow();
    b.addText("Zürich", std::strlen("Zürich"));
    b.addReal(0.1);
    b.addInteger(-1);
    b.addDecimal("-0.10", 5);
    b.addText("last", 4);
    return b;
}

void expectSample(const RowBatch& b)
{
    ASSERT_EQ(b.columnCount(), 5);
    ASSERT_EQ(b.rowCount(), 3u);

    // Columns are read out of order, so the walk along a row is exercised.
    EXPECT_EQ(b.value(0, 4).type, ValueType::Null);
    EXPECT_EQ(b.value(0, 0).type, ValueType::Integer);
    EXPECT_EQ(b.value(0, 0).integer, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(b.value(0, 1).type, ValueType::Real);
    EXPECT_TRUE(std::signbit(b.value(0, 1).real));
    EXPECT_EQ(b.value(0, 2).type, ValueType::Text);
    EXPECT_TRUE(b.value(0, 2).bytes.empty());
    EXPECT_EQ(b.value(0, 3).type, ValueType::Blob);
    EXPECT_EQ(b.value(0, 3).bytes, std::string("\0\xff\x07", 3));

    EXPECT_EQ(b.value(1, 0).type, ValueType::Null);
    EXPECT_EQ(b.value(1, 1).integer, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(b.value(1, 2).bytes, std::string("a\0b", 3));
    EXPECT_EQ(b.value(1, 3).type, ValueType::Blob);
    EXPECT_EQ(b.value(1, 3).bytes.size(), 0u);
    EXPECT_EQ(b.value(1, 4).real, std::numeric_limits<double>::infinity());

    EXPECT_EQ(b.value(2, 4).bytes, "last");
    EXPECT_EQ(b.value(2, 0).bytes, "Zürich");
    EXPECT_EQ(b.value(2, 1).real, 0.1);
    EXPECT_EQ(b.value(2, 2).integer, -1);
    EXPECT_EQ(b.value(2, 3).type, ValueType::Decimal);
    EXPECT_EQ(b.value(2, 3).bytes, "-0.10");
}

} // namespace

TEST(RowBatch, KeepsEveryTypeAndValue)
{
    expectSample(sampleBatch());
}

TEST(RowBatch, SerializedFormReadsBackTheSame)
{
    const RowBatch original = sampleBatch();
    const std::vector<char> flat = flatBytes(original);
    const RowBatch copy = RowBatch::deserialize(flat.data(), flat.size());
    expectSample(copy);
    EXPECT_EQ(flatBytes(copy), flat);
}

TEST(RowBatch, EmptyAndColumnlessBatchesSurviveTheRoundTrip)
{
    const RowBatch empty(3);
    auto flat = flatBytes(empty);
    const RowBatch back = RowBatch::deserialize(flat.data(), flat.size());
    EXPECT_EQ(back.columnCount(), 3);
    EXPECT_TRUE(back.empty());

    RowBatch columnless(0);
    columnless.beginRow();
    columnless.beginRow();
    flat = flatBytes(columnless);
    EXPECT_EQ(RowBatch::deserialize(flat.data(), flat.size()).rowCount(), 2u);
}

TEST(RowBatch, StorageIsOneBlockWithoutPerValueOverhead)
{
    RowBatch b(2);
    const std::size_t before = b.byteSize();
    for (int i = 0; i < 1000; ++i) {
        b.beginRow();
        b.addInteger(i);
        b.addText("abcd", 4);
    }
    // Per row: a 4-byte offset, 1+8 for the integer, 1+4+4 for the text.
    EXPECT_EQ(b.byteSize() - before, 1000u * (4 + 9 + 9));
    EXPECT_EQ(b.value(999, 0).integer, 999);

    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.byteSize(), 0u);
    EXPECT_EQ(b.columnCount(), 2);
}

TEST(RowBatch, LargeValuesKeepTheirBytes)
{
    const std::string big(3 << 20, 'q');
    RowBatch b(2);
    b.beginRow();
    b.addBlob(big.data(), big.size());
    b.addInteger(42);
    EXPECT_EQ(b.value(0, 0).bytes.size(), big.size());
    EXPECT_EQ(b.value(0, 1).integer, 42);
}

TEST(RowBatch, EveryTruncatedFlatFormIsRefused)
{
    const std::vector<char> flat = flatBytes(sampleBatch());
    for (std::size_t size = 0; size < flat.size(); ++size)
        EXPECT_THROW(RowBatch::deserialize(flat.data(), size), engine::Error) << "size " << size;
}

struct Damage {
    const char* name;
    std::size_t offsetFromData; // byte of the value block to overwrite
    char byte;
};

class RowBatchDamage : public testing::TestWithParam<Damage> {};

TEST_P(RowBatchDamage, IsRefused)
{
    // One row of (text "abc", integer 5): the value block is
    // [tag 3][len 3 0 0 0][a b c][tag 1][8 bytes].
    RowBatch b(2);
    b.beginRow();
    b.addText("abc", 3);
    b.addInteger(5);
    std::vector<char> flat = flatBytes(b);
    const std::size_t dataStart = flat.size() - 17;
    flat[dataStart + GetParam().offsetFromData] = GetParam().byte;
    EXPECT_THROW(RowBatch::deserialize(flat.data(), flat.size()), engine::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Corruptions, RowBatchDamage,
    testing::Values(Damage{"UnknownTag", 0, 9},
                    Damage{"TagJustPastTheLast", 0, 6},
                    Damage{"TextLengthBeyondRow", 1, 100},
                    Damage{"TextLengthShortOfRow", 1, 2},
                    Damage{"SecondTagUnknown", 8, 77},
                    Damage{"IntegerTurnedNullLeavesBytesOver", 8, 0}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST(RowBatch, WrongMagicOrRowCountIsRefused)
{
    RowBatch b(1);
    b.beginRow();
    b.addNull();
    std::vector<char> flat = flatBytes(b);

    std::vector<char> badMagic = flat;
    badMagic[0] ^= 1;
    EXPECT_THROW(RowBatch::deserialize(badMagic.data(), badMagic.size()), engine::Error);

    std::vector<char> badRows = flat;
    badRows[8] = 2; // the row count, just after magic and column count
    EXPECT_THROW(RowBatch::deserialize(badRows.data(), badRows.size()), engine::Error);
}
