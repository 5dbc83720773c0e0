// The favourites file of earlier versions, "Ostrel Favorites.plist" in the
// support folder: a dictionary whose keys are favourite-list ids written as
// unsigned decimals and whose values are arrays of {"Type", "Path", "Name"}.
// Older bookmarks name their list by that id. The file may be binary or XML.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "addressbook/window/NFavorites.h"
#include "platform/Value.h"

namespace favorites {

inline constexpr const char* kOlderFavoritesFile = "Ostrel Favorites.plist";
// Larger files are not older favourites: refused rather than read.
inline constexpr std::size_t kMaxOlderFavoritesBytes = 8u * 1024u * 1024u;

// The name with the extension "plist" (names shorter than 2 characters as they are).
std::string CorrectFilePath(const std::string& name);

struct SOlderFavorites {
    plat::Dictionary lists;
    // What was wrong with the file or its entries, one line each, for the log.
    std::vector<std::string> problems;
};

// The file's dictionary: `name` ("" for the usual file) with the extension
// "plist", inside `supportFolder` unless it starts with "/". A missing file
// gives an empty dictionary and no problem; an unreadable, damaged or
// foreign one an empty dictionary and a problem naming the file.
SOlderFavorites GetABFavorsFrom(const std::string& name, const std::string& supportFolder);

// The menu items of list `id` of the file, in its order: entries without a
// name are left out, so are all but folders ("D") with `onlyFolders`.
// Entries of a wrong shape are left out and told in `problems`.
std::vector<SFavorItem> OlderFavorItems(const plat::Dictionary& lists, std::uint64_t id, bool onlyFolders,
                                        std::vector<std::string>* problems);

}  // namespace favorites
