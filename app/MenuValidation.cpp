#include "app/MenuValidation.h"

#include <algorithm>

#include "core/ServerInfo.h"
#include "window/PaneLocation.h"

namespace {

constexpr int kDeleteKind = 1;
constexpr int kEjectKind = 2;
constexpr int kKindBits = 0x0F;
constexpr int kUnavailableBits = 0xF0;
constexpr const char* kUpFolder = "..";

MenuDecision Enabled(bool on) {
    MenuDecision decision;
    decision.enabled = on;
    return decision;
}

MenuDecision Titled(bool on, std::string key) {
    MenuDecision decision = Enabled(on);
    decision.titleKey = std::move(key);
    return decision;
}

std::string ExtensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Signed links are made with what the pane's client holds, which is read only between commands.
bool LinksWait(const PaneFacts& b) { return window::LocationOf(b).signsLinks && b.runsCommand; }

bool OnlyUpFolder(const PaneFacts& b) { return b.selection.size() == 1 && b.selection[0].name == kUpFolder; }

MenuDecision NewFolder(const PaneFacts& b) {
    const window::PaneLocation place = window::LocationOf(b);
    MenuDecision decision = Titled(place.makesFolders && b.newFolderApplies,
                                   place.bucketsAtTop && b.remotePath == "/" ? "NewBucket1" : "NewFolder1");
    decision.alsoContextMenu = true;
    return decision;
}

MenuDecision EditOrView(const MenuItemRef& item, const PaneFacts& b, const WindowFacts& window) {
    MenuDecision decision;
    if (item.action == EMenuAction::BBEdit) {
        // A new file is made only where files can be made.
        if (item.tag == 5 && !window::LocationOf(b).makesFiles) return decision;
        const bool styleSheet = b.selection.size() == 1 && !window.styleExtension.empty() &&
                                ExtensionOf(b.selection[0].name) == window.styleExtension;
        decision.titleKey = item.tag == 4 ? "EditWith" : "NewWith";
        decision.titleParameter = styleSheet ? window.styleEditorName : window.editorName;
    }
    const bool applies = item.action == EMenuAction::BBEdit ? b.editApplies : b.viewApplies;
    decision.enabled = applies && !b.s3BucketsView && window::LocationOf(b).readsItems;
    return decision;
}

bool OpenFile(const PaneFacts& b) {
    if (window::LocationOf(b).onServer && b.runsCommand) return false;
    if (b.selection.empty()) return false;
    // Folders open in the desktop's programs only where they are on the disk.
    const bool foldersOpen = window::LocationOf(b).opensInPlace;
    for (const auto& entry : b.selection) {
        if (!entry.present) return false;
        if ((entry.attributes & kEntryFolder) && !foldersOpen) return false;
        if (entry.name == kUpFolder && b.selection.size() == 1) return false;
    }
    return true;
}

MenuDecision DeleteItem(const PaneFacts& b) {
    const window::PaneLocation place = window::LocationOf(b);
    if (place.refusesDeletes) return Enabled(false);
    MenuDecision decision = Enabled((b.deleteDecision & kUnavailableBits) == 0);
    if ((b.deleteDecision & kKindBits) == kDeleteKind) {
        decision.icon = "Mdelete";
        decision.titleKey = "MenuDelete";
    } else if ((b.deleteDecision & kKindBits) == kEjectKind) {
        decision.icon = "Meject";
        decision.titleKey = "MenuEject";
    }
    return decision;
}

bool MakeDuplicate(const PaneFacts& b) {
    // Volumes are not copied beside themselves.
    const window::PaneLocation place = window::LocationOf(b);
    if (!place.onServer) return place.duplicates && b.anyOtherThanUpDir;
    return place.duplicatesOnServer && !b.selection.empty() &&
           std::all_of(b.selection.begin(), b.selection.end(), [](const auto& e) { return e.attributes == 0; });
}

bool SelectItems(int tag, const PaneFacts& b) {
    if (tag == 1 || tag == 3) return !b.allSelected;
    if (tag == 2 || tag == 4) return b.outlineHasSelection;
    return true;
}

MenuDecision GoToFolder(int tag, const PaneFacts& b) {
    switch (tag) {
        case 1: return Enabled(b.upEnabled);
        case 2: return Titled(b.upEnabled, window::LocationOf(b).showsLocalFolders ? "CompCombo" : "RootFoldName");
        case 4: case 5: case 6: case 7: case 10: return Enabled(window::LocationOf(b).showsLocalFolders);
        case 100: return Enabled(b.backEnabled);
        case 101: return Enabled(b.forwardEnabled);
        default: return Enabled(true);
    }
}

// Rows go on the pasteboard from a file pane (not a video account's), not from
// an archive listing, and never ".." alone. Volumes may be copied, not cut away.
bool CutOrCopy(bool cut, const PaneFacts& b) {
    const window::PaneLocation place = window::LocationOf(b);
    return (cut ? place.cuts : place.copiesToPasteboard) && b.anyOtherThanUpDir;
}

bool Pack(const PaneFacts& b) { return window::LocationOf(b).packs && b.anyOtherThanUpDir; }

bool Unpack(const PaneFacts& b) {
    // An archive inside an archive is not unpacked from there: its folder is no folder of the disk.
    return window::LocationOf(b).diskFolder && b.selection.size() == 1 && b.selection[0].name != kUpFolder &&
           !(b.selection[0].attributes & kEntryPackage) && b.archiveKnown;
}

MenuDecision WithPane(const MenuItemRef& item, const PaneFacts& b, const WindowFacts& window) {
    const window::PaneLocation place = window::LocationOf(b);
    const bool remote = place.onServer;
    const bool local = place.showsLocalFolders;
    switch (item.action) {
        case EMenuAction::DisconnectFtp: return Enabled(remote);
        case EMenuAction::NewFolder: return NewFolder(b);
        case EMenuAction::BBEdit:
        case EMenuAction::ViewFile: return EditOrView(item, b, window);
        case EMenuAction::OpenFile: return Enabled(OpenFile(b));
        case EMenuAction::DuplicateBrowser: return Enabled(true);
        case EMenuAction::DeleteItem: return DeleteItem(b);
        case EMenuAction::RenameItem:
            return Enabled(window::LocationOf(b).renames && b.renameApplies);
        case EMenuAction::MakeDuplicate: return Enabled(MakeDuplicate(b));
        case EMenuAction::SelectItems: return Enabled(SelectItems(item.tag, b));
        case EMenuAction::RawCommand:
            return Enabled(!local && (!remote || place.rawCommands));
        case EMenuAction::FindFile: return Enabled(!remote || place.readsItems);
        case EMenuAction::ShowHL: return Enabled(true);
        case EMenuAction::ShowFileListing: return Enabled(place.kind != window::ELocationKind::kVolumes);
        case EMenuAction::GoToFolder: return GoToFolder(item.tag, b);
        case EMenuAction::CalcDirSize: return Enabled(b.calcApplies);
        case EMenuAction::DefaultFolder:
            return Enabled(remote && !(item.tag == 3 && b.oppositeRemote) && b.fromAddressBook);
        // A server's folder and a local one, neither busy.
        case EMenuAction::Synchronize:
            return Enabled(place.synchronizes && !b.runsCommand && b.oppositeLocalIdle);
        case EMenuAction::SetDefUploadPerm: return Enabled(place.rawCommands && !b.runsCommand);
        case EMenuAction::GetInfo: return Enabled(b.anyOtherThanUpDir);
        case EMenuAction::CopyPath:
            if (item.tag == 1)
                return Titled(b.anyOtherThanUpDir && !LinksWait(b), place.signsLinks ? "HttpAuthUrl" : "HttpUrl");
            return Enabled(b.anyOtherThanUpDir && !LinksWait(b));
        // A video account's videos are fetched from their rows: a typed name is looked up in a
        // listing that pages on past the videos shown.
        case EMenuAction::DownloadFileOrFolder:
            return Enabled(place.downloadsByName);
        // F6: what the copy to the other pane takes from here, a folder's items or an archive's members.
        case EMenuAction::AddToTM:
            if (remote) return Enabled(!b.selection.empty() && !OnlyUpFolder(b));
            return Enabled((place.diskFolder || place.dragsOutCopies) && b.anyOtherThanUpDir);
        case EMenuAction::Pack: return Enabled(Pack(b));
        case EMenuAction::Unpack: return Enabled(Unpack(b));
        case EMenuAction::MakeVF: return Enabled(remote && !b.s3BucketsView);
        case EMenuAction::MakeAlias: return Titled(b.aliasApplies, place.signsLinks ? "HttpAuthUrl" : "MakeAlias");
        case EMenuAction::NewTab: return Enabled(!window.droplet);
        case EMenuAction::BurnFiles:
        case EMenuAction::CompareFiles: return Enabled(local);
        case EMenuAction::AddWF: return Enabled(!local || b.currentPathString != window.disksViewText);
        case EMenuAction::ChangeTab: return Enabled(b.canDragTabs);
        case EMenuAction::SendMailWithLink: return Enabled(window.canSendLink && !LinksWait(b));
        // The droplet index names an address-book server; a droplet window makes none.
        case EMenuAction::MakeDroplet: return Enabled(remote && b.fromAddressBook && !window.droplet);
        case EMenuAction::Cut: return Enabled(CutOrCopy(true, b));
        case EMenuAction::Copy: return Enabled(CutOrCopy(false, b));
        // What the drop rules let into the folder shown, as a paste carries it.
        case EMenuAction::Paste: return Enabled((remote || local) && b.pasteApplies);
        case EMenuAction::Other: return Enabled(true);
    }
    return Enabled(true);
}

// While a pane runs a command or reads its folder, only the items that read
// what it shows, or act beside it, stay: every other one would act on a
// listing about to change or wait behind the command.
bool WaitsForIdlePane(EMenuAction action) {
    switch (action) {
        case EMenuAction::DisconnectFtp:
        case EMenuAction::DuplicateBrowser:
        case EMenuAction::SelectItems:
        case EMenuAction::ShowHL:
        case EMenuAction::CopyPath:
        case EMenuAction::NewTab:
        case EMenuAction::ChangeTab:
        case EMenuAction::SendMailWithLink:
        case EMenuAction::Other: return false;
        default: return true;
    }
}

}  // namespace

MenuDecision ValidateMenuItem(const MenuItemRef& item, const PaneFacts* pane, const WindowFacts& window) {
    if (!pane) return Enabled(window.queueOutlineFocused && window.queueAllows);
    MenuDecision decision = WithPane(item, *pane, window);
    if ((pane->runsCommand || pane->listing) && WaitsForIdlePane(item.action)) decision.enabled = false;
    return decision;
}
