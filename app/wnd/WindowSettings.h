// The per-window settings of a document window, under keys that carry the
// window's number, and the rules for its split, its minimum sizes and its
// title.
#pragma once

#include <QSize>
#include <QString>

#include <optional>
#include <string>

namespace seams {
class SettingsStore;
}

namespace wndsettings {

// "PVDrawer%d" and the like with the number filled in.
std::string Key(const char* format, int windowNumber);

inline constexpr const char* kPVDrawer = "PVDrawer%d";
inline constexpr const char* kPVDrawerWidth = "PVDrawerWidth%d";
inline constexpr const char* kABDrawer = "ABDrawer%d";
inline constexpr const char* kABDrawerWidth = "ABDrawerWidth%d";
inline constexpr const char* kMTMDrawer = "MTMDrawer%d";
inline constexpr const char* kMTMDrawerHeight = "MTMDrawerHeight%d";
inline constexpr const char* kTabList = "TabL%d";
inline constexpr const char* kFrame = "ZVEKWindow%d";
inline constexpr const char* kLockSuffix = "Lock";
inline constexpr const char* kKeySuffix = "Key";
inline constexpr const char* kLastWindowTabs = "LastWindowTemp";
// The right side keeps its tab (its pane's folder) under keys of its own, so
// that both panes reopen where they were.
inline constexpr const char* kRightTabList = "TabR%d";
inline constexpr const char* kLastWindowRightTabs = "LastWindowTempR";
inline constexpr const char* kMiniABGroupSelection = "MiniABGroupSelection%d";

// The drawers of one window: open or not, and their sizes (0: none stored).
struct DrawerState {
    bool previewOpen = false;
    int previewWidth = 0;
    bool addressBookOpen = false;
    int addressBookWidth = 0;
    bool queueOpen = false;
    int queueHeight = 0;
    bool operator==(const DrawerState&) const = default;
};

DrawerState ReadDrawers(const seams::SettingsStore& store, int windowNumber);

// Everything a window writes when the program saves its windows.
struct SavedWindow {
    DrawerState drawers;
    QString frame;  // the frame in text form ("x y width height")
    bool locked = false;
    bool key = false;
    std::optional<int> miniABGroup;
};
void WriteWindow(seams::SettingsStore& store, int windowNumber, const SavedWindow& window);
// The frame saved for the window, "" when none.
QString ReadFrame(const seams::SettingsStore& store, int windowNumber);

// How a window came to open decides where its tabs come from.
enum class EOpening {
    kRestored,   // one of the windows of the last run, by its number
    kUserNew,    // the New command: one local tab
    kUntitled,   // opened again after the last window closed: its tabs
};
// The key the left strip loads its tabs from; none for a new window.
std::optional<std::string> TabListKey(EOpening opening, int windowNumber);
std::optional<std::string> RightTabListKey(EOpening opening, int windowNumber);

// The split at load time from "SplitLeftView".
struct SplitRestore {
    enum ECollapse { kNone, kLeft, kRight } collapse = kNone;
    // The left side's width to set; none lets the split lay itself out.
    std::optional<int> leftWidth;
};
inline constexpr int kSplitLeftCollapsed = -1;
inline constexpr int kSplitRightCollapsed = -2;
inline constexpr int kSplitAutomatic = 0;
// The left side is made this much wider than the stored width.
inline constexpr int kLeftWidthAllowance = 3;
SplitRestore RestoreSplit(int splitLeftView);
// What is stored back: -1 / -2 for a collapsed side, else the left width.
int SplitToStore(bool leftCollapsed, bool rightCollapsed, int leftWidth);

// Minimum sizes: a fresh window, one side collapsed, both sides shown.
inline constexpr QSize kMinimumContentSize{450, 180};
inline constexpr QSize kCollapsedMinimumSize{512, 270};
inline constexpr QSize kUncollapsedMinimumSize{750, 270};
// The side views' dragging limits: this far from either edge of the split
// (farther on the side that shows the address book).
inline constexpr int kSideMinimum = 360;
inline constexpr int kAddressBookSideMinimum = 450;
// How far the side beside the address book gives way when the book grows to
// its own width (its buttons whole in a window 1100 points wide).
inline constexpr int kBesideAddressBookMinimum = 300;

// The window's title from what its panes show.
struct TitlePane {
    bool remote = false;
    QString serverName;  // empty: none
    int protocol = 0;
    QString account;     // "user@host:port"; tells two servers of one name apart
};
// "MainTitle" is given localized; `session` is the window's session number.
QString WindowTitle(const std::optional<TitlePane>& left, const std::optional<TitlePane>& right,
                    const QString& mainTitle, int session);
// "%@ (%d)": the title of a window that shows no server.
QString PlainTitle(const QString& mainTitle, int session);
// The title with the place where the desktop shows a window's edited mark
// ("[*]" at its end; a "[*]" of the title's own is kept as text).
QString WithEditedMark(const QString& title);

}  // namespace wndsettings
