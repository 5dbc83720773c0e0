// Listing a remote folder: the current folder (List), a subfolder expanded
// in place (List2), a listing with switches of its own (DoList), and what a
// listing tells about the server's path syntax. The bytes are read and parsed
// in ListingRead.cpp, links are tested in ListingLinks.cpp.
#include <cstring>

#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"

namespace {

constexpr const char* kListCommand = "LIST";
constexpr const char* kLongListCommand = "LIST -la";
// The switch GetListing adds to a plain LIST where permissions are shown.
constexpr const char* kLaSwitch = " -la";
constexpr const char* kUpFolder = "..";
// Parameter 1 of a listing command: "P" lists the current folder as it is
// known, without PWD; "O" (offline) always takes the cached listing.
constexpr const char* kKnownFolderParam = "P";
constexpr const char* kOfflineParam = "O";
constexpr const char* kDosDriveMark = ":\\";
constexpr std::size_t kDosDriveLength = 3;

// The trace level, time accounting and elapsed time of one listing.
class CListingScope {
public:
    explicit CListingScope(ZIziClient& client)
        : fClient(client), fStart(PreciseTime()), fSavedTrace(EngineAccess::Conn(client).traceLevel) {
        EngineAccess::Conn(client).timeAccounting = false;
        // A listing is no keep-alive, but it stays out of a reduced transcript.
        if (fSavedTrace == kTraceNoKeepAlive) client.SetSendToTranscript(kTraceNone);
    }
    ~CListingScope() {
        fClient.SetSendToTranscript(fSavedTrace);
        EngineAccess::Conn(fClient).timeAccounting = true;
        // The listing's time is no transfer time.
        EngineAccess::Stats(fClient).rateStartTime += PreciseTime() - fStart;
    }
    CListingScope(const CListingScope&) = delete;
    CListingScope& operator=(const CListingScope&) = delete;

    ETraceType SavedTrace() const { return fSavedTrace; }

private:
    ZIziClient& fClient;
    double fStart;
    ETraceType fSavedTrace;
};

void AddUpFolderEntry(CFileInfoList& list) {
    const plat::UString display = plat::UString::Lit(kUpFolder);
    // Adding to a list fails only for a null entry.
    (void)list.Add(new FileInfoClass(kUpFolder, 0, kFileAttrFolder, &display,
                                     static_cast<const FTIME_T*>(nullptr), nullptr, nullptr));
}

// A new listing: empty target, the parser reset and told about the server.
CFileInfoList& StartListing(ZIziClient& client, CFileInfoList* list) {
    CFileInfoList& target = list ? *list : client.fListing;
    target.RemoveAll();
    client.fParser.StartListing();
    client.fParser.SetSystText(EngineAccess::Server(client).systemText.str());
    client.fParser.SetRemoteNameConverter(EngineAccess::Conn(client).remoteConverter.get());
    return target;
}

const char* ListCommand(const CFtpSession& client) {
    return EngineAccess::Server(client).longListing ? kLongListCommand : kListCommand;
}

// The cached listing of `folder`, or null. Asking also tells the cache
// which folder a new listing file will belong to.
std::FILE* CachedListing(ZIziClient& client, const XString& folder) {
    OfflineCacheService* cache = client.GetOB();
    if (!cache) return nullptr;
    return cache->getOfflineInfo(EngineAccess::Conn(client).address.c_str(), EngineAccess::Conn(client).userName.c_str(), folder.c_str());
}

// A fresh listing replaces the cached one: the old file and its link names go.
void DropCachedListing(ZIziClient& client, std::FILE* cached) {
    if (cached) client.GetOB()->removeOldFile(cached);
}

// Whether a listing that failed over protected data may be asked again in
// clear: only under TLS, once, and where the connection's record allows it.
bool ClearDataAllowed(const CFtpSession& client) {
    if (!client.fCtrlSslOn || EngineAccess::Conn(client).clearDataChannel) return false;
    // Without the user's consent the listing must not travel unprotected.
    const CServerInfo* record = client.GetServerInfo();
    return record && record->protc;
}

// After a listing failed over protected data, where clear data is allowed:
// "PROT C". True when the listing may be asked again.
bool SwitchToClearData(CFtpSession& client) {
    CErrorKeeper keepError(client);
    // The failed listing's own end reply may still come first; reading
    // through FinishControlCommand skips it.
    if (client.SendCmd("PROT", "C") < 1 || !client.FinishControlCommand() || client.fReply.Class() != 2)
        return false;
    keepError.Drop();
    EngineAccess::Conn(client).clearDataChannel = true;
    EngineAccess::Server(client).showPermissions = true;
    client.SetLaFallback(true);
    client.fError = FtpNoErr;
    return true;
}

// Step 12 of a listing that succeeded: path type, end of the data command,
// link testing.
void FinishListing(ZIziClient& client, CFileInfoList& target, bool fromCache, const CListingScope& scope) {
    const XString folder = EngineAccess::Cmd(client).resultText;
    client.HelpRecognizeServerType(&folder);
    if (EngineAccess::Server(client).pathType == kSrvTypeGuess)
        EngineAccess::Server(client).pathType = static_cast<ESrvTypes>(client.fParser.GetListingFormat());
    if (!fromCache && client.fDataSocket >= 0) {
        const bool stopped = client.UserStopRequest();
        // The entries are read; a late refusal of the transfer leaves them valid.
        (void)client.FinishDataTransferCommand(stopped, stopped ? ZIziClient::kStoppedListRepeat : 0, true);
    }
    if (client.fParser.GetListingFormat() != kListingUnix ||
        !GetSwitchValue(client.fParser.GetKeepLinksSwitch(), client.Prefs().showAlias))
        return;
    const int firstLink = client.fFirstListedLink >= 0 ? client.fFirstListedLink : target.GetCount();
    client.CheckLinks(&target, fromCache, nullptr, firstLink);
    client.SetSendToTranscript(scope.SavedTrace());
    if (EngineAccess::Op(client).aliasLineWritten && GetSwitchValue(client.fResolveLinksSwitch, client.Prefs().resolveLinks) &&
        scope.SavedTrace() != kTraceNone)
        client.SendToTranscript("completed\r", kRTFNotice);
}

}  // namespace

const char* CFtpSession::ListingCommand() const { return ListCommand(*this); }

bool CFtpSession::ReadyToListAgain(const std::function<bool()>& reenter) {
    return ClearDataAllowed(*this) && reenter() && SwitchToClearData(*this);
}

std::string CFtpSession::FolderListingLine() const {
    std::string line = ListCommand(*this);
    if (fServer.showPermissions && !fServer.longListing) line += kLaSwitch;
    return line;
}

bool ZIziClient::List(CFileInfoList* list, const char* argument, bool cachePermitted) {
    CListingScope scope(*this);
    CFileInfoList& target = StartListing(*this, list);
    const bool ownList = list == nullptr;
    const bool knownFolder = fCmd.param1 == kKnownFolderParam;
    if (knownFolder) {
        fCmd.resultText = fServer.currentFolder;
    } else {
        XString folder;
        fCmd.resultText = Pwd(&folder) ? folder : XString();
    }
    if (ownList) {
        fResolveLinksSwitch = kSwitchFromPrefs;
        if (!knownFolder) fServer.currentFolder = fCmd.resultText;
        if (!IsRootDir(fCmd.resultText.c_str())) AddUpFolderEntry(target);
    }
    if (fError != FtpNoErr && fError != FtpFileFound) return false;

    const bool useCache = cachePermitted || (fCmd.param1 == kOfflineParam && ownList);
    std::FILE* cached = CachedListing(*this, fCmd.resultText);
    if (cached && !useCache) {
        // A listing of one named item leaves the folder's cached listing as it is.
        if (argument && *argument && *argument != '-') std::fclose(cached);
        else DropCachedListing(*this, cached);
        cached = nullptr;
    }
    const char* command = ListingCommand();
    const bool fromCache = cached != nullptr;
    bool listed;
    if (fromCache) {
        listed = GetListing(true, &target, cached, command, argument);
    } else {
        // Without the probe's answer PRET is simply not sent.
        (void)CheckForPret();
        listed = GetListing(false, &target, nullptr, command, argument);
        if (!listed && ReadyToListAgain([] { return true; }))
            listed = GetListing(false, &target, nullptr, command, argument);
        fListingEcho = false;
    }
    if (!listed) return false;
    FinishListing(*this, target, fromCache, scope);
    return true;
}

bool ZIziClient::List2(CFileInfoList* list, bool useCache) {
    CListingScope scope(*this);
    CFileInfoList& target = StartListing(*this, list);
    fCmd.resultText = fServer.currentFolder;
    const XString listingFolder = fCmd.resultText;
    AddUpFolderEntry(target);
    XString subfolder = fServer.currentFolder;
    subfolder.AppendRemotePathComponent(fCmd.param1.c_str(), kSrvTypeGuess, false);
    std::FILE* cached = CachedListing(*this, subfolder);
    if (cached && !useCache) {
        // Expanding a folder in place keeps its cached listing; only a listing of the folder itself replaces it.
        std::fclose(cached);
        cached = nullptr;
    }
    const char* command = ListingCommand();
    const bool fromCache = cached != nullptr;
    const bool changes = !fCmd.param1.IsEmpty();
    bool listed;
    if (fromCache) {
        listed = GetListing(true, &target, cached, command, nullptr);
    } else {
        if (changes && !Cwd(nullptr)) return false;
        // Without the probe's answer PRET is simply not sent.
        (void)CheckForPret();
        listed = GetListing(false, &target, nullptr, command, nullptr);
        // Into the subfolder again by its whole path: a relative change from
        // where the failed listing left the server could enter a nested
        // folder of the same name.
        if (!listed && ReadyToListAgain([&] { return !changes || Cwd(subfolder.c_str()); }))
            listed = GetListing(false, &target, nullptr, command, nullptr);
        fListingEcho = false;
    }
    if (listed) FinishListing(*this, target, fromCache, scope);
    // Back to the folder the window shows; a failure there leaves the
    // current folder as Cwd found it, which the next command works from.
    if (!fromCache && changes) (void)Cwd(listingFolder.c_str());
    return listed;
}

bool ZIziClient::DoList(CFileInfoList* list, bool3 hidden, bool3 links, bool3 resolve, const char* argument,
                        bool cachePermitted) {
    const ETraceType savedTrace = fLink.traceLevel;
    if (savedTrace != kTraceWithSegments) SetSendToTranscript(kTraceNone);
    const bool3 savedHidden = fParser.GetHiddenSwitch();
    const bool3 savedLinks = fParser.GetKeepLinksSwitch();
    const bool3 savedResolve = fResolveLinksSwitch;
    fParser.SetHiddenSwitch(hidden);
    fParser.SetKeepLinksSwitch(links);
    fResolveLinksSwitch = resolve;
    const bool listed = List(list, argument, cachePermitted);
    fParser.SetHiddenSwitch(savedHidden);
    fParser.SetKeepLinksSwitch(savedLinks);
    fResolveLinksSwitch = savedResolve;
    SetSendToTranscript(savedTrace);
    return listed;
}

void ZIziClient::HelpRecognizeServerType(const XString* folder) {
    if (folder) {
        const char* text = folder->c_str();
        const std::size_t length = std::strlen(text);
        if (length >= kDosDriveLength && std::strncmp(text + 1, kDosDriveMark, 2) == 0) {
            fServer.pathType = kSrvTypeDOS;
        } else if (length >= kDosDriveLength) {
            if (fServer.pathType == kSrvTypeDOS) fServer.pathType = kSrvTypeUnix;
        } else if (fParser.GetListingFormat() == kListingDOS) {
            // A DOS listing under a Unix-style root ("/").
            fServer.pathType = kSrvTypeUnix;
        }
    }
    if (fServer.pathType == kSrvTypeGuess && fServer.systemText.Find("VMS") >= 0) fServer.pathType = kSrvTypeVMS;
}
