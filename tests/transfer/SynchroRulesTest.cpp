// The rules of a synchronisation without a walk: the merge of reasons, the
// choices of each direction, what is recorded and what the plan does.
#include <gtest/gtest.h>

#include <string>

#include "transfer/SynchroDatabase.h"
#include "transfer/SynchroRules.h"

namespace {

using namespace synchro;
using EDirection = SSynchroOptions::EDirection;

struct SMergeCase {
    int a;
    int b;
    int merged;
};

// Merging goes pair by pair, so a result can be merged again: 1 with 2 gives 2, and that with 3
// gives 6. The table's rows give the same result in either order, but with 4 the order counts: 4
// with 2 stays 4, while 2 with 4 stays 2.
TEST(SynchroRules, MergeStatesFollowsItsTableAndItsFirstRules) {
    const SMergeCase cases[] = {
        // The table.
        {3, 2, 6}, {3, 1, 6}, {3, 5, 3}, {2, 3, 6}, {2, 1, 2}, {2, 5, 6},
        {1, 3, 6}, {1, 2, 2}, {1, 5, 6}, {5, 3, 3}, {5, 2, 6}, {5, 1, 6},
        // Equal reasons, the mixed reason that absorbs all, none beside one.
        {2, 2, 2}, {4, 4, 4}, {6, 1, 6}, {0, 6, 6}, {1, 0, 1}, {0, 5, 5},
        // Sizes that differ merge with no table row: the first one stays.
        {4, 2, 4}, {2, 4, 2}, {4, 5, 4}, {3, 4, 3},
    };
    for (const SMergeCase& c : cases) EXPECT_EQ(MergeStates(c.a, c.b), c.merged) << c.a << " with " << c.b;
}

TEST(SynchroRules, EachDirectionActsOnWhatItsSourceHoldsAloneOrNewer) {
    // The first two fields are what For is given, the others what it must set. removeLone and
    // deletes are kept apart because asking for removal does not grant it in both directions.
    struct SCase {
        EDirection direction;
        bool removeLone;
        std::uint16_t localOnly, localNewer, remoteOnly, remoteNewer;
        bool deletes;
    };
    // Asking for removal also switches on the lone items of the side that is written to: a
    // download goes from localOnly 0 to 1, since those items are now acted on, while localNewer
    // stays 0.
    const SCase cases[] = {
        {EDirection::kDownload, false, 0, 0, 1, 1, false},
        {EDirection::kUpload, false, 1, 1, 0, 0, false},
        {EDirection::kBoth, false, 1, 1, 1, 1, false},
        {EDirection::kDownload, true, 1, 0, 1, 1, true},
        {EDirection::kUpload, true, 1, 1, 1, 0, true},
        // Both ways nothing is alone for long: there is nothing to remove.
        {EDirection::kBoth, true, 1, 1, 1, 1, false},
    };
    for (const SCase& c : cases) {
        const SSynchroOptions options = SSynchroOptions::For(c.direction, c.removeLone);
        // Doubling the direction leaves room for the flag, so each combination shows its own
        // number when a check fails.
        SCOPED_TRACE(static_cast<int>(c.direction) * 2 + c.removeLone);
        EXPECT_EQ(options.localOnly, c.localOnly);
        EXPECT_EQ(options.localNewer, c.localNewer);
        EXPECT_EQ(options.remoteOnly, c.remoteOnly);
        EXPECT_EQ(options.remoteNewer, c.remoteNewer);
        EXPECT_EQ(options.deleteLoneItems, c.deletes);
    }
}

TEST(SynchroRules, ThePlanTakesTheStepOfTheReasonAndTheDirection) {
    const SSynchroOptions down = SSynchroOptions::For(EDirection::kDownload, false);
    const SSynchroOptions downDelete = SSynchroOptions::For(EDirection::kDownload, true);
    const SSynchroOptions up = SSynchroOptions::For(EDirection::kUpload, false);
    const SSynchroOptions upDelete = SSynchroOptions::For(EDirection::kUpload, true);
    const SSynchroOptions both = SSynchroOptions::For(EDirection::kBoth, false);
    struct SCase {
        // Points at one of the option sets above, which live until the test ends, so the rows can
        // share them.
        const SSynchroOptions* options;
        int reason;
        bool folder;
        // 0 stands for no step at all.
        int action;
    };
    // A reason is told from the remote side, so kRemoteOlder means the local file is the newer one
    // and is what an upload sends. Differing sizes do not say which side is newer: the direction
    // decides, and both ways the remote file wins. Deleting has one action for files and folders,
    // while creating has separate ones.
    const SCase cases[] = {
        {&down, kRemoteOnly, false, SynchroDatabase::kDownload},
        {&down, kRemoteOnly, true, SynchroDatabase::kMakeLocalFolder},
        {&down, kRemoteNewer, false, SynchroDatabase::kDownload},
        {&down, kSizeDiffers, false, SynchroDatabase::kDownload},
        {&down, kRemoteOlder, false, 0},
        {&down, kLocalOnly, false, 0},
        {&downDelete, kLocalOnly, false, SynchroDatabase::kDeleteLocal},
        {&downDelete, kLocalOnly, true, SynchroDatabase::kDeleteLocal},
        {&up, kRemoteOlder, false, SynchroDatabase::kUploadFile},
        {&up, kSizeDiffers, false, SynchroDatabase::kUploadFile},
        {&up, kLocalOnly, false, SynchroDatabase::kUploadFile},
        {&up, kLocalOnly, true, SynchroDatabase::kUploadFolder},
        {&up, kRemoteNewer, false, 0},
        {&up, kRemoteOnly, false, 0},
        {&upDelete, kRemoteOnly, false, SynchroDatabase::kDeleteRemote},
        {&upDelete, kRemoteOnly, true, SynchroDatabase::kDeleteRemote},
        {&both, kRemoteNewer, false, SynchroDatabase::kDownload},
        {&both, kRemoteOlder, false, SynchroDatabase::kUploadFile},
        {&both, kSizeDiffers, false, SynchroDatabase::kDownload},
        {&both, kLocalOnly, true, SynchroDatabase::kUploadFolder},
        {&both, kRemoteOnly, true, SynchroDatabase::kMakeLocalFolder},
        {&both, kSame, false, 0},
        {&both, kMixed, true, 0},
    };
    // The loop variable is a reference into the array, so its address less the array's start is
    // the row's index, counted from 0.
    for (const SCase& c : cases)
        EXPECT_EQ(ActionFor(c.reason, c.folder, *c.options), c.action)
            << "reason " << c.reason << (c.folder ? " folder" : " file") << " #" << (&c - cases);
}

TEST(SynchroRules, OptionValuesDecideWhatIsRecordedAndWhatMarksTheFolder) {
    SSynchroOptions options;
    options.localOnly = SSynchroOptions::kLeave;
    // localNewer governs kRemoteOlder, the same state seen from the other side.
    options.localNewer = SSynchroOptions::kListOnly;
    options.remoteOnly = SSynchroOptions::kAct;
    options.remoteNewer = SSynchroOptions::kLeave;
    // Only kLeave keeps an item out of the record; kListOnly and kAct both let it in.
    EXPECT_FALSE(IsRecorded(kLocalOnly, options));
    EXPECT_TRUE(IsRecorded(kRemoteOlder, options));
    EXPECT_TRUE(IsRecorded(kRemoteOnly, options));
    EXPECT_FALSE(IsRecorded(kRemoteNewer, options));
    // Sizes that differ matter to whichever side is copied from; they are stored as newer.
    EXPECT_TRUE(IsRecorded(kSizeDiffers, options));
    // The stored reason is kRemoteNewer even though remoteNewer is kLeave here, so whether to
    // record has to be asked with the original reason, before it is converted.
    EXPECT_EQ(StoredReason(kSizeDiffers), kRemoteNewer);
    // Listed only: recorded without marking the folder, and never acted on.
    EXPECT_EQ(ReasonForFolder(kRemoteOlder, options), kSame);
    // With kAct the reason passes through unchanged and so reaches the folder.
    EXPECT_EQ(ReasonForFolder(kRemoteOnly, options), kRemoteOnly);
    // Both ways, kRemoteOlder would normally upload the file, as the plan's table above shows. The
    // 0 below therefore comes from kListOnly and not from the direction.
    options.direction = EDirection::kBoth;
    EXPECT_EQ(ActionFor(kRemoteOlder, false, options), 0);
}

TEST(SynchroRules, OnlyNamesThatStayOneLocalComponentPairUp) {
    // A name fails when it is empty, a dot entry, holds a slash or a control character, or is 256
    // bytes long. "..hidden" passes, as only the exact names "." and ".." are special. The
    // explicit length 3 keeps the zero byte inside the string, and the split literal stops the "e"
    // from being read as another hex digit.
    const struct {
        std::string name;
        bool pairs;
    } cases[] = {
        {"plain.txt", true}, {"with blanks .txt", true}, {"gr\xC3\xBC\xC3\x9F" "e", true}, {"..hidden", true},
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"/", false},
        {std::string("a\0b", 3), false}, {"bell\x07", false}, {std::string(256, 'x'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPairableName(c.name), c.pairs) << c.name;
}

TEST(SynchroRules, ACopyIsMadeUnderAHiddenPartNameUnlessThatGrowsTooLong) {
    EXPECT_EQ(PartName("report.pdf"), ".ostrel-part.report.pdf");
    EXPECT_TRUE(IsPartName(PartName("a")));
    EXPECT_FALSE(IsPartName("report.pdf"));
    // The limit of 255 counts the prefix too. The prefix has 13 characters, so a name of 242 just
    // fits, and one of 243 would make 256 and gets an empty result, which a caller must check for
    // before using it as a file name.
    EXPECT_EQ(PartName(std::string(255 - kPartPrefix.size(), 'x')).size(), 255u);
    EXPECT_TRUE(PartName(std::string(256 - kPartPrefix.size(), 'x')).empty());
}

}  // namespace
