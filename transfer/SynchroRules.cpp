/*
 * Turns the reason an item differs, together with the user's options, into what is recorded, what
 * its folder shows and which step the plan takes. These are pure functions of their arguments with
 * no shared state. GoverningChoice picks the option for a reason, and IsRecorded and
 * ReasonForFolder build on it; ActionFor reads the options itself because direction and item kind
 * count there too. MergeStates combines the folder reasons two at a time.
 */
#include "transfer/SynchroRules.h"

#include "core/LocalName.h"
#include "transfer/SynchroDatabase.h"

namespace synchro {
namespace {

using EDirection = SSynchroOptions::EDirection;

// Looked up by the exact pair (a, b), so each combination stands in the table in both orders.
struct SMergeRow {
    int a;
    int b;
    int result;
};
// Two reasons that pull both ways make the folder mixed; an item missing
// on one side beside a newer one keeps the newer reason.
constexpr SMergeRow kMergeTable[] = {
    {kRemoteOlder, kRemoteNewer, kMixed}, {kRemoteOlder, kRemoteOnly, kMixed},
    {kRemoteOlder, kLocalOnly, kRemoteOlder}, {kRemoteNewer, kRemoteOlder, kMixed},
    {kRemoteNewer, kRemoteOnly, kRemoteNewer}, {kRemoteNewer, kLocalOnly, kMixed},
    {kRemoteOnly, kRemoteOlder, kMixed}, {kRemoteOnly, kRemoteNewer, kRemoteNewer},
    {kRemoteOnly, kLocalOnly, kMixed}, {kLocalOnly, kRemoteOlder, kRemoteOlder},
    {kLocalOnly, kRemoteNewer, kMixed}, {kLocalOnly, kRemoteOnly, kMixed},
};

// A direction that is neither kUpload nor kDownload satisfies both this test and the next.
bool Downloads(const SSynchroOptions& options) { return options.direction != EDirection::kUpload; }
bool Uploads(const SSynchroOptions& options) { return options.direction != EDirection::kDownload; }

}  // namespace

// The order of merging does not matter: kSame is neutral, and kMixed, once reached, stays.
// kRemoteOnly with kRemoteNewer gives kRemoteNewer, and a kLocalOnly after that gives kMixed, as
// it would have given with kRemoteOnly alone.
int MergeStates(int a, int b) {
    if (a == b) return a;
    if (a == kMixed || b == kMixed) return kMixed;
    if (b == kSame) return a;
    if (a == kSame) return b;
    for (const SMergeRow& row : kMergeTable)
        if (row.a == a && row.b == b) return row.result;
    return a;
}

std::uint16_t GoverningChoice(int reason, const SSynchroOptions& options) {
    switch (reason) {
        case kRemoteOnly: return options.remoteOnly;
        case kRemoteNewer: case kSizeDiffers: return options.remoteNewer;
        case kRemoteOlder: return options.localNewer;
        case kLocalOnly: return options.localOnly;
        // kSame and kMixed have no option of their own, so IsRecorded is false for them.
        default: return SSynchroOptions::kLeave;
    }
}

bool IsRecorded(int reason, const SSynchroOptions& options) {
    // Sizes that differ matter to either side that is copied from.
    if (reason == kSizeDiffers)
        return options.remoteNewer != SSynchroOptions::kLeave || options.localNewer != SSynchroOptions::kLeave;
    return GoverningChoice(reason, options) != SSynchroOptions::kLeave;
}

// Loses the difference ActionFor depends on, so that one needs the reason as first found: when
// only uploading, kSizeDiffers can give kUploadFile, but kRemoteNewer gives 0.
int StoredReason(int reason) { return reason == kSizeDiffers ? kRemoteNewer : reason; }

int ReasonForFolder(int reason, const SSynchroOptions& options) {
    return GoverningChoice(reason, options) == SSynchroOptions::kListOnly ? kSame : StoredReason(reason);
}

// Lone items are deleted only in a one-way run: with both directions allowed, the copying branch
// returns first. When only uploading, a kRemoteOnly item set to kAct gives kDeleteRemote if
// deleteLoneItems is on, otherwise 0.
int ActionFor(int reason, bool isFolder, const SSynchroOptions& options) {
    constexpr std::uint16_t kAct = SSynchroOptions::kAct;
    switch (reason) {
        case kRemoteOnly:
            if (options.remoteOnly != kAct) return 0;
            // The folder step makes just the folder, so files inside need steps of their own;
            // kUploadFolder below sends a folder with its contents.
            if (Downloads(options)) return isFolder ? SynchroDatabase::kMakeLocalFolder : SynchroDatabase::kDownload;
            return options.deleteLoneItems ? SynchroDatabase::kDeleteRemote : 0;
        case kRemoteNewer:
            return options.remoteNewer == kAct && Downloads(options) && !isFolder ? SynchroDatabase::kDownload : 0;
        case kRemoteOlder:
            return options.localNewer == kAct && Uploads(options) && !isFolder ? SynchroDatabase::kUploadFile : 0;
        case kSizeDiffers:
            // Both ways, the server's copy is the one kept: sizes say nothing of which is newer.
            if (isFolder) return 0;
            // Once downloads are allowed, localNewer is not consulted, even if remoteNewer leads
            // to no step.
            if (Downloads(options)) return options.remoteNewer == kAct ? SynchroDatabase::kDownload : 0;
            return options.localNewer == kAct ? SynchroDatabase::kUploadFile : 0;
        case kLocalOnly:
            if (options.localOnly != kAct) return 0;
            if (Uploads(options)) return isFolder ? SynchroDatabase::kUploadFolder : SynchroDatabase::kUploadFile;
            return options.deleteLoneItems ? SynchroDatabase::kDeleteLocal : 0;
        default:
            return 0;
    }
}

// Adds one component per call; deeper paths are built by feeding the result back in, as
// RememberUpload does.
std::string RemotePath(const std::string& folder, const std::string& name, ESrvTypes type) {
    XString path(folder.c_str());
    path.AppendRemotePathComponent(name.c_str(), type, false);
    return path.str();
}

bool IsPairableName(std::string_view name) {
    std::string local;
    return SafeLocalComponent(name, &local) && local == name;
}

}  // namespace synchro
