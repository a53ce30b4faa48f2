#include "engine/postgres/pgcopy.h"

#include <gtest/gtest.h>

namespace {

struct CopyCase {
    const char* name;
    const char* text;
    bool isCopy;
};

class CopyStatement : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyStatement, IsKnownByItsFirstWord)
{
    EXPECT_EQ(engine::isCopyStatement(GetParam().text), GetParam().isCopy) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CopyStatement,
    testing::Values(CopyCase{"Plain", "COPY t TO STDOUT", true},
                    CopyCase{"LowerCaseAfterBlanks", " \r\n\tcopy t from stdin", true},
                    CopyCase{"AfterLineComments", "-- select\n-- more\nCopy (SELECT 1) TO STDOUT", true},
                    CopyCase{"AfterNestedBlockComment", "/* a /* b */ c */COPY t TO STDOUT", true},
                    CopyCase{"WordAlone", "copy", true},
                    CopyCase{"ParenthesisAfterTheWord", "COPY(SELECT 1) TO STDOUT", true},
                    CopyCase{"LongerWord", "copyright", false},
                    CopyCase{"WordWithADigit", "copy2 t", false},
                    CopyCase{"LaterInTheText", "SELECT 'COPY t TO STDOUT'", false},
                    CopyCase{"InsideAComment", "/* COPY */ SELECT 1", false},
                    CopyCase{"UnclosedComment", "/* COPY t TO STDOUT", false},
                    CopyCase{"Empty", "", false}),
    [](const testing::TestParamInfo<CopyCase>& info) { return info.param.name; });

} // namespace
