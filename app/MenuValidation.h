// Which menu items a document window enables for its current pane, and the
// titles and icons some of them take on the way. A table of rules over plain
// facts, so that it is tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The actions the window's menus send, by name.
enum class EMenuAction {
    DisconnectFtp, NewFolder, BBEdit, ViewFile, OpenFile, DuplicateBrowser, DeleteItem, RenameItem,
    MakeDuplicate, SelectItems, RawCommand, FindFile, ShowHL, ShowFileListing, GoToFolder,
    CalcDirSize, DefaultFolder, Synchronize, SetDefUploadPerm, GetInfo, CopyPath,
    DownloadFileOrFolder, AddToTM, Pack, Unpack, MakeVF, MakeAlias, NewTab, BurnFiles,
    CompareFiles, AddWF, ChangeTab, SendMailWithLink, Other
};

// Attribute bits of a listing entry that the rules look at.
inline constexpr std::uint32_t kEntryFolder = 0x4;
inline constexpr std::uint32_t kEntryPackage = 0x800;

struct SelectedEntry {
    std::string name;
    std::uint32_t attributes = 0;
    bool present = true;  // false: the row has no entry behind it
};

// The pane as the rules see it, with the command layer's own decisions
// already taken for its selection.
struct PaneFacts {
    int type = 0;                   // 1 remote, 2 local, 0 none
    int protocol = 0;               // of the server record
    bool runsCommand = false;
    bool zipListing = false;
    int zipType = 0;                // of the shown archive
    bool s3BucketsView = false;
    std::string remotePath;
    std::vector<SelectedEntry> selection;
    bool allSelected = false;
    bool outlineHasSelection = false;
    bool upEnabled = false;
    bool backEnabled = false;
    bool forwardEnabled = false;
    bool showsVolumes = false;      // a local pane listing the volumes
    std::string currentPathString;
    bool fromAddressBook = false;   // the record has an address-book object
    bool oppositeRemote = false;
    bool canDragTabs = false;
    bool archiveKnown = false;      // the one selected name is a known archive type
    // The command layer's decisions for this pane.
    bool newFolderApplies = false;
    bool viewApplies = false;
    bool renameApplies = false;
    bool calcApplies = false;
    bool aliasApplies = false;
    int deleteDecision = 0;         // low 4 bits the kind, bits 4-7 set: not available
    bool anyOtherThanUpDir = false;
};

struct MenuItemRef {
    EMenuAction action = EMenuAction::Other;
    int tag = 0;
};

struct WindowFacts {
    bool droplet = false;
    bool queueOutlineFocused = false;   // the transfer queue's outline is the first responder
    bool queueAllows = false;           // what the queue's own validation answers
    bool canSendLink = false;
    std::string editorName;             // the external editor for one selected entry
    std::string styleEditorName;        // the editor for style sheets
    std::string styleExtension;         // the extension that picks it
    std::string disksViewText;          // the localized name of the volumes list
};

struct MenuDecision {
    bool enabled = false;
    std::optional<std::string> titleKey;  // a localized key for the item's title
    std::string titleParameter;           // fills the title's one placeholder
    std::optional<std::string> icon;
    bool alsoContextMenu = false;         // the context menu's item with the same tag follows
};

// Decides one item; `pane` is null when the window has no current pane.
MenuDecision ValidateMenuItem(const MenuItemRef& item, const PaneFacts* pane, const WindowFacts& window);

// The title tag of the New Folder items in the main and context menus.
inline constexpr int kNewFolderItemTag = 17;
