// The search by name pattern through a remote folder tree (command 17).
// Results go to the client's second listing or, in batches, to the window.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FindBatching.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/FolderWalk.h"
#include "engine/ProtocolLocation.h"

using namespace remoteops;

namespace {

std::mutex gBatchingMutex;
SFindHitBatching gBatching;

}  // namespace

void SetFindHitBatching(SFindHitBatching batching) {
    const std::lock_guard lock(gBatchingMutex);
    gBatching = batching;
}

SFindHitBatching FindHitBatching() {
    const std::lock_guard lock(gBatchingMutex);
    return gBatching;
}

namespace {

// Attribute bit that the search also takes for a folder.
constexpr std::uint32_t kFileAttrFolderToo = 8192;

bool IsSearchFolder(const FileInfoClass& entry) {
    return entry.attributes & (kFileAttrFolder | kFileAttrFolderToo);
}

// The hits not yet handed to the window, sent as one message whose request
// is the list (valid until the answer arrives).
class CHitBatch {
public:
    explicit CHitBatch(ZIziClient& client)
        : c(client), fBatching(FindHitBatching()), fLastSent(std::chrono::steady_clock::now()) {}

    // Hands one result on: into the second listing, or into the batch.
    bool Report(const FileInfoClass& entry, const XString& folder) {
        auto copy = std::make_unique<FileInfoClass>(entry);
        copy->displayName.Keep();  // the entry's own name, not the folder's
        copy->name = folder;
        CFileInfoList& into = EngineAccess::Op(c).findCollect ? c.fFoundList : fHits;
        if (!into.Add(copy.get())) return false;
        copy.release();  // the list owns it now
        SendIfDue();
        return true;
    }

    // Sends the batch when it is full or the last one went long enough ago.
    void SendIfDue() {
        if (fHits.Empty()) return;
        if (fHits.GetCount() < fBatching.hits && std::chrono::steady_clock::now() - fLastSent < fBatching.every)
            return;
        Send();
    }

    // What is held goes now (the search's end).
    void Send() {
        if (fHits.Empty()) return;
        CErrorKeeper keepError(c);
        c.fError = FtpFileFound;
        unsigned length = 0;
        CPortComm::AnswerBuffer data;
        // The answer only acknowledges the hits.
        (void)c.ForwardMsgAndWait(&fHits, &length, &data);
        fHits.RemoveAll();
        fLastSent = std::chrono::steady_clock::now();
    }

private:
    ZIziClient& c;
    const SFindHitBatching fBatching;
    CFileInfoList fHits;
    std::chrono::steady_clock::time_point fLastSent;
};

}  // namespace

bool ZIziClient::FindFile() {
    CProgressNote note(*this, "Finding files... ", true);
    XString back;
    if (!Pwd(&back)) back = fServer.currentFolder;
    const XString& start = fCmd.param2;
    if (!start.IsEmpty() && start != back && !Cwd(start.c_str())) {
        note.EndFailedBeforeStart();
        return false;
    }
    fOp.findPattern.SplitFileName(fCmd.param1.c_str(), false);
    const char first = fCmd.param3.IsEmpty() ? '\0' : fCmd.param3.CharacterAtIndex(0);
    fOp.findSubfolders = first == 'Y' || first == 'y';
    fOp.findCollect = std::isupper(static_cast<unsigned char>(first)) != 0;
    fFoundList.RemoveAll();
    fCount.fileCounter = 0;
    fCount.folderCounter = 0;
    fOp.findFoldersSearched = 0;
    const bool found = RecursivelyFindFile();
    note.End(found);
    if (back.IsEmpty() || !Cwd(back.c_str())) {
        // The search's outcome stands; without the folder the client asks PWD next time.
        (void)Cdup();
    }
    if (fError != FtpSendErr && fError != FtpRecvErr && fError != FtpClosedErr) fError = FtpNoErr;
    // Files and folders found, then the folders searched (what the Find window reports).
    char text[48];
    std::snprintf(text, sizeof text, "%u %u %u", fCount.fileCounter, fCount.folderCounter, fOp.findFoldersSearched);
    fCmd.resultText = text;
    return found;
}

namespace {

using EStep = CFolderWalk::EStep;

// The search as a walk: every item is matched, folders are entered when asked
// to search below; links are matched but never entered.
class CSearch final : public CFolderWalk::CVisitor {
public:
    explicit CSearch(ZIziClient& client) : c(client), fHits(client) {}
    // The hits still held go to the window.
    void SendHeld() { fHits.Send(); }
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.cached = true;  // hidden files and links are searched too; links are not followed
        return how;
    }

    bool Listed(CFileInfoList&, const XString&, int) override {
        ++EngineAccess::Op(c).findFoldersSearched;
        // Hits held while the listing came in go now when their time is due.
        fHits.SendIfDue();
        return true;
    }

    EStep File(FileInfoClass& entry, int) override {
        if (!EngineAccess::Op(c).findPattern.SearchingFileMatch(entry.name.c_str())) return EStep::kPassed;
        // A link to a folder below the top is found as a folder, and not entered.
        if (IsSearchFolder(entry))
            ++EngineAccess::Count(c).folderCounter;
        else
            ++EngineAccess::Count(c).fileCounter;
        return fHits.Report(entry, Here()) ? EStep::kDone : EStep::kStop;
    }

    EStep Folder(FileInfoClass& entry, int) override {
        if (EngineAccess::Op(c).findPattern.SearchingFileMatch(entry.name.c_str())) {
            ++EngineAccess::Count(c).folderCounter;
            if (!fHits.Report(entry, Here())) return EStep::kStop;
        }
        if (!EngineAccess::Op(c).findSubfolders || (entry.attributes & kFileAttrLink)) return EStep::kPassed;
        return EStep::kEnter;
    }

    EStep Refused(FileInfoClass&, int) override {
        // An unreadable folder is passed over; its refusal must not fail the next listing.
        if (c.fError == FtpReplyErr) c.fError = FtpNoErr;
        return EStep::kSkipped;
    }

    EStep Left(FileInfoClass&, int, bool walked, bool) override { return walked ? EStep::kDone : EStep::kStop; }

private:
    // The folder of the level being walked (the level's listing set it; the walk restores it on the way back).
    XString Here() const {
        XString folder = fWalk->Folder();
        folder.RemoveFinishedSlash(EngineAccess::Server(c).pathType);
        return folder;
    }

    ZIziClient& c;
    const CFolderWalk* fWalk = nullptr;
    CHitBatch fHits;
};

}  // namespace

bool ZIziClient::RecursivelyFindFile() {
    CSearch search(*this);
    CProtocolLocation here(*this);
    CFolderWalk walk(here, search);
    search.SetWalk(&walk);
    const bool walked = walk.WalkHere() && !walk.Count().stopped;
    search.SendHeld();
    return walked;
}
