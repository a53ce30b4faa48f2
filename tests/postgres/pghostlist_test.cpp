// The servers left to try once one of libpq's list took too long.

#include "engine/postgres/pghostlist.h"

#include <gtest/gtest.h>

namespace {

struct RemoveCase {
    const char* name;
    const char* host;
    const char* hostaddr;
    const char* port;
    const char* lateHost; // as PQhost says
    const char* latePort; // as PQport says
    std::size_t removed;
    std::size_t left;
    const char* hostAfter;
    const char* hostaddrAfter;
    const char* portAfter;
};

class PgHostListRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(PgHostListRemove, LeavesTheOtherServersInOrder)
{
    const RemoveCase& c = GetParam();
    engine::PgHostList list(c.host, c.hostaddr, c.port);
    EXPECT_EQ(list.remove(c.lateHost, c.latePort), c.removed);
    EXPECT_EQ(list.size(), c.left);
    EXPECT_EQ(list.host(), c.hostAfter);
    EXPECT_EQ(list.hostaddr(), c.hostaddrAfter);
    EXPECT_EQ(list.port(), c.portAfter);
}

const RemoveCase removeCases[] = {
    {"portPerHost", "a,b,c", nullptr, "1,2,3", "b", "2", 1, 2, "a,c", "", "1,3"},
    {"onePortForAll", "a,b", nullptr, "5433", "a", "5433", 1, 1, "b", "", "5433"},
    {"sameHostOtherPort", "h,h", nullptr, "1,2", "h", "1", 1, 1, "h", "", "2"},
    {"everyEntryOfTheServer", "h,x,h", nullptr, "1,2,1", "h", "1", 2, 1, "x", "", "2"},
    {"defaultPortAsLibpqSaysIt", "a,b", nullptr, nullptr, "a", "5432", 1, 1, "b", "", ""},
    {"defaultPortLeftEmpty", "a,b", nullptr, "", "b", "", 1, 1, "a", "", ""},
    {"addressWhereNoName", nullptr, "10.0.0.1,10.0.0.2", "1", "10.0.0.2", "1", 1, 1, "", "10.0.0.1", "1"},
    {"nameBeforeAddress", "db1,db2", "10.0.0.1,10.0.0.2", nullptr, "db1", "", 1, 1, "db2", "10.0.0.2", ""},
    {"emptyEntryStays", "a,,b", nullptr, "1,2,3", "a", "1", 1, 2, ",b", "", "2,3"},
    {"otherServerRemovesNothing", "a,b", nullptr, "1,2", "a", "2", 0, 2, "a,b", "", "1,2"},
    {"lastServer", "a", nullptr, "1", "a", "1", 1, 0, "", "", "1"},
};

INSTANTIATE_TEST_SUITE_P(Lists, PgHostListRemove, ::testing::ValuesIn(removeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PgHostList, WithoutHostOrAddressIsOneServer)
{
    EXPECT_EQ(engine::PgHostList(nullptr, "", "5433").size(), 1u);
}

} // namespace
