/*
 * Keeps local favourites in the settings and remote ones as path entries of a stored server, and
 * turns both into the same kind of menu item. The local functions read through GetLocalFavorArray,
 * so a setting that is missing or not an array counts as an empty list. The remote functions first
 * resolve a connection record to its stored server with ServerOfRecord and stop when there is
 * none. RemoteFavorItems packs type letter and path into one string, which RemoteTarget takes
 * apart again.
 */
#include "addressbook/window/NFavorites.h"

#include "addressbook/window/NNewAddrBook.h"
#include "seams/SettingsStore.h"

namespace favorites {

namespace {

// These keys are the stored format. RemoveLocalFavorites in NNewAddrBook.cpp spells out the same
// two and compares whole dictionaries, so a key renamed or added here must change there too.
constexpr const char* kNameKey = "Name";
constexpr const char* kPathKey = "Path";

// A missing key and a value that is not text both read as empty, which LocalFavorItems takes as a
// reason to skip the entry.
std::string Text(const plat::Dictionary& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->second.AsString()) return {};
    return found->second.AsString()->ToUTF8();
}

// Text that is not UTF-8 would turn into an empty string here, so AddLocalFavor checks name and
// path before it calls this.
plat::Value UTF8(const std::string& text) { return plat::Value(plat::UString::FromUTF8(text).value_or(plat::UString())); }

}  // namespace

plat::Array GetLocalFavorArray(const seams::SettingsStore& settings) {
    const plat::Value stored = settings.value(kLocalFavorsKey);
    return stored.AsArray() ? *stored.AsArray() : plat::Array{};
}

bool AddLocalFavor(seams::SettingsStore& settings, const std::string& path, const std::string& name) {
    if (path.empty() || name.empty()) return false;
    // The list keeps text: a path whose bytes are not UTF-8 cannot be kept, only lost.
    if (!LocalFavorStorable(path) || !plat::UString::FromUTF8(name)) return false;
    plat::Dictionary entry;
    entry[kNameKey] = UTF8(name);
    entry[kPathKey] = UTF8(path);
    // The newest first: a fresh list rather than an insert at the front, which GCC's
    // optimiser misreads as moving an uninitialised value.
    plat::Array list{plat::Value(entry)};
    // The list is not searched for the path first: a path added twice is kept twice.
    // LocalFavorExists answers that question beforehand.
    const plat::Array stored = GetLocalFavorArray(settings);
    list.insert(list.end(), stored.begin(), stored.end());
    // A favourite is the user's data: on the disk at once, not only at the quit.
    return settings.setValue(kLocalFavorsKey, plat::Value(list)) && settings.synchronize();
}

bool LocalFavorStorable(const std::string& path) { return plat::UString::FromUTF8(path).has_value(); }

bool LocalFavorExists(const seams::SettingsStore& settings, const std::string& path) {
    // The comparison is exact, so "/a" and "/a/" are different favourites.
    for (const plat::Value& value : GetLocalFavorArray(settings))
        if (value.AsDictionary() && Text(*value.AsDictionary(), kPathKey) == path) return true;
    return false;
}

std::vector<SFavorItem> LocalFavorItems(const seams::SettingsStore& settings,
                                        const std::function<bool(const std::string& path)>& exists,
                                        const std::function<bool(const std::string& path)>& isFolder) {
    std::vector<SFavorItem> items;
    const plat::Array list = GetLocalFavorArray(settings);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].AsDictionary()) continue;
        const std::string name = Text(*list[i].AsDictionary(), kNameKey);
        const std::string path = Text(*list[i].AsDictionary(), kPathKey);
        if (name.empty() || path.empty() || !exists(path)) continue;
        // The tag is the place in the stored list, not in the menu: of entries 0, 1 and 2 with the
        // second one gone, the items carry the tags 0 and 2.
        items.push_back({name, path, path, int(i), isFolder(path)});
    }
    return items;
}

const char* TypeForFlags(unsigned flags) {
    // The folder flag is tested first, so a linked folder with 0x24 is a folder; 0x20 alone gives
    // a link and 0 a file.
    if (flags & kFolderFlag) return kPathTypeFolder;
    if (flags & kLinkFlag) return kTypeLink;
    return kTypeFile;
}

std::optional<ABObjectID> ServerOfRecord(const CAddressBookDB& db, const CServerInfo& record) {
    const std::optional<ABObjectID> object = ABObjectOf(record);
    if (!object) return std::nullopt;
    const std::optional<ABObjectID> entry = db.GetEntryForObjectID(*object);
    if (!entry) return std::nullopt;
    // A copy in "Recent" or "Quick Connect" stands for the stored server.
    if (std::optional<ABObjectID> original = db.GetOryginalOf(*entry)) return original;
    return entry;
}

std::optional<std::vector<SFavorItem>> RemoteFavorItems(CAddressBookDB& db, const CServerInfo& record,
                                                        bool onlyFolders) {
    const std::optional<ABObjectID> server = ServerOfRecord(db, record);
    if (!server) return std::nullopt;
    std::vector<SFavorItem> items;
    for (const ABObjectID& id : db.GetPathsOf(*server)) {
        const std::optional<SPathAttributes> path = db.Store().ReadPath(id);
        if (!path) continue;
        // An entry without a type is no folder, so it drops out when only folders are wanted.
        const std::string type = path->type.value_or("");
        if (onlyFolders && type != kPathTypeFolder) continue;
        const std::string represented = type + path->path.value_or("");
        items.push_back({path->name.value_or(kNoName), represented, path->path.value_or(""), 0, type == kPathTypeFolder});
    }
    return items;
}

bool AddRemoteFavor(NNewAddrBook& book, const CServerInfo& record, const std::string& path, const std::string& name,
                    const std::string& type) {
    const std::optional<ABObjectID> server = ServerOfRecord(book.DB(), record);
    if (!server) return false;
    return book.AddPath(path, name, type, *server);
}

std::optional<SRemoteTarget> RemoteTarget(const std::string& represented) {
    // The shortest usable text is a type letter and one character of path.
    if (represented.size() < 2) return std::nullopt;
    const std::string path = represented.substr(1);
    if (represented.front() == kPathTypeFolder[0]) return SRemoteTarget{path, ".."};
    // A file opens its folder with the file chosen.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return SRemoteTarget{"", path};
    // "F/pub/a.txt" gives the folder "/pub" and the name "a.txt". For "F/a.txt" the slash is at 0,
    // where the part before it would be empty, so the root is named outright.
    return SRemoteTarget{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace favorites
