// The synchronisation sheet's choices: what the engine is asked to do for
// them, how the preferences keep them, and the comparison's counts.
#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "tests/app/TempHome.h"
#include "window/SynchroChoices.h"

namespace {

using seams::SynchroChoices;
// Short names keep the expected columns of the table below readable: L leaves an item, A acts on
// it, O only lists it.
constexpr std::uint16_t L = SSynchroOptions::kLeave;
constexpr std::uint16_t A = SSynchroOptions::kAct;
constexpr std::uint16_t O = SSynchroOptions::kListOnly;

// Each row of choices belongs to one direction, in the order upload, download, both ways. Its
// columns are local only, local newer, remote only, remote newer, so the upload row 1, 1, 0, 0
// comes out as A, A, L, L. The size and sub-folder flags keep the struct's own defaults.
SynchroChoices Defaults(int direction, bool removeLone) {
    SynchroChoices choices;
    choices.choices = {{{1, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 1}}};
    choices.direction = direction;
    choices.removeLone = removeLone;
    return choices;
}

TEST(SynchroChoices, EachDirectionAsksTheEngineForItsOwnFourChoices) {
    struct SCase {
        const char* name;
        SynchroChoices choices;
        SSynchroOptions::EDirection direction;
        std::uint16_t localOnly, localNewer, remoteOnly, remoteNewer;
        bool deleteLone;
    };
    // Value 2 in the upload row's second column must come out as O for localNewer, with the other
    // three columns unchanged.
    SynchroChoices listed = Defaults(SynchroChoices::kUpload, false);
    listed.choices[0][1] = 2;
    listed.choices[1][1] = 0;  // another direction's choice changes nothing here
    // Direction 7 must read as download. The values 5 and -1 must both read as A, although the
    // download row normally holds 0 in those two columns.
    SynchroChoices outOfRange = Defaults(7, false);
    outOfRange.choices[1] = {5, -1, 1, 1};
    const SCase cases[] = {
        {"upload", Defaults(SynchroChoices::kUpload, false), SSynchroOptions::EDirection::kUpload, A, A, L, L, false},
        {"download", Defaults(SynchroChoices::kDownload, false), SSynchroOptions::EDirection::kDownload, L, L, A, A,
         false},
        {"both ways", Defaults(SynchroChoices::kBoth, false), SSynchroOptions::EDirection::kBoth, A, A, A, A, false},
        // Removal acts on what the side copied to holds alone, whatever its own choice says.
        {"upload removing", Defaults(SynchroChoices::kUpload, true), SSynchroOptions::EDirection::kUpload, A, A, A, L,
         true},
        {"download removing", Defaults(SynchroChoices::kDownload, true), SSynchroOptions::EDirection::kDownload, A, L,
         A, A, true},
        // Both ways nothing is alone to remove.
        {"both ways removing", Defaults(SynchroChoices::kBoth, true), SSynchroOptions::EDirection::kBoth, A, A, A, A,
         false},
        {"upload listing newer files", listed, SSynchroOptions::EDirection::kUpload, A, O, L, L, false},
        // A direction or value outside the known ones reads as its default.
        {"unknown direction and values", outOfRange, SSynchroOptions::EDirection::kDownload, A, A, A, A, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removal overrides one column. For an upload remoteOnly turns from L to A and
        // deleteLoneItems is set; for a download the same happens to localOnly. Both ways the flag
        // is dropped, because there a lone item on either side is copied.
        const SSynchroOptions options = window::SynchroOptionsFor(c.choices);
        EXPECT_EQ(options.direction, c.direction);
        EXPECT_EQ(options.localOnly, c.localOnly);
        EXPECT_EQ(options.localNewer, c.localNewer);
        EXPECT_EQ(options.remoteOnly, c.remoteOnly);
        EXPECT_EQ(options.remoteNewer, c.remoteNewer);
        EXPECT_EQ(options.deleteLoneItems, c.deleteLone);
    }
}

TEST(SynchroChoices, SizesAndSubfoldersReachTheEngine) {
    for (const bool on : {false, true}) {
        SynchroChoices choices = Defaults(SynchroChoices::kDownload, false);
        choices.sizeOnly = on;
        // The two flags are set opposite to each other, so an exchange of one for the other fails
        // in both rounds.
        choices.subfolders = !on;
        const SSynchroOptions options = window::SynchroOptionsFor(choices);
        EXPECT_EQ(options.sizeOnly, on);
        EXPECT_EQ(options.subfolders, !on);
    }
}

TEST(SynchroChoices, TheStoredChoicesComeBackAtTheNextStart) {
    testsupport::TempHome home;
    // Every row and every flag differs from what a first start offers, so a value that was not
    // stored cannot pass by falling back to its default.
    SynchroChoices chosen;
    chosen.choices = {{{2, 1, 0, 1}, {0, 2, 1, 0}, {1, 0, 2, 1}}};
    chosen.direction = SynchroChoices::kBoth;
    chosen.removeLone = true;
    chosen.sizeOnly = false;
    chosen.subfolders = false;
    {
        // The inner block ends the first store and its preferences before the second pair opens
        // the same file. The values read below therefore come from the file and not from memory.
        plat::UserDefaults store(home.defaultsFile());
        NPrefs prefs(store);
        const SynchroChoices first = window::SynchroChoicesOf(prefs);
        // What a first start offers: download, each direction's own defaults, sizes alone, sub-folders.
        EXPECT_EQ(first.direction, SynchroChoices::kDownload);
        EXPECT_EQ(first.choices, Defaults(SynchroChoices::kDownload, false).choices);
        EXPECT_FALSE(first.removeLone);
        EXPECT_TRUE(first.sizeOnly);
        EXPECT_TRUE(first.subfolders);
        // The order matters: the choices go into the preferences, Save hands these on, and
        // Synchronize brings the store and its file into line. A failure in the last two ends the
        // test, since reading back would prove nothing.
        window::StoreSynchroChoices(chosen, prefs);
        ASSERT_TRUE(prefs.Save());
        std::string why;
        ASSERT_TRUE(store.Synchronize(&why)) << why;
    }
    plat::UserDefaults store(home.defaultsFile());
    NPrefs prefs(store);
    const SynchroChoices again = window::SynchroChoicesOf(prefs);
    EXPECT_EQ(again.choices, chosen.choices);
    EXPECT_EQ(again.direction, chosen.direction);
    EXPECT_EQ(again.removeLone, chosen.removeLone);
    EXPECT_EQ(again.sizeOnly, chosen.sizeOnly);
    EXPECT_EQ(again.subfolders, chosen.subfolders);
    std::int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    // This getter must give the both-ways row, the third one stored: 1, 0, 2, 1.
    prefs.SynchroCombosM(&c1, &c2, &c3, &c4);
    EXPECT_EQ(std::vector<int>({c1, c2, c3, c4}), std::vector<int>({1, 0, 2, 1}));
}

// The text needs five numbers, and the plan takes the last three. From "1234 2 2 3 1" come 2
// downloads, 3 uploads and 1 deletion; the leading 1234 and 2 do not enter it.
TEST(SynchroChoices, ThePlanIsReadFromTheComparisonsCounts) {
    struct SCase {
        const char* text;
        bool read;
        unsigned downloads, uploads, deletions;
    };
    const SCase cases[] = {
        {"1234 2 2 3 1", true, 2, 3, 1},
        {"0 0 0 0 0", true, 0, 0, 0},
        // Only what is fetched: no plan.
        {"1234 2", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"a b c d e", false, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<window::SSynchroPlan> plan = window::SynchroPlanOf(c.text);
        ASSERT_EQ(plan.has_value(), c.read);
        // Reached without a plan only when none was expected, as the line above has already
        // compared the two.
        if (!plan) continue;
        EXPECT_EQ(plan->downloads, c.downloads);
        EXPECT_EQ(plan->uploads, c.uploads);
        EXPECT_EQ(plan->deletions, c.deletions);
        // A plan counts as empty only when all three counts are 0; five zeros are still a plan,
        // not a failed reading.
        EXPECT_EQ(plan->Empty(), c.downloads + c.uploads + c.deletions == 0);
    }
}

}  // namespace
