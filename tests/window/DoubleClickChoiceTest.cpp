// What a double click does, by pane, entry, Alt and "RemFileAction".
#include <gtest/gtest.h>

#include "window/DoubleClickChoice.h"

namespace {

using window::EDoubleClick;
using window::SDoubleClickFacts;

// Checks window::DoubleClickAction, which turns one SDoubleClickFacts value into the action a
// double click takes. Each test gets its facts from Facts, sets the few flags that helper does not
// cover, and compares the result with the expected EDoubleClick value. The attribute bits are
// written out here and combine with |, as for a folder that is also a link. The tests create no
// window or file and share no changing state, so their order does not matter.
constexpr int kRemote = 1;
constexpr int kLocal = 2;
constexpr std::uint32_t kFile = 0;
constexpr std::uint32_t kFolder = 0x04;
constexpr std::uint32_t kLink = 0x20;
constexpr std::uint32_t kMember = 0x800;
constexpr std::uint32_t kServer = 0x2000;

// The default action 2 downloads a remote file without Alt and edits it with Alt. Flags such as
// upRow, locked and replaying keep the struct's own defaults until a test sets them.
SDoubleClickFacts Facts(int pane, std::uint32_t attributes, bool alt = false, int action = 2) {
    SDoubleClickFacts facts;
    facts.paneType = pane;
    facts.attributes = attributes;
    facts.alt = alt;
    facts.remoteFileAction = action;
    return facts;
}

TEST(DoubleClickChoice, ARemoteFileFollowsThePreferenceAndAlt) {
    struct Case {
        int preference;
        bool alt;
        EDoubleClick action;
    } const cases[] = {
        {1, true, EDoubleClick::kDownload}, {1, false, EDoubleClick::kOpen},
        {2, true, EDoubleClick::kEdit},     {2, false, EDoubleClick::kDownload},
        {4, true, EDoubleClick::kDownload}, {4, false, EDoubleClick::kEdit},
        {0, true, EDoubleClick::kDownload}, {3, false, EDoubleClick::kDownload},
    };
    // Preference 1 opens a file and 4 edits it, and Alt turns both into a download. Values 0 and 3
    // fall back to a download.
    for (const Case& c : cases)
        EXPECT_EQ(window::DoubleClickAction(Facts(kRemote, kFile, c.alt, c.preference)), c.action)
            << "RemFileAction " << c.preference << (c.alt ? " with Alt" : "");
}

TEST(DoubleClickChoice, RemoteFoldersLinksAndServers) {
    EXPECT_EQ(window::DoubleClickAction(Facts(kRemote, kFolder)), EDoubleClick::kGoDown);
    // Alt on a folder downloads it instead of entering it.
    EXPECT_EQ(window::DoubleClickAction(Facts(kRemote, kFolder, true)), EDoubleClick::kDownload);
    // Unlike a folder, a server is entered even with Alt.
    EXPECT_EQ(window::DoubleClickAction(Facts(kRemote, kServer, true)), EDoubleClick::kGoDown);
    // The folder bit wins over the link bit, so this link needs no trial.
    EXPECT_EQ(window::DoubleClickAction(Facts(kRemote, kFolder | kLink)), EDoubleClick::kGoDown);
    // A link to something unknown is tried as a folder, never downloaded as a file.
    EXPECT_EQ(window::DoubleClickAction(Facts(kRemote, kLink)), EDoubleClick::kChangeToLink);
    EXPECT_EQ(window::DoubleClickAction(Facts(kRemote, kLink, true)), EDoubleClick::kChangeToLink);
    SDoubleClickFacts up = Facts(kRemote, kFolder);
    // The same folder facts would give kGoDown; upRow takes precedence over the attributes.
    up.upRow = true;
    EXPECT_EQ(window::DoubleClickAction(up), EDoubleClick::kGoUp);
    SDoubleClickFacts busy = Facts(kRemote, kFolder);
    busy.locked = true;
    EXPECT_EQ(window::DoubleClickAction(busy), EDoubleClick::kNothing);
}

TEST(DoubleClickChoice, AReplayedFolderChangeNeverOpensOrDownloadsAFile) {
    SDoubleClickFacts remote = Facts(kRemote, kFile);
    remote.replaying = true;
    EXPECT_EQ(window::DoubleClickAction(remote), EDoubleClick::kNothing);
    SDoubleClickFacts local = Facts(kLocal, kFile);
    local.replaying = true;
    EXPECT_EQ(window::DoubleClickAction(local), EDoubleClick::kNothing);
    SDoubleClickFacts folder = Facts(kLocal, kFolder);
    folder.replaying = true;
    // Replaying blocks files only; a folder must still be entered or the replay could not change
    // folder.
    EXPECT_EQ(window::DoubleClickAction(folder), EDoubleClick::kGoDown);
}

TEST(DoubleClickChoice, LocalEntries) {
    EXPECT_EQ(window::DoubleClickAction(Facts(kLocal, kFolder)), EDoubleClick::kGoDown);
    // A local link is entered directly, where a remote one gives kChangeToLink.
    EXPECT_EQ(window::DoubleClickAction(Facts(kLocal, kLink)), EDoubleClick::kGoDown);
    EXPECT_EQ(window::DoubleClickAction(Facts(kLocal, kFolder | kMember)), EDoubleClick::kEnterArchive);
    // Alt opens a folder with its application.
    EXPECT_EQ(window::DoubleClickAction(Facts(kLocal, kFolder, true)), EDoubleClick::kOpenBySystem);
    EXPECT_EQ(window::DoubleClickAction(Facts(kLocal, kFile)), EDoubleClick::kOpenBySystem);
    SDoubleClickFacts archive = Facts(kLocal, kFile);
    archive.archiveFile = true;
    EXPECT_EQ(window::DoubleClickAction(archive), EDoubleClick::kEnterArchive);
    archive.alt = true;
    EXPECT_EQ(window::DoubleClickAction(archive), EDoubleClick::kOpenBySystem);
    // Alt is cleared again so that showsArchive alone accounts for the next result.
    archive.alt = false;
    archive.showsArchive = true;
    EXPECT_EQ(window::DoubleClickAction(archive), EDoubleClick::kOpenBySystem);
    // A pane type that is neither remote nor local does nothing, even for a folder.
    EXPECT_EQ(window::DoubleClickAction(Facts(0, kFolder)), EDoubleClick::kNothing);
}

}  // namespace
