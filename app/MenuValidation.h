// Which menu items a document window enables for its current pane, and the
// titles and icons some of them take on the way. A table of rules over plain
// facts, so that it is tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seams/PaneFacts.h"

// The actions the window's menus send, by name.
enum class EMenuAction {
    DisconnectFtp, NewFolder, BBEdit, ViewFile, OpenFile, DuplicateBrowser, DeleteItem, RenameItem,
    MakeDuplicate, SelectItems, RawCommand, FindFile, ShowHL, ShowFileListing, GoToFolder,
    CalcDirSize, DefaultFolder, Synchronize, SetDefUploadPerm, GetInfo, CopyPath,
    DownloadFileOrFolder, AddToTM, Pack, Unpack, MakeVF, MakeAlias, NewTab, BurnFiles,
    CompareFiles, AddWF, ChangeTab, SendMailWithLink, MakeDroplet, Cut, Copy, Paste, Other
};

// Attribute bits of a listing entry that the rules look at.
inline constexpr std::uint32_t kEntryFolder = 0x4;
inline constexpr std::uint32_t kEntryPackage = 0x800;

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
