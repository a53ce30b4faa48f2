/*
 * Checks which statement texts are taken to commit a transaction, judged by their first word once
 * comments and blanks are skipped.
 */
#include "engine/postgres/pgcommandtag.h"

#include <gtest/gtest.h>

namespace {

struct CommitCase {
    const char* name;
    const char* text;
    bool commits;
};

class CommitStatement : public testing::TestWithParam<CommitCase> {};

TEST_P(CommitStatement, IsKnownByItsFirstWord)
{
    EXPECT_EQ(engine::commitsTransaction(GetParam().text), GetParam().commits) << GetParam().text;
}

// Comments may nest, as in PostgreSQL, so the End after the inner comment is found. The whole word
// must match, in upper or lower case: committed does not count.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommitStatement,
    testing::Values(CommitCase{"Commit", "COMMIT", true},
                    CommitCase{"CommitWorkLowerCase", "commit work", true},
                    CommitCase{"EndAfterComments", "-- done\n/* x /* y */ */ End;", true},
                    CommitCase{"CommitAndChain", "COMMIT AND CHAIN", true},
                    CommitCase{"Rollback", "ROLLBACK", false},
                    CommitCase{"LongerWord", "committed", false},
                    CommitCase{"EndInAnotherStatement", "SELECT 'end'", false},
                    CommitCase{"Empty", "", false}),
    [](const auto& info) { return info.param.name; });

} // namespace
