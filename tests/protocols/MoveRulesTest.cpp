// The move rule itself: which sources a move removes, given how its copy
// ended and which sources kept an item. The pairs of locations run it
// through their real copies in LocationPairsTest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FtpErrors.h"
#include "engine/MoveRule.h"

namespace {

// ---- The rule itself

struct SRuleCase {
    // Becomes the test's name through the generator below, so it must be unique and made of
    // letters and digits.
    const char* what;
    moverule::SMoveEnd end;
    std::size_t sources;
    std::vector<std::size_t> entered;
    // An index here counts only if it is also in `entered`, since the loop looks for it there.
    std::vector<std::size_t> marked;
    std::vector<std::size_t> removed;
};

// The last three rows keep both sources although nothing was marked: a cancel, an error or an
// unfinished walk is enough to remove none.
const SRuleCase kRuleCases[] = {
    {"AllWhole", {true, false, FtpNoErr}, 3, {0, 1, 2}, {}, {0, 1, 2}},
    {"OneSkipped", {true, false, FtpNoErr}, 3, {0, 1, 2}, {1}, {0, 2}},
    {"OneNeverEntered", {true, false, FtpNoErr}, 3, {0, 2}, {}, {0, 2}},
    {"Cancelled", {true, true, FtpNoErr}, 2, {0, 1}, {}, {}},
    {"Failed", {true, false, FtpFileReadErr}, 2, {0, 1}, {}, {}},
    {"WalkNotEnded", {false, false, FtpNoErr}, 2, {0, 1}, {}, {}},
};

class MoveRuleTable : public ::testing::TestWithParam<SRuleCase> {};

TEST_P(MoveRuleTable, RemovesOnlyWholeSourcesOfAFinishedMove) {
    const SRuleCase& c = GetParam();
    moverule::CSourceMarks marks;
    marks.Reset(c.sources);
    for (const std::size_t source : c.entered) {
        marks.Enter(source);
        // MarkRunning takes no index, so it has to follow the Enter of the source it is meant for.
        // In OneSkipped it comes after Enter(1) and before Enter(2), which leaves {0, 2} to
        // remove.
        for (const std::size_t bad : c.marked)
            if (bad == source) marks.MarkRunning();
    }
    EXPECT_EQ(moverule::SourcesToRemove(c.end, marks), c.removed);
    // Ties both answers together: OneSkipped removes 2 of 3 sources, so this must be false.
    EXPECT_EQ(moverule::RemovesEverySource(c.end, marks), c.removed.size() == c.sources);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveRuleTable, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<SRuleCase>& info) { return std::string(info.param.what); });

TEST(MoveRuleTable, AWholeListMoveGoesOnlyWithNothingSkipped) {
    const moverule::SMoveEnd done{true, false, FtpNoErr};
    EXPECT_TRUE(moverule::RemovesEverySource(done, moverule::WholeListMarks(false)));
    EXPECT_FALSE(moverule::RemovesEverySource(done, moverule::WholeListMarks(true)));
}

}  // namespace
