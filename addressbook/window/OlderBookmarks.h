// The bookmarks of earlier versions, "Ostrel Bookmarks.plist" in the support
// folder (a dictionary of bookmark name -> settings), copied once into the
// address book as servers of "My Servers", each with the favourites its
// "Favorites" id names in the older favourites file. Neither file is changed.
#pragma once

#include <string>
#include <vector>

class CAddressBookDB;
namespace seams { class SettingsStore; }

namespace olderbookmarks {

inline constexpr const char* kBookmarksFile = "Ostrel Bookmarks.plist";
// YES once the older files were copied and saved.
inline constexpr const char* kConvertedKey = "ABConvertedDB";
// The older password text: a marker character, then Base64; longer texts are cut.
inline constexpr std::size_t kMaxOlderPasswordChars = 511;

struct SConversion {
    int servers = 0;
    int paths = 0;
    bool saved = false;
    // What was wrong, one line each, for the log.
    std::vector<std::string> problems;
};

// Whether the copy runs at this start: not once it was saved into a store
// that was already there when the program started.
bool ShouldConvert(const seams::SettingsStore& settings, bool storeExisted);

// Copies the older bookmarks and their favourites; records "ABConvertedDB".
// The bookmarks file is the support folder's, else the one directly in the
// user's preferences folder (where the earliest versions kept it), when given.
SConversion ConvertFrom650(CAddressBookDB& db, seams::SettingsStore& settings, const std::string& supportFolder,
                           const std::string& preferencesFolder = std::string());

}  // namespace olderbookmarks
