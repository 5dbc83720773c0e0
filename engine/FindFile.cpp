// The search by name pattern through a remote folder tree (command 17).
// Results go to the client's second listing or, one by one, to the window.
#include <cctype>
#include <cstdio>
#include <memory>

#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/RemoteWalkLevel.h"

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

bool ZIziClient::RecursivelyFindFile() {
    XString here;
    if (!Pwd(&here)) here = "";
    here.RemoveFinishedSlash(fServer.pathType);
    CFileInfoList list;
    // Hidden files and links are searched too; links are not followed.
    if (!DoList(&list, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, true)) return false;
    ++fOp.findFoldersSearched;
    FileInfoClass* entry = nullptr;
    for (int i = 0; list.AreMoreFiles(i);) {
        if (!list.Get(entry, i)) break;
        if (UserStop()) return false;
        const bool matches = fOp.findPattern.SearchingFileMatch(entry->name.c_str());
        if (!IsSearchFolder(*entry)) {
            if (matches) {
                ++fCount.fileCounter;
                if (!Report(*this, *entry, here)) return false;
            }
            continue;
        }
        if (IsDotName(entry->name)) continue;
        if (matches) {
            ++fCount.folderCounter;
            if (!Report(*this, *entry, here)) return false;
        }
        if (!fOp.findSubfolders || (entry->attributes & kFileAttrLink)) continue;
        const CRemoteWalkLevel level(*this, entry->name);
        if (!level.Allowed()) return false;
        if (!Cwd(entry->name.c_str())) {
            // An unreadable folder is passed over; its refusal must not fail the next listing.
            if (fError == FtpReplyErr) fError = FtpNoErr;
            continue;
        }
        fError = FtpNoErr;
        const bool searched = RecursivelyFindFile();
        if (here.IsEmpty() || !Cwd(here.c_str())) {
            if (!Cdup()) return false;
        }
        if (!searched) return false;
    }
    return true;
}
