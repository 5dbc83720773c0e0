// What the Find window keeps under "FindWindow": local and remote keys side
// by side, ten recent entries at most, the first line of a typed pattern.
#include <gtest/gtest.h>

#include "tools/FindInputs.h"

namespace {

// Sends the Find window's inputs through a stored value and back: Write merges one side into the
// value it is given, and Read takes one side out again, with a flag that picks local (false) or
// remote (true) keys. To keep both sides, the second Write must start from the result of the
// first.
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back("item" + std::to_string(i));
    return items;
}

}  // namespace

TEST(FindInputs, NothingStoredGivesTheDefaults) {
    const SFindInputs inputs = SFindInputs::Read(plat::Value(), false);
    EXPECT_TRUE(inputs.searchFor.empty());
    EXPECT_EQ(inputs.name, "");
    EXPECT_FALSE(inputs.findInside);
    EXPECT_FALSE(inputs.matchCase);
    EXPECT_FALSE(inputs.wholeWords);
    // Searching subfolders is the one switch that is on when nothing was stored.
    EXPECT_TRUE(inputs.subFolders);
}

TEST(FindInputs, LocalAndRemoteKeepTheirOwnKeysAndTenEntries) {
    SFindInputs local;
    // Two more than are kept: item0 to item9 come back, item10 and item11 are dropped.
    local.searchFor = Numbered(12);
    local.searchIn = {"/tmp"};
    local.name = "*.txt\nsecond line";
    local.findInside = true;
    local.subFolders = false;
    const plat::Value stored = local.Write(plat::Value(), false);
    SFindInputs remote;
    remote.searchFor = {"*.log"};
    remote.matchCase = true;
    const plat::Value both = remote.Write(stored, true);

    const plat::Dictionary& dictionary = *both.AsDictionary();
    // The remote keys are the local ones with an R at the end.
    EXPECT_TRUE(dictionary.count("SearchFor") && dictionary.count("SearchForR"));
    EXPECT_TRUE(dictionary.count("SubFolder") && dictionary.count("SubFolderR"));
    const SFindInputs readLocal = SFindInputs::Read(both, false);
    EXPECT_EQ(readLocal.searchFor, Numbered(10));
    EXPECT_EQ(readLocal.searchIn, std::vector<std::string>{"/tmp"});
    EXPECT_EQ(readLocal.name, "*.txt");
    EXPECT_TRUE(readLocal.findInside);
    EXPECT_FALSE(readLocal.subFolders);
    const SFindInputs readRemote = SFindInputs::Read(both, true);
    EXPECT_EQ(readRemote.searchFor, std::vector<std::string>{"*.log"});
    EXPECT_TRUE(readRemote.matchCase);
    // Never set for the remote side, so it reads as on although the local side stored off.
    EXPECT_TRUE(readRemote.subFolders);
}

TEST(FindInputs, TypedTexts) {
    struct Case {
        const char* text;
        const char* line;
    };
    // A text that begins with its line break has no first line to give and stays as it is.
    const Case cases[] = {{"", ""}, {"a", "a"}, {"\n", "\n"}, {"ab\r\ncd", "ab"}, {"*.txt\n", "*.txt"}, {"x y", "x y"}};
    for (const Case& c : cases) EXPECT_EQ(findinputs::FirstLine(c.text), c.line) << c.text;
    std::vector<std::string> recent{"b", "c"};
    findinputs::AddTyped(recent, "a");
    findinputs::AddTyped(recent, "c");
    findinputs::AddTyped(recent, "");
    // A new text goes to the front, a known one keeps its place, and an empty one is ignored.
    EXPECT_EQ(recent, (std::vector<std::string>{"a", "b", "c"}));
}
