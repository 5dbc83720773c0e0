// Permission, owner and group changes on the server (SITE CHMOD, CHOWN,
// CHGRP, UMASK), one item or whole folder trees. A selection's change and
// the tree walks never enter a link and leave links alone: a mode set through
// a link would land on its target, which may lie outside what was chosen.
#include <cstdio>
#include <cstdlib>

#include "engine/EngineAccess.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/RemoteWalkLevel.h"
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

bool SiteChmod(ZIziClient& c, const XString& mode, const XString& name) {
    const XString argument = mode + " " + name;
    if (c.SendCmd("SITE CHMOD", argument.c_str()) < 1) return false;
    const bool changed = c.FinishControlCommand();
    const int code = c.fReply.Code();
    EngineAccess::Server(c).siteChmod = code < kUnknownCommandFirst || code > kUnknownCommandLast;
    return changed;
}

XString OctalMode(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", mode & kPermissionBits);
    return text;
}

// Enters `name`, lists it for a permission walk and hands the listing to `walk`;
// returns to `back` (CDUP when that fails). False when any step fails.
template <typename Walk>
bool InFolder(ZIziClient& c, const XString& name, const XString& back, Walk walk) {
    const CRemoteWalkLevel level(c, name);
    if (!level.Allowed()) return false;
    if (!c.Cwd(name.c_str())) return false;
    CFileInfoList sub;
    bool ok = c.DoList(&sub, kSwitchOn, kSwitchOn, kSwitchOff, EngineAccess::Op(c).removeWithLa ? "-la" : nullptr, false) &&
              ListedNamesUsable(c, sub);
    if (ok) {
        c.ClearCachedListing(back.c_str());
        ok = walk(sub);
    }
    if (back.IsEmpty() || !c.Cwd(back.c_str())) return c.Cdup() && ok;
    return ok;
}

// The walk of ChangePermRecursively; `allDone` is cleared by a refused change.
bool ApplyModeToList(ZIziClient& c, CFileInfoList& list, const XString& mode, bool& allDone) {
    XString back;
    if (!c.Pwd(&back)) back = "";
    FileInfoClass* entry = nullptr;
    for (int i = 0; list.AreMoreFiles(i);) {
        if (!list.Get(entry, i)) break;
        if (c.UserStop()) return false;
        if ((entry->attributes & kFileAttrLink) || IsDotName(entry->name)) continue;
        if (!c.ChangeMode(entry->name.c_str(), mode.c_str())) {
            if (c.fError != FtpReplyErr) return false;
            c.fError = FtpNoErr;
            allDone = false;
        }
        if (!IsEnterableFolder(*entry)) continue;
        const bool walked = InFolder(c, entry->name, back, [&](CFileInfoList& sub) {
            return ApplyModeToList(c, sub, mode, allDone);
        });
        if (!walked) {
            if (c.fError != FtpReplyErr) return false;
            c.fError = FtpNoErr;
            allDone = false;
        }
    }
    return true;
}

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

bool ZIziClient::ChangeMode(const char* name, const char* mode) {
    return SiteChmod(*this, mode ? mode : "", name ? name : "");
}

bool ZIziClient::ChangePermRecursively(CFileInfoList* list, const char* mode) {
    if (!list) return false;
    bool allDone = true;
    const bool walked = ApplyModeToList(*this, *list, mode ? mode : "", allDone);
    // A refusal was cleared to let the walk go on; the outcome still reports it.
    if (walked && !allDone) fError = FtpReplyErr;
    return walked && allDone;
}

bool ZIziClient::ChangeOG() {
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
    if (!Command(*this, "SITE UMASK", fCmd.param1.c_str())) return false;
    if (fServer.umask != -1 && (static_cast<unsigned>(fServer.umask) & kAllExecuteBits) == kAllExecuteBits) fServer.umask = -1;
    return true;
}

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
    FileInfoClass* entry = nullptr;
    for (int i = 0; list && list->AreMoreFiles(i);) {
        if (!list->Get(entry, i)) break;
        if (UserStop()) return true;
        // A link is left as it is, chosen or met in a walk (see the top of this file).
        if (entry->attributes & kFileAttrLink) continue;
        if (recurse && IsEnterableFolder(*entry)) {
            if (IsDotName(entry->name)) continue;
            XString back;
            if (!Pwd(&back)) return false;
            const bool walked = InFolder(*this, entry->name, back, [&](CFileInfoList& sub) {
                return ChangeMultiPermForList(&sub, true, allAccepted);
            });
            if (!walked) return false;
            if (UserStop()) return true;
        }
        remoteops::SendCurrentName(*this, *entry);
        if (!ChangeAttrFor(entry, allAccepted)) return false;
    }
    return true;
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
