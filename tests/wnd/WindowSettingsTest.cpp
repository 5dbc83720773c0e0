// Per-window settings under numbered keys, where a window's tabs come from,
// the split's restore rules, the minimum sizes and the title.
#include "app/wnd/WindowSettings.h"

#include <gtest/gtest.h>

#include "seams/FakeSettings.h"
#include "core/ServerInfo.h"

namespace {

using namespace wndsettings;

// The window's number is part of each key, in the middle of the lock and key flags:
// ZVEKWindow3Lock.
TEST(WindowSettings, WindowThreeWritesAndReadsItsNumberedKeys) {
    seams::FakeSettings store;
    SavedWindow saved;
    saved.drawers = {true, 240, true, 180, true, 150};
    saved.frame = QStringLiteral("10 20 1100 680");
    saved.locked = true;
    saved.key = true;
    WriteWindow(store, 3, saved);

    for (const char* key : {"PVDrawer3", "PVDrawerWidth3", "ABDrawer3", "ABDrawerWidth3", "MTMDrawer3",
                            "MTMDrawerHeight3", "ZVEKWindow3", "ZVEKWindow3Lock", "ZVEKWindow3Key"})
        EXPECT_TRUE(store.values.count(key)) << key;
    // The exact count shows that nothing is written beyond the nine keys named above.
    EXPECT_EQ(store.values.size(), 9u);
    EXPECT_EQ(ReadDrawers(store, 3), saved.drawers);
    EXPECT_EQ(ReadFrame(store, 3), saved.frame);
    EXPECT_TRUE(store.boolValue("ZVEKWindow3Lock", false));
    EXPECT_TRUE(store.boolValue("ZVEKWindow3Key", false));
    // Another window reads nothing of it.
    EXPECT_EQ(ReadDrawers(store, 4), DrawerState{});
}

// A restored window has its own numbered list, an untitled one takes that of the last closed
// window, and a new one asked for by the user gets no key, so there is nothing to restore.
TEST(WindowSettings, TabsComeFromTheNumberOrTheLastClosedWindow) {
    EXPECT_EQ(TabListKey(EOpening::kRestored, 3), std::optional<std::string>("TabL3"));
    EXPECT_EQ(TabListKey(EOpening::kUntitled, 3), std::optional<std::string>("LastWindowTemp"));
    EXPECT_EQ(TabListKey(EOpening::kUserNew, 3), std::nullopt);
}

// Negative values stand for a collapsed side: -1 the left, -2 the right. Otherwise the value is
// the left width, which comes back 3 larger (300 gives 303), while 0 sets no width at all.
TEST(WindowSettings, SplitRestoresByItsStoredValue) {
    struct Case {
        int stored;
        SplitRestore::ECollapse collapse;
        std::optional<int> leftWidth;
    };
    const Case cases[] = {
        {-1, SplitRestore::kLeft, 0},
        {-2, SplitRestore::kRight, std::nullopt},
        {0, SplitRestore::kNone, std::nullopt},
        {300, SplitRestore::kNone, 303},
    };
    for (const Case& c : cases) {
        const SplitRestore restore = RestoreSplit(c.stored);
        EXPECT_EQ(restore.collapse, c.collapse) << c.stored;
        EXPECT_EQ(restore.leftWidth, c.leftWidth) << c.stored;
    }
    // A collapsed side wins over the width passed with it. An open split is stored as it is: the 3
    // is added on restoring, not here.
    EXPECT_EQ(SplitToStore(true, false, 500), -1);
    EXPECT_EQ(SplitToStore(false, true, 500), -2);
    EXPECT_EQ(SplitToStore(false, false, 500), 500);
}

// One remote pane gives its protocol and name, two give both names without protocols, and none
// gives the application's name with the window's number. A local pane adds nothing to the title.
TEST(WindowSettings, TitleFollowsThePanes) {
    const TitlePane sftp{true, QStringLiteral("Home"), kProtocolSFTP, QString()};
    const TitlePane ftps{true, QStringLiteral("Work"), kProtocolFTPS, QString()};
    const TitlePane local{false, QString(), 0, QString()};
    EXPECT_EQ(WindowTitle(sftp, std::nullopt, "Ostrel", 2), "SFTP: Home");
    EXPECT_EQ(WindowTitle(ftps, local, "Ostrel", 2), "FTPS: Work");
    EXPECT_EQ(WindowTitle(sftp, ftps, "Ostrel", 2), "Home | Work");
    EXPECT_EQ(WindowTitle(local, std::nullopt, "Ostrel", 2), "Ostrel (2)");
    // A remote pane whose record has no name counts as none.
    EXPECT_EQ(WindowTitle(TitlePane{true, QString(), 0, QString()}, std::nullopt, "Ostrel", 7), "Ostrel (7)");
}

// Two servers of one name: the title tells them apart by their accounts.
TEST(WindowSettings, TitleOfTwoServersOfOneNameShowsTheirAccounts) {
    // The accounts differ only in the port, which is enough to tell the two panes apart.
    const TitlePane first{true, QStringLiteral("127.0.0.1"), kProtocolFTP, QStringLiteral("u@127.0.0.1:2121")};
    const TitlePane second{true, QStringLiteral("127.0.0.1"), kProtocolFTP, QStringLiteral("u@127.0.0.1:2122")};
    EXPECT_EQ(WindowTitle(first, second, "Ostrel", 1), "u@127.0.0.1:2121 | u@127.0.0.1:2122");
    // The same server on both sides: the accounts are equal too and would tell nothing, so the
    // names stay.
    EXPECT_EQ(WindowTitle(first, first, "Ostrel", 1), "127.0.0.1 | 127.0.0.1");
    const TitlePane named{true, QStringLiteral("Home"), kProtocolFTP, QStringLiteral("u@127.0.0.1:2122")};
    // Different names are enough by themselves, and the accounts stay out of the title.
    EXPECT_EQ(WindowTitle(first, named, "Ostrel", 1), "127.0.0.1 | Home");
}

// Both WebDAV kinds share one label, and a protocol number without a label, such as 99, is shown
// as FTP.
TEST(WindowSettings, TitleNamesThePaneProtocol) {
    struct Case {
        int protocol;
        const char* title;
    };
    const Case cases[] = {
        {kProtocolFTP, "FTP: my s3rver"},        {kProtocolSFTP, "SFTP: my s3rver"},
        {kProtocolFTPS, "FTPS: my s3rver"},      {kProtocolWebDAV, "WebDAV: my s3rver"},
        {kProtocolWebDAVStorage, "WebDAV: my s3rver"}, {kProtocolS3, "S3: my s3rver"},
        {kProtocolYouTube, "YouTube: my s3rver"}, {99, "FTP: my s3rver"},
    };
    for (const Case& c : cases) {
        const TitlePane pane{true, QStringLiteral("my s3rver"), c.protocol, QString()};
        // The remote pane is passed as the second here: it names the window just as the first
        // would.
        EXPECT_EQ(WindowTitle(std::nullopt, pane, "Ostrel", 1), c.title) << c.protocol;
    }
}

}  // namespace
