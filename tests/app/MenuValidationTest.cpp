// The document window's menu rules, one row per rule and edge, over fake
// pane facts.
#include "app/MenuValidation.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kRemote = 1;
constexpr int kLocal = 2;

PaneFacts Local() {
    PaneFacts facts;
    facts.type = kLocal;
    return facts;
}

PaneFacts Remote(int protocol = 0) {
    PaneFacts facts;
    facts.type = kRemote;
    facts.protocol = protocol;
    return facts;
}

template <typename F>
PaneFacts With(PaneFacts facts, F change) {
    change(facts);
    return facts;
}

SelectedEntry Entry(const char* name, std::uint32_t attributes = 0) { return {name, attributes, true}; }

struct Row {
    const char* name;
    MenuItemRef item;
    PaneFacts pane;
    bool enabled;
    const char* titleKey = nullptr;
    const char* icon = nullptr;
};

TEST(MenuValidation, EachRuleDecidesItsItem) {
    using A = EMenuAction;
    const Row rows[] = {
        {"disconnect on a remote pane", {A::DisconnectFtp}, Remote(), true},
        {"disconnect on a local pane", {A::DisconnectFtp}, Local(), false},
        {"new folder in an archive", {A::NewFolder},
         With(Local(), [](auto& f) { f.zipListing = true; f.newFolderApplies = true; }), false, "NewFolder1"},
        {"new bucket at the top of S3", {A::NewFolder},
         With(Remote(11), [](auto& f) { f.remotePath = "/"; f.newFolderApplies = true; }), true, "NewBucket1"},
        {"new folder one level below the buckets", {A::NewFolder},
         With(Remote(11), [](auto& f) { f.remotePath = "/bucket"; f.newFolderApplies = true; }), true, "NewFolder1"},
        {"edit in the S3 buckets view", {A::BBEdit, 4},
         With(Remote(11), [](auto& f) { f.viewApplies = true; f.s3BucketsView = true; }), false, "EditWith"},
        {"new-with in an archive (tag 5)", {A::BBEdit, 5},
         With(Local(), [](auto& f) { f.viewApplies = true; f.zipListing = true; }), false},
        {"view on the video account", {A::ViewFile}, With(Remote(12), [](auto& f) { f.viewApplies = true; }), false},
        {"view a local file", {A::ViewFile}, With(Local(), [](auto& f) { f.viewApplies = true; }), true},
        {"open with '..' alone", {A::OpenFile}, With(Local(), [](auto& f) { f.selection = {Entry("..")}; }), false},
        {"open with '..' and a file", {A::OpenFile},
         With(Local(), [](auto& f) { f.selection = {Entry(".."), Entry("a.txt")}; }), true},
        {"open a remote folder", {A::OpenFile},
         With(Remote(), [](auto& f) { f.selection = {Entry("dir", kEntryFolder)}; }), false},
        {"open while a command runs", {A::OpenFile},
         With(Remote(), [](auto& f) { f.runsCommand = true; f.selection = {Entry("a")}; }), false},
        {"open with nothing selected", {A::OpenFile}, Local(), false},
        {"open a row without entry", {A::OpenFile},
         With(Local(), [](auto& f) { f.selection = {SelectedEntry{"x", 0, false}}; }), false},
        {"delete decided 0x12: disabled with the eject title", {A::DeleteItem},
         With(Local(), [](auto& f) { f.deleteDecision = 0x12; }), false, "MenuEject", "Meject"},
        {"delete decided 1", {A::DeleteItem}, With(Local(), [](auto& f) { f.deleteDecision = 1; }), true,
         "MenuDelete", "Mdelete"},
        {"delete in an archive of type 2", {A::DeleteItem},
         With(Local(), [](auto& f) { f.zipListing = true; f.zipType = 2; f.deleteDecision = 1; }), false},
        {"delete in a zip archive", {A::DeleteItem},
         With(Local(), [](auto& f) { f.zipListing = true; f.zipType = 4; f.deleteDecision = 1; }), true,
         "MenuDelete", "Mdelete"},
        {"rename on S3", {A::RenameItem}, With(Remote(11), [](auto& f) { f.renameApplies = true; }), false},
        {"rename locally", {A::RenameItem}, With(Local(), [](auto& f) { f.renameApplies = true; }), true},
        {"duplicate plain S3 files", {A::MakeDuplicate},
         With(Remote(11), [](auto& f) { f.selection = {Entry("a"), Entry("b")}; }), true},
        {"duplicate an S3 folder", {A::MakeDuplicate},
         With(Remote(11), [](auto& f) { f.selection = {Entry("a", kEntryFolder)}; }), false},
        {"duplicate on FTP", {A::MakeDuplicate}, With(Remote(0), [](auto& f) { f.selection = {Entry("a")}; }), false},
        {"select all when all are selected", {A::SelectItems, 1},
         With(Local(), [](auto& f) { f.allSelected = true; }), false},
        {"select none with a selection", {A::SelectItems, 2},
         With(Local(), [](auto& f) { f.outlineHasSelection = true; }), true},
        {"raw command on TLS", {A::RawCommand}, Remote(2), true},
        {"raw command on SFTP", {A::RawCommand}, Remote(1), false},
        {"raw command locally", {A::RawCommand}, Local(), false},
        {"find on the video account", {A::FindFile}, Remote(12), false},
        {"listing of the volumes list", {A::ShowFileListing}, With(Local(), [](auto& f) { f.showsVolumes = true; }),
         false},
        {"go to the top: local title", {A::GoToFolder, 2}, With(Local(), [](auto& f) { f.upEnabled = true; }), true,
         "CompCombo"},
        {"go to the top: remote title", {A::GoToFolder, 2}, Remote(), false, "RootFoldName"},
        {"go to a local place from a remote pane", {A::GoToFolder, 6}, Remote(), false},
        {"go back", {A::GoToFolder, 100}, With(Local(), [](auto& f) { f.backEnabled = true; }), true},
        {"go forward without history", {A::GoToFolder, 101}, Local(), false},
        {"default folder with both sides remote (tag 3)", {A::DefaultFolder, 3},
         With(Remote(), [](auto& f) { f.fromAddressBook = true; f.oppositeRemote = true; }), false},
        {"default folder of an address-book server", {A::DefaultFolder},
         With(Remote(), [](auto& f) { f.fromAddressBook = true; }), true},
        {"synchronize the video account", {A::Synchronize},
         With(Remote(12), [](auto& f) { f.oppositeLocalIdle = true; }), false},
        {"synchronize with a local folder", {A::Synchronize},
         With(Remote(0), [](auto& f) { f.oppositeLocalIdle = true; }), true},
        {"synchronize while the server pane is busy", {A::Synchronize},
         With(Remote(0), [](auto& f) { f.oppositeLocalIdle = true; f.runsCommand = true; }), false},
        {"synchronize without a local folder beside", {A::Synchronize}, Remote(0), false},
        {"synchronize from the local pane", {A::Synchronize},
         With(Local(), [](auto& f) { f.oppositeLocalIdle = true; }), false},
        {"upload permissions while busy", {A::SetDefUploadPerm},
         With(Remote(0), [](auto& f) { f.runsCommand = true; }), false},
        {"copy the link of an S3 item", {A::CopyPath, 1},
         With(Remote(11), [](auto& f) { f.anyOtherThanUpDir = true; }), true, "HttpAuthUrl"},
        {"copy the link of an FTP item", {A::CopyPath, 1}, Remote(0), false, "HttpUrl"},
        {"download from WebDAV", {A::DownloadFileOrFolder}, Remote(4), false},
        {"download a named item from the video account", {A::DownloadFileOrFolder}, Remote(12), false},
        {"download a named item from SFTP", {A::DownloadFileOrFolder}, Remote(1), true},
        {"queue a video of the video account", {A::AddToTM},
         With(Remote(12), [](auto& f) { f.selection = {Entry("clip")}; }), true},
        {"queue '..' alone", {A::AddToTM}, With(Remote(), [](auto& f) { f.selection = {Entry("..")}; }), false},
        {"copy a local folder's items to the other pane", {A::AddToTM},
         With(Local(), [](auto& f) { f.anyOtherThanUpDir = true; }), true},
        {"copy an archive's members to the other pane", {A::AddToTM},
         With(Local(), [](auto& f) { f.zipListing = true; f.zipType = 2; f.anyOtherThanUpDir = true; }), true},
        {"copy '..' of an archive alone", {A::AddToTM}, With(Local(), [](auto& f) { f.zipListing = true; }), false},
        {"unpack a package", {A::Unpack},
         With(Local(), [](auto& f) { f.selection = {Entry("a.zip", kEntryPackage)}; f.archiveKnown = true; }), false},
        {"unpack an archive", {A::Unpack},
         With(Local(), [](auto& f) { f.selection = {Entry("a.zip")}; f.archiveKnown = true; }), true},
        {"unpack an archive inside an archive", {A::Unpack},
         With(Local(), [](auto& f) { f.zipListing = true; f.selection = {Entry("a.zip")}; f.archiveKnown = true; }),
         false},
        {"virtual folder in the buckets view", {A::MakeVF},
         With(Remote(11), [](auto& f) { f.s3BucketsView = true; }), false},
        {"alias on S3", {A::MakeAlias}, With(Remote(11), [](auto& f) { f.aliasApplies = true; }), true, "HttpAuthUrl"},
        {"burn from a remote pane", {A::BurnFiles}, Remote(), false},
        {"droplet of an address-book server", {A::MakeDroplet},
         With(Remote(), [](auto& f) { f.fromAddressBook = true; }), true},
        {"droplet of a server opened by its URL", {A::MakeDroplet}, Remote(), false},
        {"droplet of a local folder", {A::MakeDroplet}, With(Local(), [](auto& f) { f.fromAddressBook = true; }), false},
        {"favourite of the volumes list", {A::AddWF},
         With(Local(), [](auto& f) { f.currentPathString = "Computer"; }), false},
        {"tab change without dragging", {A::ChangeTab}, Local(), false},
        {"any other item", {A::Other}, Remote(), true},
        {"rename a volume", {A::RenameItem},
         With(Local(), [](auto& f) { f.showsVolumes = true; f.renameApplies = true; }), false},
        {"duplicate a volume", {A::MakeDuplicate},
         With(Local(), [](auto& f) { f.showsVolumes = true; f.anyOtherThanUpDir = true; }), false},
        {"duplicate a local file", {A::MakeDuplicate}, With(Local(), [](auto& f) { f.anyOtherThanUpDir = true; }),
         true},
        {"duplicate locally with nothing selected", {A::MakeDuplicate}, Local(), false},
        {"pack a volume", {A::Pack}, With(Local(), [](auto& f) { f.showsVolumes = true; f.anyOtherThanUpDir = true; }),
         false},
        // A pane that lists keeps only what reads it or acts beside it.
        {"new folder while a remote listing runs", {A::NewFolder},
         With(Remote(0), [](auto& f) { f.runsCommand = true; f.newFolderApplies = true; }), false, "NewFolder1"},
        {"view while a local folder is read", {A::ViewFile},
         With(Local(), [](auto& f) { f.listing = true; f.viewApplies = true; }), false},
        {"go up while a listing runs", {A::GoToFolder, 1},
         With(Remote(0), [](auto& f) { f.runsCommand = true; f.upEnabled = true; }), false},
        {"copy the path while a listing runs", {A::CopyPath},
         With(Remote(0), [](auto& f) { f.runsCommand = true; f.anyOtherThanUpDir = true; }), true},
        // An S3 pane's links are signed with what its client holds, read only between commands.
        {"copy the path of an S3 item while a command runs", {A::CopyPath},
         With(Remote(11), [](auto& f) { f.runsCommand = true; f.anyOtherThanUpDir = true; }), false},
        {"copy the link of an S3 item while a command runs", {A::CopyPath, 1},
         With(Remote(11), [](auto& f) { f.runsCommand = true; f.anyOtherThanUpDir = true; }), false, "HttpAuthUrl"},
        {"disconnect while a listing runs", {A::DisconnectFtp}, With(Remote(0), [](auto& f) { f.runsCommand = true; }),
         true},
        {"select all while a listing runs", {A::SelectItems, 3}, With(Remote(0), [](auto& f) { f.runsCommand = true; }),
         true},
        // The pasteboard: rows of a file pane, never ".." alone; a paste where the drop rules take it.
        {"cut local files", {A::Cut}, With(Local(), [](auto& f) { f.anyOtherThanUpDir = true; }), true},
        {"copy with '..' alone", {A::Copy}, Local(), false},
        {"copy remote files", {A::Copy}, With(Remote(0), [](auto& f) { f.anyOtherThanUpDir = true; }), true},
        {"copy on the video account", {A::Copy}, With(Remote(12), [](auto& f) { f.anyOtherThanUpDir = true; }), false},
        {"copy out of an archive listing", {A::Copy},
         With(Local(), [](auto& f) { f.zipListing = true; f.anyOtherThanUpDir = true; }), false},
        {"copy a volume", {A::Copy}, With(Local(), [](auto& f) { f.showsVolumes = true; f.anyOtherThanUpDir = true; }),
         true},
        {"cut a volume", {A::Cut}, With(Local(), [](auto& f) { f.showsVolumes = true; f.anyOtherThanUpDir = true; }),
         false},
        {"cut in a search pane", {A::Cut}, With(PaneFacts{}, [](auto& f) { f.anyOtherThanUpDir = true; }), false},
        {"cut while a listing runs", {A::Cut},
         With(Remote(0), [](auto& f) { f.runsCommand = true; f.anyOtherThanUpDir = true; }), false},
        {"paste the drop rules take", {A::Paste}, With(Remote(0), [](auto& f) { f.pasteApplies = true; }), true},
        {"paste the drop rules refuse", {A::Paste}, Local(), false},
        {"paste into a pane of no file kind", {A::Paste}, With(PaneFacts{}, [](auto& f) { f.pasteApplies = true; }),
         false},
        {"paste while a local folder is read", {A::Paste},
         With(Local(), [](auto& f) { f.listing = true; f.pasteApplies = true; }), false},
    };
    WindowFacts window;
    window.disksViewText = "Computer";
    for (const auto& row : rows) {
        const MenuDecision decision = ValidateMenuItem(row.item, &row.pane, window);
        EXPECT_EQ(decision.enabled, row.enabled) << row.name;
        if (row.titleKey) {
            EXPECT_EQ(decision.titleKey.value_or("-"), row.titleKey) << row.name;
        }
        if (row.icon) {
            EXPECT_EQ(decision.icon.value_or("-"), row.icon) << row.name;
        }
    }
}

TEST(MenuValidation, TheEditTitleNamesTheStyleSheetEditorForAStyleSheet) {
    WindowFacts window;
    window.editorName = "Text Editor";
    window.styleEditorName = "Style Editor";
    window.styleExtension = "css";
    PaneFacts pane = Local();
    pane.selection = {Entry("site.css")};
    EXPECT_EQ(ValidateMenuItem({EMenuAction::BBEdit, 4}, &pane, window).titleParameter, "Style Editor");
    pane.selection = {Entry("site.css"), Entry("b.css")};
    const MenuDecision two = ValidateMenuItem({EMenuAction::BBEdit, 3}, &pane, window);
    EXPECT_EQ(two.titleParameter, "Text Editor");
    EXPECT_EQ(two.titleKey.value_or(""), "NewWith");
}

TEST(MenuValidation, WithoutACurrentPaneOnlyTheQueueOutlineDecides) {
    WindowFacts window;
    window.queueAllows = true;
    EXPECT_FALSE(ValidateMenuItem({EMenuAction::Other}, nullptr, window).enabled);
    window.queueOutlineFocused = true;
    EXPECT_TRUE(ValidateMenuItem({EMenuAction::Other}, nullptr, window).enabled);
    window.queueAllows = false;
    EXPECT_FALSE(ValidateMenuItem({EMenuAction::DuplicateBrowser}, nullptr, window).enabled);
}

TEST(MenuValidation, AMailLinkOfABusyS3PaneWaitsForItsCommand) {
    WindowFacts window;
    window.canSendLink = true;
    for (const int protocol : {0, 11}) {
        PaneFacts pane = Remote(protocol);
        pane.anyOtherThanUpDir = true;
        EXPECT_TRUE(ValidateMenuItem({EMenuAction::SendMailWithLink}, &pane, window).enabled) << protocol;
        pane.runsCommand = true;
        EXPECT_EQ(ValidateMenuItem({EMenuAction::SendMailWithLink}, &pane, window).enabled, protocol != 11)
            << protocol;
    }
}

TEST(MenuValidation, ADropletWindowOffersNoNewTab) {
    WindowFacts window;
    const PaneFacts pane = Local();
    EXPECT_TRUE(ValidateMenuItem({EMenuAction::NewTab}, &pane, window).enabled);
    window.droplet = true;
    EXPECT_FALSE(ValidateMenuItem({EMenuAction::NewTab}, &pane, window).enabled);
}

}  // namespace
