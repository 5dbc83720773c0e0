// The tab strip's rules: shortened titles, button widths, the colour a new
// tab gets, the selection after a close and the wrap of next and previous.
#include <gtest/gtest.h>

#include "browser/TabStripRules.h"

namespace {

using namespace browser::tabrules;

TEST(TabStripRules, TitlesOf22CharactersOrMoreKeepTheirFirst20AndDots) {
    const struct {
        QString title;
        QString shown;
    } cases[] = {
        {"", ""},
        {"abcdefghijklmnopqrstu", "abcdefghijklmnopqrstu"},                 // 21: kept
        {"abcdefghijklmnopqrstuv", "abcdefghijklmnopqrst..."},              // 22
        {"a folder with a very long name indeed", "a folder with a very..."},
    };
    for (const auto& each : cases) EXPECT_EQ(TruncatedTitle(each.title), each.shown) << each.title.toStdString();
}

// Two servers on one host are told apart by their accounts; a title no
// other account shares stays as it is.
TEST(TabStripRules, TabsOfOtherAccountsThatShareATitleShowTheirAccounts) {
    const struct {
        std::vector<SServerTitle> tabs;
        std::vector<QString> shown;
    } cases[] = {
        {{{"127.0.0.1", "u@127.0.0.1:2121"}, {"127.0.0.1", "u@127.0.0.1:2122"}},
         {"u@127.0.0.1:2121", "u@127.0.0.1:2122"}},
        {{{"127.0.0.1", "u@127.0.0.1:2121"}, {"127.0.0.1", "u@127.0.0.1:2121"}}, {"127.0.0.1", "127.0.0.1"}},
        {{{"Home", "u@127.0.0.1:2121"}, {"Work", "u@127.0.0.1:2122"}}, {"Home", "Work"}},
        {{{"127.0.0.1", "davtest@127.0.0.1:41080/dav"}, {"127.0.0.1", "tester@127.0.0.1:2121"}, {"x", "a@x"}},
         {"127.0.0.1:41080/dav", "tester@127.0.0.1:2121", "x"}},
        {{{"127.0.0.1", ""}, {"127.0.0.1", "u@127.0.0.1:22"}}, {"127.0.0.1", "u@127.0.0.1:22"}},
        {{}, {}},
    };
    for (const auto& each : cases) EXPECT_EQ(DistinctServerTitles(each.tabs), each.shown);
    const struct {
        QString user;
        QString address;
        QString account;
    } accounts[] = {
        {"u", "127.0.0.1:2121", "u@127.0.0.1:2121"},
        {"", "ftp.example.org", "ftp.example.org"},
        {"davtest", "http://127.0.0.1:41080/dav/", "davtest@127.0.0.1:41080/dav"},
        {"u", "", ""},
    };
    for (const auto& each : accounts)
        EXPECT_EQ(AccountText(each.user, each.address), each.account) << each.address.toStdString();
}

TEST(TabStripRules, AButtonIsItsTitleRoundedUpToFivePlus51AndAtLeast80) {
    const struct {
        int title;
        int width;
    } cases[] = {{0, 80}, {20, 80}, {25, 80}, {29, 81}, {30, 81}, {40, 91}, {41, 96}, {45, 96}, {200, 251}};
    for (const auto& each : cases) EXPECT_EQ(ButtonWidth(each.title), each.width) << each.title;
}

TEST(TabStripRules, TheFirstLeastUsedColourComesNext) {
    const struct {
        std::array<int, kColourCount> used;
        int next;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {{2, 1, 1, 3, 1, 1, 1, 1, 1, 1}, 1},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},  // all handed out once: round again from the first
        {{3, 3, 3, 3, 3, 3, 3, 3, 3, 2}, 9},
    };
    for (const auto& each : cases) EXPECT_EQ(NextColourIndex(each.used), each.next);
}

TEST(TabStripRules, AFreshStripHandsOutTheTenColoursInOrderThenStartsAgain) {
    std::array<int, kColourCount> used{};
    for (int round = 0; round < 2; ++round)
        for (int index = 0; index < kColourCount; ++index) {
            const int next = NextColourIndex(used);
            EXPECT_EQ(next, index);
            CountColour(used, ColourTable()[next]);
        }
    // A colour from elsewhere counts only where it equals a table colour exactly.
    CountColour(used, {0.5, 0.5, 0.5});
    EXPECT_EQ(used, (std::array<int, kColourCount>{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(ColourTable()[4], (browser::STabColour{1.0, 0.43, 0.0}));
}

TEST(TabStripRules, ClosingHandsTheSelectionToTheRightNeighbourOrTheLeftOneAtTheEnd) {
    const struct {
        int count, selected, closed;
        std::optional<int> after;
    } cases[] = {
        {3, 2, 2, 1},             // the rightmost: its left neighbour
        {3, 0, 0, 0},             // any other: its right neighbour, which takes its index
        {3, 1, 1, 1},
        {3, 2, 0, 1},             // another tab closes: the selection stays on its tab
        {3, 0, 2, 0},
        {2, 1, 1, 0},
        {1, 0, 0, std::nullopt},  // the last tab of a side stays
        {3, 0, 5, std::nullopt},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SelectionAfterClose(each.count, each.selected, each.closed), each.after)
            << each.count << " " << each.selected << " " << each.closed;
}

TEST(TabStripRules, NextAndPreviousWrapAtBothEnds) {
    EXPECT_EQ(NextTab(3, 2, true), 0);
    EXPECT_EQ(NextTab(3, 0, false), 2);
    EXPECT_EQ(NextTab(3, 1, true), 2);
    EXPECT_EQ(NextTab(1, 0, true), 0);
    EXPECT_EQ(NextTab(0, -1, true), -1);
}

TEST(TabStripRules, OnlyAServerTabAtWorkAsksBeforeItCloses) {
    const struct {
        bool remote;
        int command;
        bool asks;
    } cases[] = {
        {false, 0, false}, {false, 5, false},            // local tabs close at once, even while copying
        {true, 0, false},  {true, kKeepAliveCommand, false},  // idle, or only keeping the connection
        {true, 5, true},   {true, 6, true},
    };
    for (const auto& each : cases)
        EXPECT_EQ(CloseAsksFirst(each.remote, each.command), each.asks) << each.remote << " " << each.command;
}

}  // namespace
