// The upload command (PutFiles): the list's header gives the destination,
// the transfer type and the options; the destination is entered and listed,
// the window is told the sizes, and SendFilesFromList sends the items.
#include <optional>

#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/LoginSupport.h"
#include "engine/StoppedTransfer.h"
#include "engine/StoreSupport.h"
#include "engine/MoveRule.h"
#include "engine/TransferLists.h"

plat::UString ZIziClient::sAscii;
plat::UString ZIziClient::sBinary;

namespace {

using namespace transferlist::upload;

FileInfoClass* Header(CFileInfoList* list) {
    FileInfoClass* entry = nullptr;
    int index = 0;
    if (!list || !list->Get(entry, index)) return nullptr;
    return entry;
}

// Whether GetTotalLocalFilesSize had to add up a size the list did not carry: a folder's, or a
// followed link's.
bool SizesAddedUp(ZIziClient& c, CFileInfoList* list) {
    FileInfoClass* entry = nullptr;
    int index = 1;
    while (list && list->Get(entry, index)) {
        if (entry->name == ".." || !entry->spec) continue;
        if ((entry->attributes & kAttrFolder) || ((entry->attributes & kAttrAlias) && c.Prefs().localLinks)) return true;
    }
    return false;
}

class CUpload {
public:
    CUpload(ZIziClient& client, bool all) : c(client), fAll(all) {}
    bool Run();

private:
    bool ReadHeader();
    bool ChooseType();
    bool EnterDestination();
    void UseQueuedNames();
    bool CountAndAnnounce();
    bool Send();
    bool RemoveSentSources();
    void AfterSend();

    ZIziClient& c;
    const bool fAll;
    CFileInfoList* fList = nullptr;
    std::uint32_t fFlags = 0;
    std::uint64_t fSelector = 0;
    XString fFolder;
    XString fNewName;
    bool fHasNewName = false;
    XString fKept;
    CFileInfoList fListing;
    bool fListed = false;
    std::optional<login::CQuietTrace> fQuiet;
};

bool CUpload::Run() {
    fKept = EngineAccess::Server(c).currentFolder;
    if (fKept.IsEmpty() && !c.Pwd(&fKept)) {
        // Without a known folder the command stays where the upload leaves it.
        fKept = "";
        c.fError = FtpNoErr;
    }
    if (!EngineAccess::Cmd(c).rerun && !c.fQueueClient) c.ClearDatabaseTM();
    EngineAccess::Op(c).uploadIncomplete = false;
    if (!ReadHeader()) return false;
    EngineAccess::Op(c).autoTypeChosen = false;
    if (!ChooseType()) return false;
    const bool ready = EnterDestination() && CountAndAnnounce();
    fQuiet.reset();
    if (!ready) {
        c.FreeUploadBuffer();
        return false;
    }
    return Send();
}

bool CUpload::ReadHeader() {
    FileInfoClass* header = Header(EngineAccess::Cmd(c).paramList.get());
    if (!header) {
        c.fError = FtpInitErr;
        return false;
    }
    fList = EngineAccess::Cmd(c).paramList.get();
    fFlags = header->attributes;
    fSelector = header->size;
    const XString& name = header->name;
    if (fFlags & kHeaderWholeFolder) {
        fFolder = name;
        return true;
    }
    // A "/" after the first character ends the folder; what follows is the new name.
    const int slash = name.Length() > 1 ? XString(name.c_str() + 1).Find("/") : -1;
    if (slash >= 0) {
        fFolder = name.Left(slash + 1);
        fNewName = name.Mid(slash + 2);
    } else {
        fNewName = name;
    }
    fHasNewName = !fNewName.IsEmpty();
    return true;
}

bool CUpload::ChooseType() {
    const bool sendable = fSelector == kSelectAuto || fSelector == kSelectAutoToo || fSelector == kSelectBinary ||
                          fSelector == kSelectText;
    // Selector 4 (and anything unknown) asks that nothing be sent, whatever the protocol.
    if (!sendable) {
        c.fError = FtpInitErr;
        return false;
    }
    if (!c.Features().textTransfers) {
        c.fTransferType = 'I';
        return true;
    }
    switch (fSelector) {
        case kSelectAuto:
        case kSelectAutoToo:
            c.fTransferType = EngineAccess::Server(c).unixServer && c.Prefs().optTextFiles ? 'I' : 'X';
            EngineAccess::Op(c).autoTypeChosen = true;
            break;
        case kSelectBinary: c.fTransferType = 'I'; break;
        default: c.fTransferType = 'A'; break;
    }
    // The preparing exchanges stay out of a transcript that hides keep-alives.
    fQuiet.emplace(c);
    if (c.fTransferType == 'X') {
        c.PrepareFileNameTemplates(c.fTextTemplates, c.Prefs().asTextTemplates.c_str());
    } else {
        if (!c.SetTransferMode(c.fTransferType == 'A', nullptr)) return false;
    }
    if (c.fTransferType == 'X' || c.fTransferType == 'A') c.AllocateUploadBuffer(ZIziClient::kUploadBufferSize);
    return true;
}

bool CUpload::EnterDestination() {
    if (!fFolder.IsEmpty()) {
        if (!c.Cwd(fFolder.c_str())) return false;
        if (fFlags & kHeaderWholeFolder) c.ClearCachedListing(fFolder.c_str());
        if (fFolder == "..") {
            if (!c.Pwd(nullptr)) return false;
            c.ClearCachedListing(EngineAccess::Server(c).currentFolder.c_str());
        }
    }
    if ((fFlags & kHeaderPlain) || fAll) return true;
    // A few items (a queued row has one) ask about their own names: a listing of a large
    // destination for each row would make a queue of rows into one folder quadratic.
    if (fList->GetCount() - 1 < store::kListDestinationFromItems) {
        EngineAccess::Op(c).lookUpEachName = true;
        UseQueuedNames();
        return true;
    }
    fListed = c.DoList(&fListing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false);
    return fListed;
}

// A queue's file sent into a folder under its own name asks the queue's listing of that
// folder, taken here by the first such upload of the queue's run; a listing that cannot be
// taken leaves the folder's uploads asking the server.
void CUpload::UseQueuedNames() {
    const std::shared_ptr<CUploadNames>& names = c.fUploadNames;
    const XString& here = EngineAccess::Server(c).currentFolder;
    FileInfoClass* item = nullptr;
    int index = 1;
    if (!names || !(fFlags & kHeaderWholeFolder) || fHasNewName || fList->GetCount() != 2 || here.IsEmpty() ||
        !fList->Get(item, index) || !item->spec || (item->attributes & kAttrFolder))
        return;
    const std::string key = CUploadNames::Key(EngineAccess::Conn(c).address.c_str(), EngineAccess::Conn(c).userName.c_str(),
                                              here.c_str());
    if (names->Claim(key)) {
        CFileInfoList listing;
        if (c.DoList(&listing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false)) {
            names->Store(key, listing);
        } else {
            names->GiveUp(key);
            c.fError = FtpNoErr;
            return;
        }
    }
    EngineAccess::Op(c).uploadNames = names;
    EngineAccess::Op(c).uploadNamesKey = key;
}

bool CUpload::CountAndAnnounce() {
    c.fLocalSizes.Reset();
    c.fLocalSizes.SetSizeRule(EngineAccess::Op(c).sizeRule);
    c.fLocalSizes.SetStopTest([&client = c] { return client.UserStopRequest(); });
    if (!fAll) {
        const unsigned long long total = c.GetTotalLocalFilesSize(fList);
        if (total == CLocalSizes::kStopped) {
            if (c.fError == FtpNoErr) c.fError = FtpUserErr;
            return false;
        }
        EngineAccess::Stats(c).jobTotal = static_cast<double>(total);
    }
    if (c.UserStopRequest()) {
        c.fError = FtpUserErr;
        return false;
    }
    EngineAccess::Op(c).allFiles = fAll;
    if (fAll) return true;
    if (c.ItemSizesKnown() && !SizesAddedUp(c, fList)) return true;
    // The window notes the sizes; Cancel ends the command before anything is sent.
    const int answer = question::Ask(c, FtpSetSize2, ZIziClient::kAnswerMaskOkCancel, fList);
    c.fError = FtpNoErr;
    return answer != kAnswerCancel;
}

bool CUpload::Send() {
    if (!fAll) {
        EngineAccess::Stats(c).jobBytes = 0;
        const double now = PreciseTime();
        EngineAccess::Stats(c).rateStartTime = now;
        EngineAccess::Stats(c).estimateStartTime = now;
        EngineAccess::Stats(c).lastRateMsgTime = now;
    }
    const bool sent = c.SendFilesFromList(fList, fListed ? &fListing : nullptr,
                                          fHasNewName ? &fNewName : nullptr);
    EngineAccess::Op(c).allFiles = false;
    c.FreeUploadBuffer();
    {
        CErrorKeeper keepError(c);
        AfterSend();
        if (!sent) return false;
        keepError.Drop();
    }
    if (fFlags & kHeaderMove) return RemoveSentSources();
    return true;
}

// A move removes each local source that arrived whole; a skipped or failed
// item keeps its source. The engine removes them itself: no window or queue
// answer stands between a finished move and its originals.
bool CUpload::RemoveSentSources() {
    const moverule::SMoveEnd end{true, c.WasAnyCancelRequest() != 0, c.fError};
    bool removed = true;
    for (const std::size_t source : moverule::SourcesToRemove(end, EngineAccess::Op(c).uploadSources)) {
        FileInfoClass* entry = nullptr;
        int index = static_cast<int>(source) + 1;
        if (!fList->Get(entry, index) || !entry->spec) continue;
        if (!CMacFS::RemoveDirectory(entry->spec->path.c_str())) removed = false;
    }
    if (removed) return true;
    // What arrived stays sent; the originals that remain are named by the error.
    c.fError = FtpDelErr;
    return false;
}

void CUpload::AfterSend() {
    if ((fFlags & kHeaderWholeFolder) && !fFolder.IsEmpty())
        c.ClearCachedListing(fFolder.c_str());
    else
        c.ClearCachedListing(EngineAccess::Server(c).currentFolder.c_str());
    if (!(fFlags & kHeaderStay) && !fKept.IsEmpty()) {
        // A failure leaves its error; the caller decides which error stands.
        (void)c.Cwd(fKept.c_str());
    }
    if (fFlags & kHeaderPlain) (void)c.Pwd(nullptr);  // same: the error stays for the caller
}

}  // namespace

bool ZIziClient::PutFiles(bool all) {
    fOp.enteredLocalFolders.clear();
    fOp.lookUpEachName = false;
    CUpload upload(*this, all);
    const bool done = transferstop::ReportStop(*this, upload.Run());
    fOp.lookUpEachName = false;
    fOp.uploadNames.reset();
    fOp.uploadNamesKey.clear();
    // Given for one command: the owner gives them again to the next one that may use them.
    fUploadNames.reset();
    // A port read ahead for a file the upload then left unsent is no later command's.
    ForgetAnswersAhead();
    fOp.enteredLocalFolders.clear();
    if (done) FreeParams();
    return done;
}

unsigned long long ZIziClient::GetTotalLocalFilesSize(CFileInfoList* list) {
    unsigned long long total = 0;
    FileInfoClass* entry = nullptr;
    int index = 1;
    while (list && list->Get(entry, index)) {
        if (entry->name == ".." || !entry->spec) continue;
        if (entry->attributes & kAttrFolder) {
            const std::uint64_t size = fLocalSizes.FolderSize(entry->spec->path);
            if (size == CLocalSizes::kStopped) return CLocalSizes::kStopped;
            entry->size = size;
        } else if ((entry->attributes & kAttrAlias) && Prefs().localLinks) {
            std::uint64_t size = 0;
            // An alias whose target cannot be read adds nothing.
            if (!CMacFS::GetSize(*entry->spec, size, fOp.sizeRule)) continue;
            entry->size = size;
        }
        total += entry->size;
    }
    return total;
}

unsigned long long ZIziClient::GetSizeOfTMFolder(XString folder) {
    return fResumeTable ? fResumeTable->GetSizeOfFolder(folder.c_str()) : 0;
}
