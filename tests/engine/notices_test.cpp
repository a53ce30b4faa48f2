/*
 * Checks the bounds of a list of server notices: how many it keeps, how much text, and how it
 * counts what it drops. The notices go in through add() or append(), and kept() and dropped() must
 * together account for each of them.
 */
#include "engine/notice.h"

#include <gtest/gtest.h>

namespace {

// The size is that of the message alone; the six letters of "NOTICE" count towards the byte limit
// as well.
engine::Notice notice(std::size_t size, char fill = 'x')
{
    return engine::Notice{"NOTICE", std::string(size, fill)};
}

TEST(Notices, KeepsTheFirstThousandAndCountsTheRest)
{
    engine::Notices notices;
    for (int i = 0; i < 100000; ++i)
        notices.add(engine::Notice{"WARNING", "row " + std::to_string(i + 1)});
    ASSERT_EQ(notices.kept().size(), engine::Notices::maxKept);
    EXPECT_EQ(notices.kept().front().message, "row 1");
    EXPECT_EQ(notices.kept().back().message, "row 1000");
    EXPECT_EQ(notices.dropped(), 99000u);
}

TEST(Notices, KeepsAtMostAMegabyteOfText)
{
    engine::Notices notices;
    const std::size_t size = 10000 - 6; // with "NOTICE", 10,000 bytes each
    for (int i = 0; i < 200; ++i)
        notices.add(notice(size));
    EXPECT_EQ(notices.kept().size(), engine::Notices::maxBytes / 10000);
    EXPECT_EQ(notices.dropped(), 200 - engine::Notices::maxBytes / 10000);
}

TEST(Notices, OnceOneIsDroppedTheLaterSmallerOnesAreToo)
{
    // Kept notices are the first ones in order, without gaps.
    engine::Notices notices;
    // This takes all but 94 bytes of the limit. The second needs 206 and is dropped; the third
    // needs only 7 and would fit, but is dropped too.
    notices.add(notice(engine::Notices::maxBytes - 100));
    notices.add(notice(200));
    notices.add(notice(1));
    EXPECT_EQ(notices.kept().size(), 1u);
    EXPECT_EQ(notices.dropped(), 2u);
}

TEST(Notices, AppendingKeepsTheOrderAndTheBound)
{
    engine::Notices first, second;
    // Leaves one free place, so b is kept as number 1000 while c and d are counted as dropped.
    for (std::size_t i = 0; i < engine::Notices::maxKept - 1; ++i)
        first.add(notice(1, 'a'));
    second.add(notice(1, 'b'));
    second.add(notice(1, 'c'));
    second.add(notice(1, 'd'));
    first.append(std::move(second));
    ASSERT_EQ(first.kept().size(), engine::Notices::maxKept);
    EXPECT_EQ(first.kept().back().message, "b");
    EXPECT_EQ(first.dropped(), 2u);
}

} // namespace
