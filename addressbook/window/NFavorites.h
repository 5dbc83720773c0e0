// Favourites: local ones are files and folders of this computer, kept newest
// first in the user default "LocalFavors" as {"Name", "Path"}; remote ones are
// the Path entries of a stored server ("D" folder, "F" file, "L" link). These
// functions keep both and give the items of their menus.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddressBookDB.h"

class NNewAddrBook;
namespace seams { class SettingsStore; }

// One item of a favourites menu.
struct SFavorItem {
    std::string title;
    // Local: the path. Remote: the type letter followed by the path.
    std::string represented;
    std::string toolTip;
    int tag = 0;
    bool folder = false;
    bool operator==(const SFavorItem&) const = default;
};

namespace favorites {

// Flags of a listing entry.
inline constexpr unsigned kFolderFlag = 0x04;
inline constexpr unsigned kLinkFlag = 0x20;
inline constexpr const char* kTypeFile = "F";
inline constexpr const char* kTypeLink = "L";

plat::Array GetLocalFavorArray(const seams::SettingsStore& settings);
// False for an empty path or name, or one that is not UTF-8; otherwise the
// favourite goes first and the store is written.
bool AddLocalFavor(seams::SettingsStore& settings, const std::string& path, const std::string& name);
// The list stores paths as text: true when `path` is UTF-8.
bool LocalFavorStorable(const std::string& path);
bool LocalFavorExists(const seams::SettingsStore& settings, const std::string& path);
// The menu items of the list; an entry without a name, or whose item is
// gone (`exists` says no), is left out but stays in the list. The tag is
// the entry's index in the list.
std::vector<SFavorItem> LocalFavorItems(const seams::SettingsStore& settings,
                                        const std::function<bool(const std::string& path)>& exists,
                                        const std::function<bool(const std::string& path)>& isFolder);

// "D" for a folder, else "L" for a link, else "F".
const char* TypeForFlags(unsigned flags);
// The stored server a connection record stands for; none for a record from
// no entry, or one whose entry is gone.
std::optional<ABObjectID> ServerOfRecord(const CAddressBookDB& db, const CServerInfo& record);
// The remote favourites of the record's server, in the order stored; none
// when the record leads to no stored server.
std::optional<std::vector<SFavorItem>> RemoteFavorItems(CAddressBookDB& db, const CServerInfo& record,
                                                        bool onlyFolders);
// Files a favourite path under the record's server and saves; false when
// the record leads to no stored server or the save failed.
bool AddRemoteFavor(NNewAddrBook& book, const CServerInfo& record, const std::string& path, const std::string& name,
                    const std::string& type);

// What a remote favourite's item asks for: the folder to open and the name
// to select in it; none for a text of fewer than 2 characters.
struct SRemoteTarget {
    std::string folder;
    std::string select;
    bool operator==(const SRemoteTarget&) const = default;
};
std::optional<SRemoteTarget> RemoteTarget(const std::string& represented);

}  // namespace favorites
