// Renaming and moving remote items: RNFR and RNTO, the question about a
// name that is already taken, and the cached listings a rename makes stale.
#include "core/Dir.h"
#include "core/MacFS.h"
#include "engine/LoginSupport.h"
#include "engine/Questions.h"
#include "engine/RemoteOpsSupport.h"

using namespace remoteops;

namespace {

// The "move out of the destination" bit of the carrier entry of command 15.
constexpr std::uint32_t kMoveOutOfDestination = 0x01;
constexpr int kVmsDirSuffixLength = 4;  // ".DIR"

// The two names of command 14 from its list; false when the list lacks them.
bool TakeRenameNames(ZIziClient& c) {
    if (!c.fParamList || c.fParamList->GetCount() < 2) {
        c.fError = FtpInitErr;
        return false;
    }
    FileInfoClass* entry = nullptr;
    int i = 0;
    c.fParamList->Get(entry, i);
    c.fParam1 = entry->name;
    c.fParamList->Get(entry, i);
    c.fParam2 = entry->name;
    c.fParamList->RemoveFirstItem();
    c.fParamList->RemoveFirstItem();
    return true;
}

// True when the new name is free or the user agreed to use it anyway.
bool MayTakeName(ZIziClient& c) {
    if (!c.fParamList->FileExist(c.fParam2.c_str())) return true;
    CString shown;
    CMacFS::RemoteFileNameToMac(c.fParam2.c_str(), shown, c.fRemoteConverter, false);
    const plat::UString request = question::TextRequest(shown.ToUTF8());
    const int answer =
        question::Ask(c, FtpFileExistErr, kRenameAnswerMask, &request, nullptr, question::EMemory::kForget);
    if (answer != kAnswerYes) return false;
    c.fError = FtpNoErr;
    return true;
}

void ClearRenamedListings(ZIziClient& c, const XString& newName) {
    if (!c.GetOB()) return;
    const XString current = c.fCurrentFolder;
    if (newName.Left(2) == "..") {
        const XString parent = ParentFolder(c, current);
        c.ClearCachedListing(parent.IsEmpty() ? current.c_str() : parent.c_str());
        return;
    }
    c.ClearCachedListing(current.c_str());
    const XString target = ParentFolder(c, InCurrentFolder(c, newName.c_str()));
    if (target != current) c.ClearCachedListing(target.c_str());
}

// "[." + the destination without ".DIR" + "]": a VMS folder below the current one.
XString VmsSubfolder(const XString& destination) {
    XString folder = destination;
    if (folder.Length() > kVmsDirSuffixLength && folder.Right(kVmsDirSuffixLength) == ".DIR")
        folder = folder.Left(static_cast<int>(folder.Length()) - kVmsDirSuffixLength);
    return folder;
}

}  // namespace

bool ZIziClient::RenameFile(const char* oldName, const char* newName, bool /*isFolder*/) {
    if (!oldName) {
        if (!TakeRenameNames(*this)) return false;
        const bool go = MayTakeName(*this);
        fParamList.reset();
        // Keeping the existing name is the user's choice, not a failure.
        if (!go) return true;
    }
    const XString from = oldName ? XString(oldName) : fParam1;
    const XString to = newName ? XString(newName) : fParam2;
    if (SendCmd("RNFR", from.c_str()) < 1) return false;
    bool sent = FinishControlCommand() || fReply.Class() == 3;
    if (fReply.Class() == 3) {
        fError = FtpNoErr;
        sent = SendCmd("RNTO", to.c_str()) >= 1;
        // The reply's class decides below.
        if (sent) (void)FinishControlCommand();
    }
    const XString item = InCurrentFolder(*this, from.c_str()) + " --> " + InCurrentFolder(*this, to.c_str());
    RecordEvent(*this, kHistoryRename, item);
    if (sent) ClearRenamedListings(*this, to);
    if (sent && fReply.Class() == 2) return true;
    if (fError != FtpClosedErr && fError != FtpSendErr && fError != FtpDiscErr && fError != FtpUserErr)
        fError = FtpReplyErr;
    return false;
}

bool ZIziClient::MoveFiles() {
    if (!fParamList || fParamList->Empty()) {
        fError = FtpInitErr;
        return false;
    }
    FileInfoClass* entry = nullptr;
    int i = 0;
    fParamList->Get(entry, i);
    const XString destination = entry->name;
    const bool outOf = entry->attributes & kMoveOutOfDestination;
    bool moved = true;
    while (moved && fParamList->AreMoreFiles(i)) {
        if (!fParamList->Get(entry, i) || UserStop()) break;
        SendCurrentName(*this, *entry);
        const bool folder = entry->attributes & kFileAttrFolder;
        const XString leaf = LastComponent(*this, entry->name);
        XString source = entry->name;
        XString target;
        if (!outOf) {
            target = destination;
            if (fPathType == kSrvTypeVMS)
                target = "[." + VmsSubfolder(destination) + "]" + entry->name;
            else
                target.AppendRemotePathComponent(leaf.c_str(), fPathType, !folder);
        } else {
            source = destination;
            if (fPathType == kSrvTypeVMS)
                source = VmsSubfolder(destination) + entry->name;
            else
                source.AppendRemotePathComponent(leaf.c_str(), fPathType, !folder);
            target = fPathType == kSrvTypeVMS ? fCurrentFolder + entry->name : entry->name;
        }
        moved = RenameFile(source.c_str(), target.c_str(), folder);
        if (moved && outOf) ClearCachedListing(destination.c_str());
    }
    FreeParams();
    return moved;
}
