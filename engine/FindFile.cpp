// The search by name pattern through a remote folder tree (command 17).
// Results go to the client's second listing or, one by one, to the window.
#include <cctype>
#include <cstdio>
#include <memory>

#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/FolderWalk.h"
#include "engine/ProtocolLocation.h"

using namespace remoteops;

namespace {

// Attribute bit that the search also takes for a folder.
constexpr std::uint32_t kFileAttrFolderToo = 8192;

bool IsSearchFolder(const FileInfoClass& entry) {
    return entry.attributes & (kFileAttrFolder | kFileAttrFolderToo);
}

// Hands one result on: into the second listing, or to the window as
// message 1 whose request is the entry (valid until the answer arrives).
bool Report(ZIziClient& c, const FileInfoClass& entry, const XString& folder) {
    auto copy = std::make_unique<FileInfoClass>(entry);
    copy->displayName.Keep();  // the entry's own name, not the folder's
    copy->name = folder;
    if (EngineAccess::Op(c).findCollect) {
        if (!c.fFoundList.Add(copy.get())) return false;
        copy.release();  // the list owns it now
        return true;
    }
    CErrorKeeper keepError(c);
    c.fError = FtpFileFound;
    unsigned length = 0;
    CPortComm::AnswerBuffer data;
    // The answer only acknowledges the result.
    (void)c.ForwardMsgAndWait(copy.get(), &length, &data);
    return true;
}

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
    explicit CSearch(ZIziClient& client) : c(client) {}
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.cached = true;  // hidden files and links are searched too; links are not followed
        return how;
    }

    bool Listed(CFileInfoList&, const XString&, int) override {
        ++EngineAccess::Op(c).findFoldersSearched;
        return true;
    }

    EStep File(FileInfoClass& entry, int) override {
        if (!EngineAccess::Op(c).findPattern.SearchingFileMatch(entry.name.c_str())) return EStep::kPassed;
        // A link to a folder below the top is found as a folder, and not entered.
        if (IsSearchFolder(entry))
            ++EngineAccess::Count(c).folderCounter;
        else
            ++EngineAccess::Count(c).fileCounter;
        return Report(c, entry, Here()) ? EStep::kDone : EStep::kStop;
    }

    EStep Folder(FileInfoClass& entry, int) override {
        if (EngineAccess::Op(c).findPattern.SearchingFileMatch(entry.name.c_str())) {
            ++EngineAccess::Count(c).folderCounter;
            if (!Report(c, entry, Here())) return EStep::kStop;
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
};

}  // namespace

bool ZIziClient::RecursivelyFindFile() {
    CSearch search(*this);
    CProtocolLocation here(*this);
    CFolderWalk walk(here, search);
    search.SetWalk(&walk);
    return walk.WalkHere() && !walk.Count().stopped;
}
