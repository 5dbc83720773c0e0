// Which actions a pane's selection allows: rename, alias, sizes, view and
// edit, delete or eject, new folder, send link; and the menu items they enable.
#include <gtest/gtest.h>

#include "app/MenuValidation.h"
#include "window/ActionAvailability.h"

namespace {

using namespace window;

// Builds pane facts by hand and checks what the availability functions answer for them. Entry
// makes a selected row and Pane wraps rows, pane type and protocol into a PaneFacts, whose address
// goes to the Determine functions. Most answers are yes or no, but deletion answers with a code:
// 0x1 to delete, 0x2 to eject, 0xF1 or 0xF2 when neither is possible. The last test goes one step
// further: FillActionDecisions has to run on a pane before ValidateMenuItem is asked about it.
constexpr int kRemote = 1;
constexpr int kLocal = 2;
constexpr int kProtocolFtp = 0;
constexpr int kProtocolS3 = 11;
constexpr int kProtocolVideo = 12;
// The attributes are single bits, so a row can carry several: a folder inside an archive is
// kFolder | kMember, 0x804.
constexpr std::uint32_t kFolder = 0x04;
constexpr std::uint32_t kVolume = 0x10;
constexpr std::uint32_t kLink = 0x20;
constexpr std::uint32_t kServer = 0x2000;
constexpr std::uint32_t kMember = 0x800;

// The volume flag needs both the attribute and a local reference: Entry("USB", kVolume, true) is a
// volume, while Entry("x", kVolume) carries the bit but leaves the flag false.
SelectedEntry Entry(const char* name, std::uint32_t attributes = 0, bool localRef = false) {
    SelectedEntry entry;
    entry.name = name;
    entry.attributes = attributes;
    entry.localRef = localRef;
    entry.volume = localRef && (attributes & kVolume);
    return entry;
}

// Local panes get the FTP protocol value too unless the caller passes another.
PaneFacts Pane(int type, std::vector<SelectedEntry> selection, int protocol = kProtocolFtp) {
    PaneFacts facts;
    facts.type = type;
    facts.protocol = protocol;
    facts.selection = std::move(selection);
    return facts;
}

// Taking a reference lets a test pass a pane built in the same expression, since the address of a
// temporary cannot be taken directly.
bool Alias(const PaneFacts& pane) { return DetermineAliasFunctionFor(&pane); }
bool Calc(const PaneFacts& pane) { return DetermineCalcFunctionFor(&pane); }

TEST(ActionAvailability, TheParentRowAloneEnablesNothing) {
    for (int type : {kRemote, kLocal}) {
        // The parent row gets a local reference in the local pane and none in the remote one, so
        // both forms are tried.
        const PaneFacts up = Pane(type, {Entry("..", kFolder, type == kLocal)});
        EXPECT_FALSE(DetermineRenameFunctionFor(&up, true)) << type;
        EXPECT_FALSE(DetermineAliasFunctionFor(&up)) << type;
        EXPECT_FALSE(DetermineCalcFunctionFor(&up)) << type;
        EXPECT_FALSE(CanSendLinkBeEnabled(&up)) << type;
        EXPECT_FALSE(AnyFileSelectedOtherThenUpDir(&up)) << type;
    }
    const PaneFacts remoteUp = Pane(kRemote, {Entry("..", kFolder)});
    // Deletion refuses with a code that is not zero, so the result must not be read as a plain
    // true or false.
    EXPECT_EQ(DetermineDeleteFunctionFor(&remoteUp), 0xF1);
}

TEST(ActionAvailability, TwoEntriesEnableRenameAndAlias) {
    // The parent row counts as the second entry here: it allows nothing alone, yet it does not
    // block a real file selected beside it.
    const PaneFacts two = Pane(kLocal, {Entry("a.txt", 0, true), Entry("..", kFolder, true)});
    EXPECT_TRUE(DetermineRenameFunctionFor(&two, true));
    EXPECT_TRUE(DetermineAliasFunctionFor(&two));
    // A link or a volume alone gets no alias.
    EXPECT_FALSE(Alias(Pane(kLocal, {Entry("l", kLink, true)})));
    EXPECT_TRUE(Alias(Pane(kLocal, {Entry("f", kFolder, true)})));
}

TEST(ActionAvailability, ABusyRemotePaneOffersNoChange) {
    PaneFacts busy = Pane(kRemote, {Entry("dir", kFolder)});
    busy.runsCommand = true;
    EXPECT_FALSE(DetermineCalcFunctionFor(&busy));
    EXPECT_FALSE(DetermineRenameFunctionFor(&busy, true));
    // The refusal holds for both values of the second argument.
    EXPECT_FALSE(DetermineRenameFunctionFor(&busy, false));
    EXPECT_FALSE(DetermineViewFunctionFor(&busy, true, EViewAction::kView));
    EXPECT_EQ(DetermineDeleteFunctionFor(&busy), 0xF1);
    EXPECT_FALSE(DetermineNewFolderFunctionFor(&busy));
    // Nothing but this flag changes between the two halves, so the refusals of sizes, delete and
    // new folder above came from it and not from the selected folder.
    busy.runsCommand = false;
    EXPECT_TRUE(DetermineCalcFunctionFor(&busy));
    EXPECT_EQ(DetermineDeleteFunctionFor(&busy), 0x1);
    EXPECT_TRUE(DetermineNewFolderFunctionFor(&busy));
}

TEST(ActionAvailability, WhatEachKindOfServerOffers) {
    // The three panes differ in protocol and row name but have no attributes set, so the differing
    // answers come from the kind of server.
    const PaneFacts s3 = Pane(kRemote, {Entry("object")}, kProtocolS3);
    const PaneFacts ftp = Pane(kRemote, {Entry("file")}, kProtocolFtp);
    const PaneFacts video = Pane(kRemote, {Entry("clip")}, kProtocolVideo);
    EXPECT_TRUE(DetermineAliasFunctionFor(&s3));
    EXPECT_FALSE(DetermineAliasFunctionFor(&ftp));
    EXPECT_FALSE(DetermineNewFolderFunctionFor(&video));
    EXPECT_TRUE(DetermineNewFolderFunctionFor(&ftp));
    // A new folder needs no selection, so the empty pane is refused because it lists volumes,
    // where no folder can be made.
    PaneFacts volumes = Pane(kLocal, {});
    volumes.showsVolumes = true;
    EXPECT_FALSE(DetermineNewFolderFunctionFor(&volumes));
}

TEST(ActionAvailability, ViewTakesFoldersAndVolumesWhichEditRefuses) {
    // Each row gives the attribute bits, then the expected answers for view and edit. A link
    // passes both, a server row neither.
    struct Case {
        std::uint32_t attributes;
        bool view;
        bool edit;
    } const cases[] = {
        {0, true, true}, {kFolder, true, false}, {kVolume, true, false}, {kServer, false, false}, {kLink, true, true},
    };
    for (const Case& c : cases) {
        const PaneFacts pane = Pane(kRemote, {Entry("x", c.attributes)});
        EXPECT_EQ(DetermineViewFunctionFor(&pane, true, EViewAction::kView), c.view) << c.attributes;
        EXPECT_EQ(DetermineViewFunctionFor(&pane, true, EViewAction::kEdit), c.edit) << c.attributes;
    }
    const PaneFacts nothing = Pane(kRemote, {});
    EXPECT_FALSE(DetermineViewFunctionFor(&nothing, true, EViewAction::kView));
    // With false as second argument the empty selection no longer matters, while the same pane is
    // refused with true.
    EXPECT_TRUE(DetermineViewFunctionFor(&nothing, false, EViewAction::kView));
}

TEST(ActionAvailability, SizesAreCountedForFoldersOutsideArchivesOnly) {
    // One folder is enough: the plain file beside it does not prevent the count, though a file
    // alone gets none.
    EXPECT_TRUE(Calc(Pane(kLocal, {Entry("f"), Entry("d", kFolder, true)})));
    EXPECT_FALSE(Calc(Pane(kLocal, {Entry("f", 0, true)})));
    // The member bit outweighs the folder bit, so 0x804 is refused where 0x04 is accepted.
    EXPECT_FALSE(Calc(Pane(kLocal, {Entry("m", kFolder | kMember)})));
    PaneFacts counting = Pane(kLocal, {Entry("d", kFolder, true)});
    // A count already under way refuses another, even for a folder.
    counting.sizeCounts = 1;
    EXPECT_FALSE(DetermineCalcFunctionFor(&counting));
}

TEST(ActionAvailability, LocalDeleteOrEject) {
    // Entry has no parameter for ejectable, so the flag is set afterwards. The local reference is
    // needed for the row to count as a volume.
    auto volume = [](bool ejectable) {
        SelectedEntry entry = Entry("USB", kVolume, true);
        entry.ejectable = ejectable;
        return entry;
    };
    // Ejecting takes a volume alone: adding a file to the ejectable one turns 0x2 into 0xF2, as
    // neither action fits both rows.
    struct Case {
        const char* what;
        std::vector<SelectedEntry> selection;
        int code;
    } const cases[] = {
        {"nothing selected", {}, 0xF2},
        {"files alone", {Entry("a", 0, true), Entry("b", kFolder, true)}, 0x1},
        {"one ejectable volume", {volume(true)}, 0x2},
        {"a volume that cannot be ejected", {volume(false)}, 0xF2},
        {"a volume with a file", {volume(true), Entry("a", 0, true)}, 0xF2},
        {"entries without a file are skipped", {Entry("ghost"), Entry("a", 0, true)}, 0x1},
    };
    for (const Case& c : cases) {
        const PaneFacts pane = Pane(kLocal, c.selection);
        EXPECT_EQ(DetermineDeleteFunctionFor(&pane), c.code) << c.what;
    }
    // No pane at all gives 0, which differs from the refusal codes of an existing pane.
    EXPECT_EQ(DetermineDeleteFunctionFor(nullptr), 0);
}

// Members carry no file of the disk: they are deleted from the archive, never ejected.
TEST(ActionAvailability, AnArchivesMembersAreDeleted) {
    struct Case {
        const char* what;
        std::vector<SelectedEntry> selection;
        int code;
    } const cases[] = {
        {"members", {Entry("a.txt", kMember), Entry("dir", kFolder | kMember)}, 0x1},
        {"'..' alone", {Entry("..", kFolder)}, 0xF1},
        {"nothing selected", {}, 0xF1},
    };
    for (const Case& c : cases) {
        PaneFacts pane = Pane(kLocal, c.selection);
        // Marks the local pane as showing an archive. An empty selection then gives 0xF1, as in a
        // remote pane, instead of the 0xF2 of a plain local folder.
        pane.zipListing = true;
        pane.zipType = 4;
        EXPECT_EQ(DetermineDeleteFunctionFor(&pane), c.code) << c.what;
    }
}

TEST(ActionAvailability, TheMenuRulesTakeTheDecisions) {
    PaneFacts up = Pane(kRemote, {Entry("..", kFolder)});
    // Stores the decisions in the pane itself, so each pane below needs its own call before its
    // menu items are checked.
    FillActionDecisions(up);
    const WindowFacts window;
    EXPECT_FALSE(ValidateMenuItem({EMenuAction::RenameItem, 0}, &up, window).enabled);
    EXPECT_FALSE(ValidateMenuItem({EMenuAction::DeleteItem, 0}, &up, window).enabled);
    EXPECT_FALSE(ValidateMenuItem({EMenuAction::GetInfo, 0}, &up, window).enabled);
    PaneFacts file = Pane(kRemote, {Entry("a.txt")});
    FillActionDecisions(file);
    EXPECT_TRUE(ValidateMenuItem({EMenuAction::RenameItem, 0}, &file, window).enabled);
    EXPECT_TRUE(ValidateMenuItem({EMenuAction::DeleteItem, 0}, &file, window).enabled);
    EXPECT_TRUE(ValidateMenuItem({EMenuAction::ViewFile, 0}, &file, window).enabled);
    PaneFacts folder = Pane(kRemote, {Entry("d", kFolder)});
    FillActionDecisions(folder);
    EXPECT_TRUE(ValidateMenuItem({EMenuAction::ViewFile, 0}, &folder, window).enabled);
    // The same folder may be viewed but not edited, which matches the table for kFolder above.
    EXPECT_FALSE(ValidateMenuItem({EMenuAction::BBEdit, 4}, &folder, window).enabled);
    // An S3 pane renames nothing in place.
    PaneFacts s3 = Pane(kRemote, {Entry("object")}, kProtocolS3);
    FillActionDecisions(s3);
    EXPECT_FALSE(ValidateMenuItem({EMenuAction::RenameItem, 0}, &s3, window).enabled);
    EXPECT_TRUE(ValidateMenuItem({EMenuAction::MakeAlias, 0}, &s3, window).enabled);
}

}  // namespace
