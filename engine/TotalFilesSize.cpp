// The size pass before a transfer (GetTotalFilesSize): the bytes and the
// files of a remote list, folders counted through their listings; each
// folder of the list is given its own total as its size. The comparison
// with a local folder for synchronisation is the synchronisation's own walk
// (transfer/FolderComparison): in that mode the pass counts like a plain one.
#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/RemoteWalkLevel.h"

namespace {

constexpr std::uint32_t kAttrLinkToFolder = 0x2000;

class CSizePass {
public:
    explicit CSizePass(ZIziClient& client) : c(client) {}
    // False when the count stopped early.
    bool Count(CFileInfoList* list, int first, bool top, unsigned long long* total);

private:
    bool CountFolder(const FileInfoClass& entry, unsigned long long* total);
    ZIziClient& c;
};

bool CSizePass::Count(CFileInfoList* list, int first, bool top, unsigned long long* total) {
    FileInfoClass* entry = nullptr;
    for (int index = first; list->Get(entry, index);) {
        if (c.UserStopRequest()) return false;
        if (entry->name == ".." || entry->name == "." || entry->name.IsEmpty()) continue;
        const bool isLink = (entry->attributes & kFileAttrLink) != 0;
        if (isLink && !top && !c.Prefs().followLinks) continue;
        const bool isFolder = (entry->attributes & kFileAttrFolder) != 0 ||
                              (isLink && top && (entry->attributes & kAttrLinkToFolder) != 0);
        if (!isFolder) {
            *total += entry->size;
            ++EngineAccess::Count(c).fileCounter;
            ++EngineAccess::Count(c).filesFound;
            continue;
        }
        // A link to a folder below the top is not followed: it could loop.
        if (isLink && !top) continue;
        const unsigned long long before = *total;
        const bool counted = CountFolder(*entry, total);
        // A folder of the list carries what it holds: the window's size
        // notice and the queue row of a folder read it from the entry.
        if (top) entry->size = *total - before;
        if (!counted) return false;
    }
    return true;
}

bool CSizePass::CountFolder(const FileInfoClass& entry, unsigned long long* total) {
    XString back;
    if (!c.Pwd(&back)) back = "";
    const CRemoteWalkLevel level(c, entry.name);
    if (!level.Allowed()) return false;
    if (!c.Cwd(entry.name.c_str())) {
        // A folder that cannot be entered is asked about when the transfer gets there.
        const bool lost = c.fError == FtpSendErr || c.fError == FtpRecvErr || c.fError == FtpClosedErr;
        if (!lost) c.fError = FtpNoErr;
        return !lost;
    }
    ++EngineAccess::Count(c).folderCounter;
    CFileInfoList listing;
    bool counted = c.DoList(&listing, kSwitchFromPrefs, kSwitchOn,
                            c.Prefs().followLinks ? kSwitchOn : kSwitchOff, nullptr, true);
    if (counted) counted = Count(&listing, 0, false, total);
    const bool returned = !back.IsEmpty() ? c.Cwd(back.c_str()) : c.Cdup();
    return counted && returned;
}

}  // namespace

unsigned long long ZIziClient::GetTotalFilesSize(CFileInfoList* list, int first, bool* complete,
                                                 plat::FSRef* /*localFolder*/, const char* /*folder*/,
                                                 int* /*counters*/, unsigned long long* /*bytes*/) {
    unsigned long long total = 0;
    fCount.filesFound = 0;
    CSizePass pass(*this);
    const bool whole = list && pass.Count(list, first, true, &total);
    if (complete && !whole) *complete = false;
    return total;
}
