// The current folder on the server: CWD with the remembered folder, PWD,
// and the system type.
#include <cstring>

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
    fFolderOptimization = false;
    return true;
}

bool ZIziClient::Cwd(const char* folderArgument) {
    XString folder = folderArgument ? XString(folderArgument) : fParam1;
    folder.RemoveFinishedSlash(fPathType);
    // An empty current folder is not known, whatever the flag says.
    if (fFolderOptimization && !fCurrentFolder.IsEmpty() && folder == fCurrentFolder) return true;

    bool replied = false;
    {
        login::CQuietTrace quiet(*this);
        if (SendCmd("CWD", folder.c_str()) < 1) return false;
        replied = FinishControlCommand();
    }
    if (fReply.Code() == login::kCwdDoneCode) {
        fFolderOptimization = true;
        if (IsParentFolder(folder, fPathType))
            fFolderOptimization = false;
        else if (folder.IsAbsolutePath(fPathType))
            fCurrentFolder = folder;
        else
            fCurrentFolder.AppendRemotePathComponent(folder.c_str(), fPathType, false);
        return replied;
    }
    fFolderOptimization = false;
    if (fReply.Class() > 0 && fReply.Class() < 3) return Pwd(nullptr);
    return replied;
}

bool ZIziClient::CwdPwd() {
    const bool changed = Cwd(nullptr);
    fFolderOptimization = false;
    if (fError == FtpClosedErr) return changed;
    const bool asked = Pwd(nullptr);
    return changed && asked;
}

bool ZIziClient::Pwd(XString* folderOut) {
    XString& answer = folderOut ? *folderOut : fResultText;
    if (fFolderOptimization && !fCurrentFolder.IsEmpty()) {
        answer = fCurrentFolder;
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
    fCurrentFolder = folder;
    answer = folder;
    if (fReply.Code() == login::kPwdCode) fFolderOptimization = true;
    return true;
}

bool ZIziClient::Syst(XString& text) {
    text = "*";
    if (SendCmd("SYST", nullptr) < 1) return false;
    // A refusal still names the system in its text, which is all that is read here.
    (void)FinishControlCommand();
    const char* reply = fReply.Message();
    if (!*reply) return false;
    fUnixServer = std::strstr(reply, "UNIX Type: L8") || std::strstr(reply, "UNIX Type L8");
    if (fUnixServer && Prefs().optTextFiles)
        SendToTranscript("Remote system is UNIX - text files transfer optimization is ON\r", kRTFNotice);
    text = reply;
    return true;
}
