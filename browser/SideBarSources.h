// Where the user's places come from on this desktop: the XDG user folders
// ("user-dirs.dirs" of the configuration folder: XDG_DESKTOP_DIR="$HOME/Desktop"
// and the like) and the GTK bookmarks ("gtk-3.0/bookmarks": one URL per line,
// optionally followed by a label). Both are read as text; nothing is resolved
// on the disk here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct SSideBarPlace {
    std::string name;
    // "" when the place is not a local path (another URL scheme).
    std::string path;
    // The theme icon of a well-known folder; "" for any other place.
    std::string wellKnownIcon;
    bool operator==(const SSideBarPlace&) const = default;
};

// Names and paths longer than this are left out.
inline constexpr std::size_t kSideBarMaxText = 2048;

inline constexpr const char* kUserDirsFile = "user-dirs.dirs";
inline constexpr const char* kGtkBookmarksFile = "gtk-3.0/bookmarks";

// The user folders in the order written; a folder set to the home folder
// itself (how a disabled one is written) is left out.
std::vector<SSideBarPlace> ParseUserDirs(std::string_view text, const std::string& home);
// The bookmarks in the order written; a label names the place, else the
// path's last component (percent escapes decoded).
std::vector<SSideBarPlace> ParseGtkBookmarks(std::string_view text);
