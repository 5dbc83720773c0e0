// The current folder on the server: CWD with the remembered folder, PWD,
// and the system type.
#include <cstring>

#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"

using login::EExchange;

namespace {

// The folder between the first and the last double quote of a PWD reply;
// doubled quotes inside stay as they are. False with fewer than two quotes.
bool DirNameFromReply(const char* reply, XString* folder) {
    const char* first = std::strchr(reply, '"');
    const char* last = std::strrchr(reply, '"');
    if (!first || last == first) return false;
    *folder = XString(first + 1, 0, static_cast<int>(last - first - 1));
    return true;
}

bool IsParentFolder(const XString& folder, ESrvTypes type) {
    return folder == ".." || (type == kSrvTypeVMS && folder == "[-]");
}

}  // namespace

bool ZIziClient::TurnOffCWDPWDOptimization() {
    fServer.folderOptimization = false;
    return true;
}

bool CFtpSession::Cwd(const char* folderArgument) {
    XString folder = folderArgument ? XString(folderArgument) : fCmd.param1;
    folder.RemoveFinishedSlash(fServer.pathType);
    // An empty current folder is not known, whatever the flag says.
    if (fServer.folderOptimization && !fServer.currentFolder.IsEmpty() && folder == fServer.currentFolder) return true;

    bool replied = false;
    {
        login::CQuietTrace quiet(*this);
        if (SendCmd("CWD", folder.c_str()) < 1) return false;
        replied = FinishControlCommand();
    }
    return TakeCwdReply(folder, replied);
}

bool CFtpSession::TakeCwdReply(const XString& folder, bool replied) {
    if (fReply.Code() == login::kCwdDoneCode) {
        fServer.folderOptimization = true;
        if (IsParentFolder(folder, fServer.pathType))
            fServer.folderOptimization = false;
        else if (folder.IsAbsolutePath(fServer.pathType))
            fServer.currentFolder = folder;
        else
            fServer.currentFolder.AppendRemotePathComponent(folder.c_str(), fServer.pathType, false);
        return replied;
    }
    fServer.folderOptimization = false;
    if (fReply.Class() > 0 && fReply.Class() < 3) return Pwd(nullptr);
    return replied;
}

bool ZIziClient::CwdToList(const char* folderArgument) {
    XString folder = folderArgument ? XString(folderArgument) : fCmd.param1;
    folder.RemoveFinishedSlash(fServer.pathType);
    return Cwd(folder.c_str());
}

bool CFtpSession::CwdToList(const char* folderArgument) {
    XString folder = folderArgument ? XString(folderArgument) : fCmd.param1;
    folder.RemoveFinishedSlash(fServer.pathType);
    const bool there = fServer.folderOptimization && !fServer.currentFolder.IsEmpty() && folder == fServer.currentFolder;
    if (there || !fLink.passive) return Cwd(folder.c_str());
    // Whether the listing sends PRET is known before its line goes out with the others; without
    // the probe's answer PRET is simply not sent.
    (void)CheckForPret();
    const bool pret = fPretProbe == kProbeSupported;
    // A folder walk lists folder after folder: the server wakes once for the three commands
    // instead of answering each before the next is sent.
    {
        CHeldCommands group(*this);
        {
            login::CQuietTrace quiet(*this);
            if (SendCmd("CWD", folder.c_str()) < 1) return false;
        }
        if (pret && SendCmd("PRET", FolderListingLine().c_str()) < 1) return false;
        if (SendCmd("PASV", "") < 1 || !group.Send()) return false;
    }
    bool replied = false;
    {
        login::CQuietTrace quiet(*this);
        replied = FinishControlCommand();
    }
    // A reply that could not be read leaves the others unread too: the connection is gone.
    if (!replied && (fError != FtpReplyErr || fReply.Code() == 0)) return false;
    CReply pasv;
    if (!ReadPasvBehind(pret, &pasv)) return false;
    const bool entered = TakeCwdReply(folder, replied);
    // Outside the folder no listing follows, and the passive port waits for nothing.
    if (entered && fReply.Code() == login::kCwdDoneCode) fPasvAhead = pasv;
    return entered;
}

bool CFtpSession::ReadPasvBehind(bool pret, CReply* pasv) {
    const CReply first = fReply;
    const ZOvaError firstError = fError;
    // PRET's answer changes nothing: a server that refuses it still takes the transfer. The
    // PASV reply is read whatever it says: the PASV exchange judges it when it is taken.
    for (int reply = pret ? 0 : 1; reply < 2; ++reply) {
        if (GetCommandReply(0) < 1) {
            if (fError == FtpNoErr) fError = FtpReplyErr;
            return false;
        }
    }
    *pasv = fReply;
    fReply = first;
    fError = firstError;
    return true;
}

bool CFtpSession::CwdPwd() {
    const bool changed = Cwd(nullptr);
    fServer.folderOptimization = false;
    if (fError == FtpClosedErr) return changed;
    const bool asked = Pwd(nullptr);
    return changed && asked;
}

bool CFtpSession::Pwd(XString* folderOut) {
    XString& answer = folderOut ? *folderOut : fCmd.resultText;
    if (fServer.folderOptimization && !fServer.currentFolder.IsEmpty()) {
        answer = fServer.currentFolder;
        return true;
    }
    {
        login::CQuietTrace quiet(*this);
        if (SendCmd("PWD", nullptr) < 1) return false;
        // The folder decides below; a reply that could not be read has none.
        (void)FinishControlCommand();
    }
    XString folder;
    if (!DirNameFromReply(fReply.Message(), &folder)) {
        if (fError != FtpClosedErr && fError != FtpDiscErr) fError = FtpReplyErr;
        return false;
    }
    fServer.currentFolder = folder;
    answer = folder;
    if (fReply.Code() == login::kPwdCode) fServer.folderOptimization = true;
    return true;
}

bool CFtpSession::Syst(XString& text) {
    text = "*";
    if (SendCmd("SYST", nullptr) < 1) return false;
    // A refusal still names the system in its text, which is all that is read here.
    (void)FinishControlCommand();
    const char* reply = fReply.Message();
    if (!*reply) return false;
    fServer.unixServer = std::strstr(reply, "UNIX Type: L8") || std::strstr(reply, "UNIX Type L8");
    if (fServer.unixServer && Prefs().optTextFiles)
        SendToTranscript("Remote system is UNIX - text files transfer optimization is ON\r", kRTFNotice);
    text = reply;
    return true;
}
