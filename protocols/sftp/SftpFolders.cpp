// Folder operations over the protocol: the current folder, listings turned
// into long listing lines for the engine's parser, making, removing and
// renaming, permissions and sizes. Each operation scans ssh's error output
// afterwards, so a failure shows the server's text as the reply.
#include <strings.h>
#include <sys/stat.h>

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
// "-rwxr-xr-x": the type letter and nine mode letters.
constexpr std::size_t kListedModeLength = 10;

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
    Succeeded();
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
    Succeeded();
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
    if (made && fError == FtpNoErr) Succeeded();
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
    if (removed && fError == FtpNoErr) Succeeded();
    RecordFolderEvent(kHistoryDelete, InFolder(name ? name : ""), start);
    if (!removed || fError != FtpNoErr) {
        FailWith(FtpReplyErr);
        return false;
    }
    return true;
}

bool SCFtpClient::Dele(const char* name) { return RemoveOne(name, false); }

bool SCFtpClient::Rmd(const char* name) { return RemoveOne(name, true); }

bool SCFtpClient::RenameItem(const char* oldName, const char* newName, bool) {
    const std::string from = oldName ? oldName : "";
    const std::string to = newName ? newName : "";
    const double start = PreciseTime();
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    const bool renamed = conn && sftp::KwelRename(*conn, from, to, fFolder);
    return RenameEnded(from, to, start, renamed);
}

bool SCFtpClient::RenameEnded(const std::string& from, const std::string& to, double start, bool renamed) {
    GetErrorMsg();
    if (renamed && fError == FtpNoErr) Succeeded();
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

bool SCFtpClient::ExecRawCmd() { return ExecFolderRawCmd("SFTP"); }

bool SCFtpClient::ChangeMode(const char* name, const char* mode) {
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    // One item: quoted, so that "a[1]" changes only the file of that name.
    const std::string text = std::string(mode ? mode : "") + " " + QuoteSpecialCharacters(name ? name : "");
    const bool changed = conn && sftp::KwelChmod(*conn, text, QuoteSpecialCharacters(fFolder));
    GetErrorMsg();
    if (changed && fError == FtpNoErr) Succeeded();
    if (!changed || fError != FtpNoErr) {
        FailWith(FtpReplyErr);
        return false;
    }
    return true;
}

bool SCFtpClient::GetFileSize() {
    fCmd.resultText = "0";
    unsigned long long size = 0;
    if (!GetSize(fCmd.param1.c_str(), size)) return false;
    fCmd.resultText = std::to_string(size).c_str();
    return true;
}

bool SCFtpClient::GetSize(const char* name, unsigned long long& size) { return StatSize(name, size, false); }

bool SCFtpClient::LinkTargetPath(const FileInfoClass& link, const XString& folder, std::string& path, bool& isFolder) {
    sftp::SftpConn* conn = Conn();
    if (!conn) return false;
    const std::optional<std::string> real =
        sftp::DoRealpath(*conn, sftp::MakeAbsolute(link.name.str(), folder.IsEmpty() ? fFolder : folder.str()));
    const std::optional<sftp::Attrib> a = real ? sftp::DoStat(*conn, *real, false) : std::nullopt;
    GetErrorMsg();
    // A link that leads nowhere is left to the size that follows.
    fError = FtpNoErr;
    if (!real) return false;
    path = *real;
    isFolder = a && (a->flags & sftp::kAttrPermissions) && (a->perm & S_IFMT) == S_IFDIR;
    return true;
}

TransferProtocol::ELookUp SCFtpClient::LookUpItem(const char* name, FileInfoClass& entry) {
    fError = FtpNoErr;
    sftp::SftpConn* conn = Conn();
    if (!conn || !name) {
        FailWith(FtpReplyErr);
        return ELookUp::kFailed;
    }
    const std::string path = sftp::MakeAbsolute(name, fFolder);
    const std::uint32_t id = sftp::SendStat(*conn, path);
    std::uint32_t status = sftp::kNoStatus;
    // Quiet: a name that is not there is the usual answer here, not a failure.
    const std::optional<sftp::Attrib> a = id ? sftp::ReadAttrs(*conn, id, true, &status) : std::nullopt;
    if (!a) {
        if (status == sftp::kFxNoSuchFile) return ELookUp::kAbsent;
        GetErrorMsg();
        if (status == sftp::kNoStatus) {
            FailWith(FtpReplyErr);
            return ELookUp::kFailed;
        }
        // Refused for another reason (a folder that cannot be searched): its listing may still tell.
        fError = FtpNoErr;
        return LookUpInListing(name, entry);
    }
    entry = FileInfoClass();
    entry.name = name;
    if (a->flags & sftp::kAttrPermissions) {
        if (S_ISDIR(a->perm)) entry.attributes = kFileAttrFolder;
        // The mode as a listing shows it, which a download gives its local copy.
        entry.permissions = sftp::StrMode(a->perm).substr(0, kListedModeLength).c_str();
    }
    if (a->flags & sftp::kAttrSize) entry.size = a->size;
    if (a->flags & sftp::kAttrTimes) entry.modTime = plat::UnixToUTCDateTime(a->mtime);
    Succeeded();
    return ELookUp::kFound;
}

bool SCFtpClient::GetSizeBeforeRead(const char* name, unsigned long long& size) { return StatSize(name, size, true); }

bool SCFtpClient::StatSize(const char* name, unsigned long long& size, bool openAhead) {
    fError = FtpNoErr;
    fStatAttrib.reset();
    sftp::SftpConn* conn = Conn();
    if (!conn || !name) {
        FailWith(FtpReplyErr);
        return false;
    }
    // The one item the name spells: a STAT, no folder read for a pattern.
    const std::string path = sftp::MakeAbsolute(name, fFolder);
    std::uint32_t statId = 0;
    std::uint32_t openId = 0;
    {
        // Both requests in one write; the server answers in order: the OPEN's answer waits behind the STAT's.
        sftp::HeldSends together(*conn);
        statId = sftp::SendStat(*conn, path);
        openId = statId && openAhead ? sftp::SendOpen(*conn, path, sftp::kOpenRead, sftp::Attrib{}) : 0;
        if (!together.Flush()) statId = openId = 0;
    }
    if (openId) fOpenAhead = SOpenAhead{path, openId};
    const std::optional<sftp::Attrib> a = statId ? sftp::ReadAttrs(*conn, statId, false) : std::nullopt;
    GetErrorMsg();
    if (!a) {
        FailWith(FtpReplyErr);
        return false;
    }
    fStatPath = path;
    fStatAttrib = a;
    if (!(a->flags & sftp::kAttrSize)) {
        // The server keeps the size to itself: the caller keeps the one it had.
        fReply = "500 error: The server gives no size for this file.";
        fError = FtpReplyErr;
        return false;
    }
    size = a->size;
    Succeeded();
    return true;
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
    bool oversized = false;
    // Every name the server sends counts, also one left out: a server that lists without end
    // fills neither the memory nor the time.
    CListingBudget budget = NewListingBudget();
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
            const int before = list->GetCount();
            // Adds the line's entry; false when the listing cannot go on.
            const auto addLine = [&]() -> bool {
                if (IsUnlistableName(name)) {
                    if (name != "." && name != "..")
                        SendToTranscript("A name the server listed cannot be used and was left out.\r", kRTFWarning);
                    return true;
                }
                if (file && (std::fputs(line.c_str(), file) < 0 || std::fputc('\n', file) < 0)) {
                    if (cache) (void)cache->confirmFile(file);
                    file = nullptr;
                }
                std::vector<char> text(line.begin(), line.end());
                text.push_back('\0');
                if (!UnixListing(text.data(), list) && fError != FtpNoErr) {
                    if (fError != FtpListErr && fError != FtpListLineErr) return false;
                    fError = FtpNoErr;
                }
                return true;
            };
            if (!addLine()) {
                listed = false;
                break;
            }
            const FileInfoClass* added = list->GetCount() > before ? list->At(list->GetCount() - 1) : nullptr;
            if (!(added ? budget.AddEntry(*added) : budget.AddBytes(CListingBudget::EntryBytes(name.size())))) {
                // The listing holds no more than its budget.
                if (added) (void)list->ReleaseLast();
                oversized = true;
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
    if (oversized) {
        FailOversizedListing(budget);
        return false;
    }
    if (!listed) {
        FailWith(FtpClosedErr);
        return false;
    }
    fError = FtpNoErr;
    return true;
}
