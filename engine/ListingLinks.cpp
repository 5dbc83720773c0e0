// Which links of a Unix listing lead to folders: each link's target is
// entered once (when the preference asks for it) and the answer is kept in
// the folder's link-name file, so a listing read back from the cache knows
// its folder links without asking the server.
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpClient.h"
#include "engine/OfflineFiles.h"

namespace {

// CheckLink's results.
enum ELinkResult : int { kLinkUnchecked = 0, kLinkToFolder = 1, kLinkNotFolder = 2 };

constexpr char kLinkArrow = '>';

bool ResolveLinks(const ZIziClient& client) { return GetSwitchValue(client.fResolveLinksSwitch, client.Prefs().resolveLinks); }

// The target of "name -> target": after the first ">", blanks and further ">" skipped.
const char* LinkTarget(const char* arrow) {
    const char* p = arrow;
    while (*p == kLinkArrow || *p == ' ' || *p == '\t') ++p;
    return p;
}

// The link's own name: before the first ">", without the trailing blanks, "-" and ">".
XString LinkOwnName(const char* name, const char* arrow) {
    const char* end = arrow;
    while (end > name && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '-' || end[-1] == kLinkArrow)) --end;
    return XString(name, 0, static_cast<int>(end - name));
}

// The transcript line of the first link entered in one run of CheckLinks.
void AnnounceResolving(ZIziClient& client) {
    if (!EngineAccess::Op(client).resolvingAliases) return;
    EngineAccess::Op(client).resolvingAliases = false;
    if (EngineAccess::Conn(client).traceLevel == kTraceNone) return;
    client.SendToTranscript("Resolving aliases... ", kRTFNotice);
    EngineAccess::Op(client).aliasLineWritten = true;
    if (EngineAccess::Conn(client).traceLevel == kTraceWithSegments)
        client.SendToTranscript("\r", kRTFNotice);
    else
        client.SetSendToTranscript(kTraceNone);
}

// Where CheckLinks returns after entering link targets.
XString ReturnFolder(ZIziClient& client) {
    if (ResolveLinks(client) && (EngineAccess::Cmd(client).resultText.IsEmpty() || EngineAccess::Server(client).currentFolder.IsEmpty())) {
        // Always true: it only clears the flag.
        (void)client.TurnOffCWDPWDOptimization();
        XString folder;
        // Without an answer there is no folder to return to; CDUP stands in.
        (void)client.Pwd(&folder);
        return folder;
    }
    return EngineAccess::Cmd(client).resultText.IsEmpty() ? EngineAccess::Server(client).currentFolder : EngineAccess::Cmd(client).resultText;
}

}  // namespace

bool ZIziClient::CheckLink(const char* name, const char* folder, int& result, XString& linkName,
                           std::FILE* linkFile) {
    result = kLinkUnchecked;
    linkName = "";
    for (int poll = 0; poll < kLinkWaitPolls; ++poll) {
        const ECommands running = fCmd.current.Get();
        if (running != cmdCwd && running != cmdCdup) break;
        ShortWait(kLinkWaitMicros);
    }
    const bool arrows = Features().linkTargetsInNames;
    const char* arrow = arrows ? std::strchr(name, kLinkArrow) : nullptr;
    if (arrows && !arrow) return true;
    const XString target = arrows ? XString(LinkTarget(arrow)) : XString(name);
    if (!ResolveLinks(*this)) {
        result = kLinkNotFolder;
    } else if (!linkFile) {
        AnnounceResolving(*this);
        if (!Cwd(target.c_str())) {
            result = kLinkNotFolder;
        } else {
            // Coming back fails only with the connection, which the caller sees next.
            (void)(folder && *folder ? Cwd(folder) : Cdup());
            result = kLinkToFolder;
        }
    }
    linkName = arrows ? LinkOwnName(name, arrow) : XString(name);
    if (ResolveLinks(*this) && linkFile)
        result = LinkFileContainsFileName(linkName.c_str(), linkFile) ? kLinkToFolder : kLinkNotFolder;
    return true;
}

void ZIziClient::CheckLinks(CFileInfoList* list, bool fromCache, const char* folder, int firstLink) {
    CErrorKeeper keepError(*this);
    const ETraceType savedTrace = fLink.traceLevel;
    if (folder && *folder) SetSendToTranscript(kTraceNone);
    fOp.resolvingAliases = true;
    fOp.aliasLineWritten = false;
    OfflineCacheService* cache = GetOB();
    std::FILE* linkFile = nullptr;
    XString returnFolder;
    if (fromCache) {
        const XString key = folder && *folder ? XString(folder) : fCmd.resultText;
        if (cache) linkFile = cache->getOfflineLinkInfo(fLink.address.c_str(), fLink.userName.c_str(), key.c_str(), false);
    } else {
        if (cache) linkFile = cache->getTempLinkID();
        returnFolder = ReturnFolder(*this);
    }
    int tested = 0;
    FileInfoClass* entry = nullptr;
    for (int index = firstLink; list->AreMoreFiles(index);) {
        if (!list->Get(entry, index) || !entry || !(entry->attributes & kFileAttrLink)) continue;
        if (UserStopRequest()) {
            entry->attributes |= kFileAttrLinkUnchecked;
            continue;
        }
        int result = kLinkUnchecked;
        XString linkName;
        // A cached link-name file answers; a new one only records answers. A
        // cached listing without one has no folder links: the server, maybe
        // gone, is not asked.
        const bool3 resolve = fResolveLinksSwitch;
        if (fromCache && !linkFile) fResolveLinksSwitch = kSwitchOff;
        CheckLink(entry->name.c_str(), returnFolder.c_str(), result, linkName, fromCache ? linkFile : nullptr);
        fResolveLinksSwitch = resolve;
        ++tested;
        if (result == kLinkUnchecked) {
            entry->attributes |= kFileAttrLinkUnchecked;
            continue;
        }
        if (!linkName.IsEmpty() && linkName != entry->name) {
            // The target the line named stays with the entry: sizes count what it leads to once.
            if (const char* arrow = std::strchr(entry->name.c_str(), kLinkArrow)) {
                const std::string_view target(LinkTarget(arrow));
                if (!target.empty()) entry->data = std::make_shared<const plat::Value>(plat::Data(target.begin(), target.end()));
            }
            entry->name = linkName;
        }
        if (result != kLinkToFolder) continue;
        entry->attributes |= kFileAttrFolder;
        // A name that cannot be recorded is tested again next time.
        if (!fromCache) (void)OfflineFiles::AddLinkToFile(linkName.c_str(), linkFile);
    }
    if (!fromCache) {
        // A link-name file that cannot be indexed only costs a new test later.
        if (cache) (void)cache->confirmLink(linkFile);
        if (tested > 0 && ResolveLinks(*this)) {
            const XString& back = fCmd.resultText.IsEmpty() ? returnFolder : fCmd.resultText;
            // A failed CDUP leaves the folder to the next PWD.
            if (!back.IsEmpty() && !Cwd(XString(back).c_str())) (void)Cdup();
        }
    } else if (linkFile) {
        std::fclose(linkFile);  // read only: nothing to lose
    }
    SetSendToTranscript(savedTrace);
}

bool ZIziClient::LinkFileContainsFileName(const char* name, std::FILE* file) {
    return GetOB() && file && OfflineFiles::LinkFileContainsFileName(name, file);
}

void ZIziClient::AddLinkToFile(const char* name, std::FILE* file) {
    // Without a file there is nothing to record; a failed write only costs a later test.
    (void)OfflineFiles::AddLinkToFile(name, file);
}
