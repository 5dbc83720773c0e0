// Folder operations over the protocol: the current folder, listings turned
// into long listing lines for the engine's parser, making, removing and
// renaming, permissions and sizes. Each operation scans ssh's error output
// afterwards, so a failure shows the server's text as the reply.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/OtherClasses.h"
#include "engine/RemoteOpsSupport.h"
#include "protocols/sftp/SCFtpClient.h"

namespace {

constexpr const char* kUpFolder = "..";
constexpr const char* kRecursiveFlag = "Y";
constexpr int kOctal = 8;
constexpr unsigned kModeBits = 0777;

// A name that cannot stand as one entry of a listing line.
bool IsUnlistableName(const std::string& name) {
    return name.empty() || name == "." || name == ".." || name.find_first_of("\r\n/", 0) != std::string::npos ||
           name.find('\0') != std::string::npos;
}

}  // namespace

bool SCFtpClient::Pwd(XString* folderOut) {
    fError = FtpNoErr;
    fServer.folderOptimization = false;
    sftp::SftpConn* conn = Conn();
    const bool known = conn && sftp::KwelPwd(*conn, fFolder);
    GetErrorMsg();
    if (!known || fError != FtpNoErr) {
        FailWith(FtpReplyErr);
        return false;
    }
    if (folderOut) *folderOut = fFolder.c_str();
    else fCmd.resultText = fFolder.c_str();
    fServer.currentFolder = fFolder.c_str();
    return true;
}

bool SCFtpClient::Cwd(const char* folder) {
    const std::string path = folder ? folder : fCmd.param1.str();
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    const bool changed = conn && sftp::KwelCwd(*conn, path, fFolder);
    GetErrorMsg();
    if (!changed || fError != FtpNoErr) {
        FailWith(FtpReplyErr);
        return false;
    }
    fServer.currentFolder = fFolder.c_str();
    fReply = "250 CWD command successful.";
    return true;
}

bool SCFtpClient::CwdPwd() { return Cwd(nullptr) && Pwd(nullptr); }

bool SCFtpClient::Cdup() {
    fServer.folderOptimization = false;
    return Cwd(kUpFolder);
}

bool SCFtpClient::Mkd(const char* name) {
    const std::string folder = name ? name : fCmd.param1.str();
    const double start = PreciseTime();
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    const bool made = conn && sftp::KwelMkdir(*conn, folder, fFolder);
    GetErrorMsg();
    if (made && fError == FtpNoErr) fReply = "257 Directory created.";
    RecordFolderEvent(kHistoryMkd, InFolder(folder), start);
    if (!made || fError != FtpNoErr) {
        FailWith(FtpReplyErr);
        return false;
    }
    return true;
}

bool SCFtpClient::Syst(XString& text) {
    text = "*";
    fServer.unixServer = false;
    return true;
}

bool SCFtpClient::RemoveOne(const char* name, bool folder) {
    const double start = PreciseTime();
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    // One item: a file's name is quoted, so that "*.txt" removes only the file of that name.
    const bool removed = conn && name &&
                         (folder ? sftp::KwelRmd(*conn, name, fFolder)
                                 : sftp::KwelDele(*conn, QuoteSpecialCharacters(name), QuoteSpecialCharacters(fFolder)));
    GetErrorMsg();
    if (removed && fError == FtpNoErr) fReply = folder ? "250 Directory removed." : "250 File removed.";
    RecordFolderEvent(kHistoryDelete, InFolder(name ? name : ""), start);
    if (!removed || fError != FtpNoErr) {
        FailWith(FtpReplyErr);
        return false;
    }
    return true;
}

bool SCFtpClient::Dele(const char* name) { return RemoveOne(name, false); }

bool SCFtpClient::Rmd(const char* name) { return RemoveOne(name, true); }

bool SCFtpClient::RemoveFiles() {
    fError = FtpNoErr;
    const XString base = fFolder.c_str();
    bool removed = RemoveFullDirectory(fCmd.paramList.get(), base.c_str(), true);
    const ZOvaError error = fError;
    const CReply reply = fReply;
    const bool back = Cwd(base.c_str());
    FreeParams();
    GetErrorMsg();
    if (removed && back) return true;
    if (!removed) {
        fError = error;
        fReply = reply;
    }
    FailWith(FtpReplyErr);
    return false;
}

bool SCFtpClient::RenameFile(const char* oldName, const char* newName, bool) {
    std::string from;
    std::string to;
    if (!oldName) {
        CFileInfoList* list = fCmd.paramList.get();
        if (!list || list->GetCount() < 2) {
            fError = FtpInitErr;
            return false;
        }
        FileInfoClass* entry = nullptr;
        int index = 0;
        list->Get(entry, index);
        from = entry->name.str();
        list->Get(entry, index);
        to = entry->name.str();
        FreeParams();
    } else {
        from = oldName;
        to = newName ? newName : "";
    }
    const double start = PreciseTime();
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    const bool renamed = conn && sftp::KwelRename(*conn, from, to, fFolder);
    GetErrorMsg();
    if (renamed && fError == FtpNoErr) fReply = "250 Rename successful.";
    ClearCachedListing(fFolder.c_str());
    if (to.rfind(kUpFolder, 0) == 0) {
        XString parent = fFolder.c_str();
        ClearCachedListing(parent.SuperPathComponent().c_str());
    }
    RecordFolderEvent(kHistoryRename, from + " --> " + to, start);
    if (!renamed || fError != FtpNoErr) {
        FailWith(FtpReplyErr);
        return false;
    }
    return true;
}

bool SCFtpClient::Noop() { return Pwd(nullptr); }

bool SCFtpClient::ChangePerm(const char* permissions, const char* name) {
    if (!name) {
        if (fCmd.param3 == kRecursiveFlag) {
            CFileInfoList list;
            list.Add(new FileInfoClass(fCmd.param1.c_str(), 0, kFileAttrFolder, static_cast<const FTIME_T*>(nullptr),
                                       nullptr, nullptr, nullptr));
            const bool changed = ChangePermRecursively(&list, fCmd.param2.c_str());
            GetErrorMsg();
            if (!changed) FailWith(FtpReplyErr);
            return changed;
        }
        name = fCmd.param1.c_str();
        permissions = fCmd.param2.c_str();
    }
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    // One item: quoted, so that "a[1]" changes only the file of that name.
    const std::string text = std::string(permissions ? permissions : "") + " " + QuoteSpecialCharacters(name);
    const bool changed = conn && sftp::KwelChmod(*conn, text, QuoteSpecialCharacters(fFolder));
    GetErrorMsg();
    if (changed && fError == FtpNoErr) fReply = "200 Permissions changed.";
    if (!changed || fError != FtpNoErr) {
        FailWith(FtpReplyErr);
        return false;
    }
    return true;
}

bool SCFtpClient::ChangeAttrFor(FileInfoClass* entry, bool& stop) {
    const unsigned mode = GetPermModeT(entry->permissions.c_str());
    unsigned wanted = (mode | fOp.permOrMask) & fOp.permAndMask & kModeBits;
    if (wanted == (mode & kModeBits)) return true;
    char text[8];
    std::snprintf(text, sizeof text, "%03o", wanted);
    return ChangePerm(text, entry->name.c_str());
}

bool SCFtpClient::ChangeMultiPermForList(CFileInfoList* list, bool recursive, bool& stop) {
    FileInfoClass* entry = nullptr;
    for (int index = 0; list && list->Get(entry, index);) {
        if (UserStop()) {
            stop = true;
            return true;
        }
        const bool isFolder = remoteops::IsEnterableFolder(*entry);
        if (isFolder && recursive && entry->name != kUpFolder && !remoteops::IsDotName(entry->name)) {
            XString back;
            if (!Pwd(&back) || !Cwd(entry->name.c_str())) return false;
            CFileInfoList sub;
            const bool listed = DoList(&sub, kSwitchOn, kSwitchOn, kSwitchOff, Prefs().showHidden ? "-la" : nullptr, false) &&
                                remoteops::ListedNamesUsable(*this, sub);
            ClearCachedListing(fFolder.c_str());
            const bool walked = listed && ChangeMultiPermForList(&sub, recursive, stop);
            if (!Cwd(back.c_str()) || !walked) return false;
            if (stop) return true;
        } else if (isFolder && (entry->name == kUpFolder || remoteops::IsDotName(entry->name))) {
            continue;
        }
        remoteops::SendCurrentName(*this, *entry);
        if (!ChangeAttrFor(entry, stop)) return false;
    }
    return true;
}

bool SCFtpClient::GetFileSize() {
    fCmd.resultText = "0";
    return true;
}

bool SCFtpClient::GetSize(const char* name, unsigned long long& size) {
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    const long long found = conn && name ? sftp::KwelSize(*conn, QuoteSpecialCharacters(name),
                                                          QuoteSpecialCharacters(fFolder))
                                         : -1;
    GetErrorMsg();
    if (found >= 0) size = static_cast<unsigned long long>(found);
    if (found == -2) return true;
    if (found < 0) FailWith(FtpReplyErr);
    return found >= 0;
}

bool SCFtpClient::GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char*, const char*) {
    if (useCache) {
        char line[kLineCapacity + 1];
        while (cacheFile && std::fgets(line, sizeof line, cacheFile)) {
            line[std::strcspn(line, "\r\n")] = '\0';
            if (*line && !UnixListing(line, list)) {
                if (fError == FtpListErr) fError = FtpNoErr;
            }
        }
        return true;
    }
    std::FILE* file = cacheFile;
    OfflineCacheService* cache = GetOB();
    if (cache) file = cache->getTempFileID();
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    std::optional<std::string> handle = conn ? sftp::KwelLs(*conn, fFolder) : std::nullopt;
    GetErrorMsg();
    if (!handle) {
        if (cache && file) cache->removeOldFile(file);
        FailWith(FtpListErr);
        return false;
    }
    fServer.pathType = kSrvTypeUnix;
    sftp::Buffer reply(this);
    const time_t now = std::time(nullptr);
    bool listed = true;
    for (;;) {
        if (UserStopRequest()) break;
        const int count = sftp::KwelLsStep(*conn, reply, *handle);
        if (count == 0) break;
        if (count < 0) {
            listed = false;
            break;
        }
        for (int i = 0; i < count; ++i) {
            std::string line;
            std::string name;
            if (!sftp::GetStringFromBuffer(reply, &line, &name, now)) {
                listed = false;
                break;
            }
            if (IsUnlistableName(name)) {
                if (name != "." && name != "..")
                    SendToTranscript("A name the server listed cannot be used and was left out.\r", kRTFWarning);
                continue;
            }
            if (file && (std::fputs(line.c_str(), file) < 0 || std::fputc('\n', file) < 0)) {
                if (cache) (void)cache->confirmFile(file);
                file = nullptr;
            }
            std::vector<char> text(line.begin(), line.end());
            text.push_back('\0');
            if (!UnixListing(text.data(), list) && fError != FtpNoErr) {
                if (fError == FtpListErr || fError == FtpListLineErr) {
                    fError = FtpNoErr;
                    continue;
                }
                listed = false;
                break;
            }
        }
        if (!listed) break;
    }
    (void)sftp::DoClose(*conn, *handle);
    GetErrorMsg();
    if (cache && file) {
        if (listed) (void)cache->confirmFile(file);
        else cache->removeOldFile(file);
    }
    if (!listed) {
        FailWith(FtpClosedErr);
        return false;
    }
    fError = FtpNoErr;
    return true;
}
