// Making and removing single remote folders, the parent folder, and the
// small tests the folder walks share.
#include <cctype>
#include <cstring>

#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"
#include "engine/RemoteOpsSupport.h"

namespace {

// "C:\" on a DOS-type server.
constexpr std::size_t kDosRootLength = 3;

constexpr int kMkdDoneCode = 257;

// The folder named by a 257 reply: the text between the first and the last double quote.
bool MadeFolderFromReply(const char* reply, XString* folder) {
    const char* first = std::strchr(reply, '"');
    const char* last = std::strrchr(reply, '"');
    if (!first || last == first) return false;
    *folder = XString(first + 1, 0, static_cast<int>(last - first - 1));
    return !folder->IsEmpty();
}

bool IsDosRoot(const char* path) {
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\' &&
           path[kDosRootLength] == '\0';
}

}  // namespace

bool CFtpSession::Cdup() {
    fServer.folderOptimization = false;
    login::CQuietTrace quiet(*this);
    return remoteops::Command(*this, "CDUP", nullptr);
}

bool CFtpSession::Mkd(const char* name) {
    const XString folder = name ? XString(name) : fCmd.param1;
    fMadeFolder = XString();
    if (SendCmd("MKD", folder.c_str()) < 1) return false;
    const bool made = FinishControlCommand();
    XString replied;
    if (made && fReply.Code() == kMkdDoneCode && MadeFolderFromReply(fReply.Message(), &replied)) fMadeFolder = replied;
    remoteops::RecordEvent(*this, kHistoryMkd, remoteops::InCurrentFolder(*this, folder.c_str()));
    return made;
}

bool CFtpSession::Rmd(const char* name) {
    if (SendCmd("RMD", name) < 1) return false;
    const bool removed = FinishControlCommand();
    remoteops::RecordEvent(*this, kHistoryDelete, remoteops::InCurrentFolder(*this, name));
    return removed;
}

bool ZIziClient::IsRootDir(const char* path) const {
    if (!path) return false;
    if (std::strcmp(path, "/") == 0) return true;
    return (fServer.pathType == kSrvTypeGuess || fServer.pathType == kSrvTypeDOS) && IsDosRoot(path);
}

bool ZIziClient::IsRootDir(const plat::UString& path) const {
    constexpr std::size_t kDriveRootLength = 3;  // "C:\"
    static const plat::UString kDriveMark = plat::UString::Lit(":\\");
    static const plat::UString kUnixRoot = plat::UString::Lit("/");
    if (fServer.pathType == kSrvTypeDOS) return path.Length() == kDriveRootLength && path.Find(kDriveMark) >= 0;
    return path == kUnixRoot;
}

bool ZIziClient::UserStop() { return fError == FtpDiscErr || fError == FtpUserErr; }

void ZIziClient::ClearCachedListing(const char* folder) {
    if (!GetOB()) return;
    // True only says a listing was cached; either way none is left.
    (void)GetOB()->clearOfflineInfo(fLink.address.c_str(), fLink.userName.c_str(), folder);
}
