// The droplet index and what it asks of the address book.
#include "services/NAppHelp.h"

#include <mutex>

#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"
#include "platform/UserDefaults.h"

namespace NAddressBook {

namespace {

// The one look-up shared by the process. The mutex guards every read and write of the function
// object, so the functions below lock it before touching the slot.
struct LookupSlot {
    std::mutex mutex;
    ServerLookup lookup;
};

// Built on the first call, which the language makes thread-safe, so the slot is ready however
// early a caller comes.
LookupSlot& Slot() {
    static LookupSlot slot;
    return slot;
}

}  // namespace

// The protocol table decides first; the two names here serve only codes it does not hold.
const char* IconForProtocol(std::int16_t protocol) {
    if (const SProtocolFacts* facts = FindProtocol(protocol)) return facts->iconName;
    return protocol == kProtocolPublished ? "PABServer" : "StdSrvIcn";
}

// A call that has already copied the old look-up may still run after this returns, so what the old
// one captures must outlive such calls.
void SetServerLookup(ServerLookup lookup) {
    std::lock_guard<std::mutex> lock(Slot().mutex);
    Slot().lookup = std::move(lookup);
}

bool HasServerLookup() {
    std::lock_guard<std::mutex> lock(Slot().mutex);
    return static_cast<bool>(Slot().lookup);
}

bool LookUpServer(const plat::UString& objectURI, CServerInfo& record) {
    ServerLookup lookup;
    {
        std::lock_guard<std::mutex> lock(Slot().mutex);
        // An empty copy makes the result false without a call.
        lookup = Slot().lookup;
    }
    // Called outside the lock so the address book may replace its look-up
    // from inside it.
    return lookup && lookup(objectURI, record);
}

}  // namespace NAddressBook

namespace NAppHelp {

namespace {

const char kObjectIdKey[] = "objectId";
const char kFolderKey[] = "folder";

}  // namespace

// An empty folder gives an empty path; joining it would name "/Ostrel ScriptIdx.plist" in the root
// folder.
std::string DropletIndexPath() {
    std::string folder = MainAppSuppFolder();
    if (folder.empty()) return std::string();
    return folder + "/" + kDropletIndexFileName;
}

bool SaveDroplet(const plat::UString& indexName, const plat::UString& objectId,
                 const plat::UString& folder) {
    std::string path = DropletIndexPath();
    if (path.empty()) return false;
    // The store reads the index as it finds it; an unreadable file is set
    // aside and the index starts empty.
    plat::UserDefaults index(path);
    plat::Dictionary entry{{kObjectIdKey, plat::Value(objectId)}, {kFolderKey, plat::Value(folder)}};
    // Set changes the store object; the result of Synchronize decides what the caller is told.
    if (!index.Set(indexName.ToUTF8(), plat::Value(std::move(entry)))) return false;
    return index.Synchronize();
}

std::optional<DropletEntry> LoadDropletEntry(const plat::UString& indexName) {
    std::string path = DropletIndexPath();
    if (path.empty()) return std::nullopt;
    plat::UserDefaults index(path);
    auto entry = index.GetDictionary(indexName.ToUTF8());
    if (!entry) return std::nullopt;
    auto objectId = entry->find(kObjectIdKey);
    // The object id is required, while a missing or non-text folder just leaves the result's
    // folder empty.
    if (objectId == entry->end() || objectId->second.AsString() == nullptr ||
        objectId->second.AsString()->Empty())
        return std::nullopt;
    auto folder = entry->find(kFolderKey);
    DropletEntry result{*objectId->second.AsString(), plat::UString()};
    if (folder != entry->end() && folder->second.AsString() != nullptr)
        result.folder = *folder->second.AsString();
    return result;
}

bool LoadDroplet(const plat::UString& indexName, CServerInfo* server) {
    if (server == nullptr) return false;
    auto entry = LoadDropletEntry(indexName);
    if (!entry) return false;
    // Filled apart from the caller's object, so *server stays unchanged on failure.
    CServerInfo record;
    if (!NAddressBook::LookUpServer(entry->objectId, record)) return false;
    // The droplet's folder replaces the looked-up one, even when empty.
    record.remote = CString(entry->folder);
    *server = record;
    return true;
}

}  // namespace NAppHelp
