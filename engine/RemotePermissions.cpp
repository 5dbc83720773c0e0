// Permission, owner and group changes on the server (SITE CHMOD, CHOWN,
// CHGRP, UMASK), one item or whole folder trees. A selection's change and
// the tree walks never enter a link and leave links alone: a mode set through
// a link would land on its target, which may lie outside what was chosen.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/EngineAccess.h"
#include "engine/FtpSession.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/FolderWalk.h"
#include "engine/ProtocolLocation.h"
#include "services/NAppHelp.h"

using namespace remoteops;

namespace {

// Reply codes of a server that does not know SITE CHMOD.
constexpr int kUnknownCommandFirst = 500;
constexpr int kUnknownCommandLast = 549;
constexpr int kOrMaskShift = 16;
constexpr std::uint64_t kMaskBits = 0xFFFF;
constexpr int kOctal = 8;
constexpr unsigned kAllExecuteBits = 0111;

bool SiteChmod(CFtpSession& c, const XString& mode, const XString& name) {
    const XString argument = mode + " " + name;
    if (c.SendCmd("SITE CHMOD", argument.c_str()) < 1) return false;
    const bool changed = c.FinishControlCommand();
    const int code = c.fReply.Code();
    c.SetTakesSiteChmod(code < kUnknownCommandFirst || code > kUnknownCommandLast);
    return changed;
}

XString OctalMode(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", mode & kPermissionBits);
    return text;
}

using EStep = CFolderWalk::EStep;

// What both permission walks share: links and what they lead to are left
// alone, folders are listed with "-la" when a removal found it needed, and
// the listing must name items the commands can reach.
class CPermissionWalk : public CFolderWalk::CVisitor {
public:
    explicit CPermissionWalk(ZIziClient& client) : c(client) {}
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.argument = c.RemovalListingArgument();
        return how;
    }

    bool Listed(CFileInfoList& list, const XString&, int) override {
        if (!ListedNamesUsable(c, list)) return false;
        c.ClearCachedListing(fParent.c_str());
        return true;
    }

protected:
    // Called as a folder is about to be entered: its parent's listing is what the change alters.
    void Entering() { fParent = fWalk->Folder(); }

    ZIziClient& c;
    const CFolderWalk* fWalk = nullptr;
    XString fParent;
};

// ChangePermRecursively: one mode for every item, each folder before what it holds; a refusal
// is counted and the walk goes on.
class CModeTree final : public CPermissionWalk {
public:
    CModeTree(ZIziClient& client, const XString& mode) : CPermissionWalk(client), fMode(mode) {}

    EStep File(FileInfoClass& entry, int) override {
        if (entry.attributes & kFileAttrLink) return EStep::kPassed;
        return Change(entry);
    }

    EStep Folder(FileInfoClass& entry, int depth) override {
        if (entry.attributes & kFileAttrLink) return EStep::kPassed;
        const EStep changed = Change(entry);
        if (changed == EStep::kStop) return changed;
        fRefused.resize(static_cast<std::size_t>(depth) + 1);
        fRefused[static_cast<std::size_t>(depth)] = changed == EStep::kFailed;
        Entering();
        return EStep::kEnter;
    }

    EStep Refused(FileInfoClass&, int depth) override { return Left(depth, false); }

    EStep Left(FileInfoClass&, int depth, bool walked, bool) override { return Left(depth, walked); }

private:
    EStep Change(FileInfoClass& entry) {
        if (c.ChangeMode(entry.name.c_str(), fMode.c_str())) return EStep::kDone;
        if (c.fError != FtpReplyErr) return EStep::kStop;
        c.fError = FtpNoErr;
        return EStep::kFailed;
    }
    EStep Left(int depth, bool walked) {
        if (!walked) {
            if (c.fError != FtpReplyErr) return EStep::kStop;
            c.fError = FtpNoErr;
            return EStep::kFailed;
        }
        return fRefused[static_cast<std::size_t>(depth)] ? EStep::kFailed : EStep::kDone;
    }

    XString fMode;
    std::vector<bool> fRefused;  // by depth: the folder's own change was refused
};

// ChangeMultiPermForList: bits set and cleared on each item's own mode, what a folder holds
// before the folder; a refusal is kept and the walk goes on, any other failure ends it.
class CBitsTree final : public CPermissionWalk {
public:
    CBitsTree(ZIziClient& client, bool recurse) : CPermissionWalk(client), fRecurse(recurse) {}

    bool allAccepted = true;

    EStep File(FileInfoClass& entry, int) override {
        if (entry.attributes & kFileAttrLink) return EStep::kPassed;
        return Change(entry);
    }

    EStep Folder(FileInfoClass& entry, int) override {
        if (entry.attributes & kFileAttrLink) return EStep::kPassed;
        if (!fRecurse) return Change(entry);
        Entering();
        return EStep::kEnter;
    }

    EStep Refused(FileInfoClass&, int) override { return EStep::kStop; }

    EStep Left(FileInfoClass& entry, int, bool walked, bool) override {
        if (!walked || c.UserStop()) return EStep::kStop;
        return Change(entry);
    }

private:
    EStep Change(FileInfoClass& entry) {
        remoteops::SendCurrentName(c, entry);
        const bool before = allAccepted;
        if (!c.ChangeAttrFor(&entry, allAccepted)) return EStep::kStop;
        return before && !allAccepted ? EStep::kFailed : EStep::kDone;
    }

    bool fRecurse;
};

}  // namespace

bool ZIziClient::ChangePerm(const char* name, const char* mode) {
    ClearCachedListing(fServer.currentFolder.c_str());
    if (name) return ChangeMode(name, mode);
    if (fCmd.param3 == "Y") {
        CFileInfoList list;
        list.Add(new FileInfoClass(fCmd.param1.c_str(), 0, kFileAttrFolder,
                                   static_cast<const FTIME_T*>(nullptr), nullptr, nullptr, nullptr));
        return ChangePermRecursively(&list, fCmd.param2.c_str()) && !UserStop();
    }
    return ChangeMode(fCmd.param1.c_str(), fCmd.param2.c_str());
}

bool CFtpSession::ChangeMode(const char* name, const char* mode) {
    return SiteChmod(*this, mode ? mode : "", name ? name : "");
}

bool ZIziClient::ChangePermRecursively(CFileInfoList* list, const char* mode) {
    if (!list) return false;
    CModeTree tree(*this, mode ? mode : "");
    CProtocolLocation here(*this);
    CFolderWalk walk(here, tree);
    tree.SetWalk(&walk);
    const bool walked = walk.Walk(*list);
    // A refusal was cleared to let the walk go on; the outcome still reports it.
    if (walked && !walk.Count().Whole()) fError = FtpReplyErr;
    return walked && walk.Count().Whole();
}

// Owners and groups are set by name only over FTP (SITE CHOWN and CHGRP); a protocol that
// has them another way says so itself.
bool ZIziClient::ChangeOG() {
    fReply.Reset();
    fError = FtpNotOffered;
    return false;
}

bool CFtpSession::ChangeOG() {
    ClearCachedListing(fServer.currentFolder.c_str());
    const XString owner = fCmd.param2.Length() > 0 ? fCmd.param2.Mid(1) : XString();
    bool changed = true;
    if (owner != "-") {
        const XString argument = owner + " " + fCmd.param1;
        if (SendCmd("SITE CHOWN", argument.c_str()) < 1) return false;
        changed = FinishControlCommand();
    }
    if (fCmd.param3 != "-") {
        const XString argument = fCmd.param3 + " " + fCmd.param1;
        if (SendCmd("SITE CHGRP", argument.c_str()) < 1) return false;
        changed = FinishControlCommand() && changed;
    }
    return changed;
}

bool ZIziClient::DefPerm() {
    if (!fCmd.param1.IsEmpty()) {
        char* end = nullptr;
        const long umask = std::strtol(fCmd.param1.c_str(), &end, kOctal);
        // A text that is no octal number is left to the server to refuse.
        if (end && *end == '\0' && umask >= 0) fServer.umask = static_cast<int>(umask);
    }
    if (!SendUmask(fCmd.param1.c_str())) return false;
    if (fServer.umask != -1 && (static_cast<unsigned>(fServer.umask) & kAllExecuteBits) == kAllExecuteBits) fServer.umask = -1;
    return true;
}

// Elsewhere nothing goes to the server: the client only remembers the mask, for a session
// that sets each uploaded file's mode itself.
bool ZIziClient::SendUmask(const char*) {
    fReply.Reset();
    fError = FtpNoErr;
    return true;
}

bool CFtpSession::SendUmask(const char* mask) { return Command(*this, "SITE UMASK", mask); }

bool ZIziClient::ChangeMultiPerm() {
    if (!fCmd.paramList || fCmd.paramList->Empty()) {
        fError = FtpInitErr;
        return false;
    }
    FileInfoClass* carrier = nullptr;
    int i = 0;
    fCmd.paramList->Get(carrier, i);
    fOp.permOrMask = static_cast<std::uint16_t>((carrier->size >> kOrMaskShift) & kMaskBits);
    fOp.permAndMask = static_cast<std::uint16_t>(carrier->size & kMaskBits);
    const bool recurse = carrier->attributes & kFileAttrFolder;
    fCmd.paramList->RemoveFirstItem();
    bool allAccepted = true;
    if (!ChangeMultiPermForList(fCmd.paramList.get(), recurse, allAccepted)) return false;
    if (!allAccepted) fError = FtpReplyErr;
    return allAccepted;
}

bool ZIziClient::ChangeMultiPermForList(CFileInfoList* list, bool recurse, bool& allAccepted) {
    if (!list) return true;
    CBitsTree tree(*this, recurse);
    CProtocolLocation here(*this);
    CFolderWalk walk(here, tree);
    tree.SetWalk(&walk);
    // A stopped change is not a success, whatever was changed before the stop.
    const bool walked = walk.Walk(*list);
    allAccepted = allAccepted && tree.allAccepted;
    return walked;
}

bool ZIziClient::ChangeAttrFor(FileInfoClass* entry, bool& accepted) {
    const unsigned current = NAppHelp::GetPermCode(entry->permissions.c_str()) & kPermissionBits;
    const unsigned mode = (current | fOp.permOrMask) & fOp.permAndMask & kPermissionBits;
    if (mode == current) return true;
    if (ChangeMode(entry->name.c_str(), OctalMode(mode).c_str())) return true;
    if (fError == FtpReplyErr) {
        // Kept in `accepted`; the walk's next listing must not see a pending error.
        accepted = false;
        fError = FtpNoErr;
        return true;
    }
    return false;
}
