// The one check at the end of a file copy: every byte up to the announced
// size (from where a resume began), the confirmation, and a given hash.
#include <gtest/gtest.h>

#include "engine/CopyCheck.h"

namespace {

using copycheck::EVerdict;

// One row of the table: `what` becomes part of the test's name, `end` is the input and `verdict`
// the expected answer.
struct SCase {
    const char* what;
    copycheck::SCopyEnd end;
    EVerdict verdict;
};

// As the rows show, `end` holds in order: length known, announced size, start offset, bytes
// copied, confirmed, hash differs. ResumedShort fails because 40 + 59 = 99 of 100. With the length
// unknown, 93 of 100 still counts as whole.
const SCase kCases[] = {
    {"WholeAndConfirmed", {true, 100, 0, 100, true, false}, EVerdict::kWhole},
    {"ResumedWholeAndConfirmed", {true, 100, 40, 60, true, false}, EVerdict::kWhole},
    {"ShortButConfirmed", {true, 100, 0, 99, true, false}, EVerdict::kShort},
    {"ResumedShort", {true, 100, 40, 59, true, false}, EVerdict::kShort},
    {"LongerThanAnnounced", {true, 100, 0, 101, true, false}, EVerdict::kLong},
    {"AllBytesButUnconfirmed", {true, 100, 0, 100, false, false}, EVerdict::kUnconfirmed},
    {"TextWithoutAKnownLengthConfirmed", {false, 100, 0, 93, true, false}, EVerdict::kWhole},
    {"TextWithoutAKnownLengthUnconfirmed", {false, 100, 0, 100, false, false}, EVerdict::kUnconfirmed},
    {"HashDiffers", {true, 100, 0, 100, true, true}, EVerdict::kHashDiffers},
    {"EmptyFile", {true, 0, 0, 0, true, false}, EVerdict::kWhole},
};

class CopyCheck : public ::testing::TestWithParam<SCase> {};

TEST_P(CopyCheck, GivesTheVerdict) {
    EXPECT_EQ(copycheck::Verify(GetParam().end), GetParam().verdict);
    EXPECT_EQ(copycheck::IsWhole(GetParam().end), GetParam().verdict == EVerdict::kWhole);
}

// gtest accepts only letters, digits and underscores in these names, each used once, so `what`
// must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, CopyCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCase>& info) { return std::string(info.param.what); });

}  // namespace
