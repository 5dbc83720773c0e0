// Renaming and moving remote items: RNFR and RNTO, the question about a
// name that is already taken, and the cached listings a rename makes stale.
#include "core/Dir.h"
#include "core/ExistingItem.h"
#include "core/MacFS.h"
#include "engine/EngineAccess.h"
#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"
#include "engine/Questions.h"
#include "engine/RemoteOpsSupport.h"
#include "platform/Value.h"

using namespace remoteops;

namespace {

// The "move out of the destination" bit of the carrier entry of command 15.
constexpr std::uint32_t kMoveOutOfDestination = 0x01;
constexpr int kVmsDirSuffixLength = 4;  // ".DIR"

// The two names of command 14 from its list; false when the list lacks them.
bool TakeRenameNames(ZIziClient& c) {
    if (!EngineAccess::Cmd(c).paramList || EngineAccess::Cmd(c).paramList->GetCount() < 2) {
        c.fError = FtpInitErr;
        return false;
    }
    FileInfoClass* entry = nullptr;
    int i = 0;
    EngineAccess::Cmd(c).paramList->Get(entry, i);
    EngineAccess::Cmd(c).param1 = entry->name;
    EngineAccess::Cmd(c).paramList->Get(entry, i);
    EngineAccess::Cmd(c).param2 = entry->name;
    EngineAccess::Cmd(c).paramList->RemoveFirstItem();
    EngineAccess::Cmd(c).paramList->RemoveFirstItem();
    return true;
}

// True when the new name is free or the user agreed to use it anyway.
bool MayTakeName(ZIziClient& c) {
    if (!EngineAccess::Cmd(c).paramList->FileExist(EngineAccess::Cmd(c).param2.c_str())) return true;
    CString shown;
    CMacFS::RemoteFileNameToMac(EngineAccess::Cmd(c).param2.c_str(), shown, EngineAccess::Conn(c).remoteConverter.get(), false);
    const plat::Value request = question::TextRequest(shown.ToUTF8());
    const int answer =
        question::Ask(c, FtpFileExistErr, kRenameAnswerMask, &request, nullptr, question::EMemory::kForget);
    // A rename's question has no "to all": the answer is about this one name.
    if (existing::Decide({}, static_cast<unsigned>(answer), 0).action != existing::EAction::kReplace) return false;
    c.fError = FtpNoErr;
    return true;
}

void ClearRenamedListings(ZIziClient& c, const XString& newName) {
    if (!c.GetOB()) return;
    const XString current = EngineAccess::Server(c).currentFolder;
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

bool ZIziClient::RenameFile(const char* oldName, const char* newName, bool isFolder) {
    if (!oldName) {
        if (!TakeRenameNames(*this)) return false;
        const bool go = MayTakeName(*this);
        fCmd.paramList.reset();
        // Keeping the existing name is the user's choice, not a failure.
        if (!go) return true;
    }
    const XString from = oldName ? XString(oldName) : fCmd.param1;
    const XString to = newName ? XString(newName) : fCmd.param2;
    return RenameItem(from.c_str(), to.c_str(), isFolder);
}

bool CFtpSession::RenameItem(const char* oldName, const char* newName, bool /*isFolder*/) {
    const XString from = oldName ? oldName : "";
    const XString to = newName ? newName : "";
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
    if (!fCmd.paramList || fCmd.paramList->Empty()) {
        fError = FtpInitErr;
        return false;
    }
    FileInfoClass* entry = nullptr;
    int i = 0;
    fCmd.paramList->Get(entry, i);
    const XString destination = entry->name;
    const bool outOf = entry->attributes & kMoveOutOfDestination;
    bool moved = true;
    while (moved && fCmd.paramList->AreMoreFiles(i)) {
        if (!fCmd.paramList->Get(entry, i) || UserStop()) break;
        SendCurrentName(*this, *entry);
        const bool folder = entry->attributes & kFileAttrFolder;
        const XString leaf = LastComponent(*this, entry->name);
        XString source = entry->name;
        XString target;
        if (!outOf && destination.IsEmpty()) {
            // No destination: each item is copied beside itself (a duplicate; the
            // client names the copy, as a rename onto itself does on S3).
            target = source;
        } else if (!outOf) {
            target = destination;
            if (fServer.pathType == kSrvTypeVMS)
                target = "[." + VmsSubfolder(destination) + "]" + entry->name;
            else
                target.AppendRemotePathComponent(leaf.c_str(), fServer.pathType, !folder);
        } else {
            source = destination;
            if (fServer.pathType == kSrvTypeVMS)
                source = VmsSubfolder(destination) + entry->name;
            else
                source.AppendRemotePathComponent(leaf.c_str(), fServer.pathType, !folder);
            target = fServer.pathType == kSrvTypeVMS ? fServer.currentFolder + entry->name : entry->name;
        }
        moved = RenameFile(source.c_str(), target.c_str(), folder);
        if (!moved && fError == FtpNoErr && fCmd.answers[FtpFileExistErr] == kAnswerCancel) {
            // Cancel on a taken name ends the move there as the user's choice: what moved stays moved.
            moved = true;
            break;
        }
        if (moved && outOf) ClearCachedListing(destination.c_str());
    }
    FreeParams();
    return moved;
}
