/*
 * Keeps the waiting joins in memory and mirrors them to one dictionary in a property list file.
 * Record and Forget each load, change and save the list under a single lock, so that well-formed
 * entries of earlier runs are kept. The Locked methods do the separate steps and leave locking to
 * their caller, because the mutex is not recursive. fLoaded ties them together: SaveLocked writes
 * nothing until a load has found a list or PutLocked has started one.
 */
#include "transfer/CombineList.h"

#include <algorithm>
#include <cstdio>

#include "platform/UserDefaults.h"
#include "platform/Value.h"

namespace {

std::mutex gSharedMutex;
std::unique_ptr<CombineList> gShared;

// "/x.plist" gives "", which the "/" added in DefaultPath turns back into the root; a name without
// a slash gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::optional<plat::UString> Text(const std::string& utf8) { return plat::UString::FromUTF8(utf8); }

}  // namespace

CombineList::CombineList(std::string domainPath) : fPath(std::move(domainPath)) {}

CombineList::~CombineList() = default;

std::string CombineList::DefaultPath() {
    return FolderOf(plat::UserDefaults::DefaultPath()) + "/" + kDomainFileName;
}

CombineList& CombineList::Shared() {
    std::lock_guard<std::mutex> guard(gSharedMutex);
    if (!gShared) gShared = std::make_unique<CombineList>(DefaultPath());
    return *gShared;
}

// Destroys the list in use, so a reference that Shared() returned earlier dangles after this.
void CombineList::SetSharedPathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> guard(gSharedMutex);
    gShared = std::make_unique<CombineList>(path);
}

plat::UserDefaults& CombineList::Domain() {
    if (!fDomain) fDomain = std::make_unique<plat::UserDefaults>(fPath);
    return *fDomain;
}

bool CombineList::LoadLocked() {
    if (fLoaded) return true;
    const std::optional<plat::Dictionary> stored = Domain().GetDictionary(kKey);
    if (!stored) return false;
    fEntries.clear();
    for (const auto& [key, value] : *stored) {
        // Five elements are expected: the four part names at 0 to 3, then the state at index 4.
        const plat::Array* array = value.AsArray();
        // An entry of another shape was not written by this program: it is left out.
        if (!array || array->size() != kPartCount + 1) continue;
        SEntry entry;
        bool usable = true;
        for (int i = 0; i < kPartCount; ++i) {
            const plat::UString* text = (*array)[static_cast<std::size_t>(i)].AsString();
            if (!text) usable = false;
            else entry.parts[static_cast<std::size_t>(i)] = text->ToUTF8();
        }
        const std::int64_t* state = (*array)[kPartCount].AsInteger();
        if (!usable || !state) continue;
        entry.state = static_cast<int>(*state);
        fEntries.emplace_back(key, entry);
    }
    fLoaded = true;
    return true;
}

std::vector<std::string> CombineList::KeysLocked() const {
    std::vector<std::string> keys;
    for (const auto& [key, entry] : fEntries) keys.push_back(key);
    return keys;
}

std::optional<CombineList::SEntry> CombineList::EntryLocked(const std::string& key) const {
    for (const auto& [held, entry] : fEntries)
        if (held == key) return entry;
    return std::nullopt;
}

// Replaces the entry of a known key in place, so each key stays unique. Marking the list loaded
// matters when no list was stored: SaveLocked would otherwise skip the first entry recorded.
void CombineList::PutLocked(const std::string& key, const SEntry& entry) {
    fLoaded = true;
    for (auto& [held, stored] : fEntries) {
        if (held != key) continue;
        stored = entry;
        return;
    }
    fEntries.emplace_back(key, entry);
}

void CombineList::RemoveLocked(const std::string& key) {
    fEntries.erase(std::remove_if(fEntries.begin(), fEntries.end(), [&](const auto& item) { return item.first == key; }),
                   fEntries.end());
}

bool CombineList::SaveLocked() {
    // An unloaded list is empty in memory; writing it would remove stored entries that were never
    // read.
    if (!fLoaded) return true;
    plat::Dictionary stored;
    for (const auto& [key, entry] : fEntries) {
        plat::Array array;
        bool storable = true;
        for (const std::string& part : entry.parts) {
            std::optional<plat::UString> text = Text(part);
            if (!text) storable = false;
            else array.emplace_back(std::move(*text));
        }
        array.emplace_back(entry.state);
        // A name that does not convert keeps its entry out of the file, though the entry stays in
        // memory; the other entries are still written.
        if (storable && Text(key)) stored[key] = plat::Value(std::move(array));
        else std::fprintf(stderr, "Combine Info: %s has a name that cannot be stored\n", key.c_str());
    }
    plat::UserDefaults& domain = Domain();
    domain.Remove(kKey);
    std::string why;
    // With nothing to store, the key stays removed and the next load from the file finds no list.
    if (!stored.empty() && !domain.Set(kKey, plat::Value(std::move(stored)), &why)) {
        std::fprintf(stderr, "Combine Info: the list cannot be stored: %s\n", why.c_str());
        return false;
    }
    if (!domain.Synchronize(&why)) {
        std::fprintf(stderr, "Combine Info: %s could not be written: %s\n", fPath.c_str(), why.c_str());
        return false;
    }
    return true;
}

void CombineList::Record(const std::string& key, const SEntry& entry) {
    std::lock_guard<std::mutex> guard(fMutex);
    // Entries stored by an earlier run stay beside this one.
    (void)LoadLocked();
    PutLocked(key, entry);
    (void)SaveLocked();  // reported by SaveLocked; the join goes on either way
}

// Returns a copy, so the caller can use the names after the lock is released; unused slots, held
// as empty strings, are left out.
std::set<std::string> CombineList::PartNames() {
    std::lock_guard<std::mutex> guard(fMutex);
    std::set<std::string> names;
    if (!LoadLocked()) return names;
    for (const auto& [key, entry] : fEntries)
        for (const std::string& part : entry.parts)
            if (!part.empty()) names.insert(part);
    return names;
}

void CombineList::Forget(const std::string& key) {
    std::lock_guard<std::mutex> guard(fMutex);
    // Without a stored list there is no entry to remove, so nothing is written.
    if (!LoadLocked()) return;
    RemoveLocked(key);
    (void)SaveLocked();  // reported by SaveLocked
}
