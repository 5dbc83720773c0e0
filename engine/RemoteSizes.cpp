// Sizes on the server: SIZE of one file, the size of a folder tree counted
// through its listings, several items at once, and the totals of a
// synchronisation plan.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/ErrorKeeper.h"
#include "engine/LoginSupport.h"
#include "engine/RemoteOpsSupport.h"

using namespace remoteops;

namespace {

constexpr int kDecimal = 10;
constexpr char kCountComplete = 'D';
constexpr char kCountIncomplete = 'd';

// The decimal number a SIZE reply carries; false for any other text.
bool ReadSize(const char* text, unsigned long long& size) {
    while (*text == ' ') ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, kDecimal);
    if (errno == ERANGE) return false;
    while (*end == ' ' || *end == '\n' || *end == '\r') ++end;
    if (*end != '\0') return false;
    size = value;
    return true;
}

// SIZE counts a file's bytes in binary, and some servers refuse it in their
// default text mode (ProFTPD: "550 SIZE not allowed in ASCII mode"). A SIZE
// refused while the binary type is not in force is asked once more after
// TYPE I; servers that answer it in any mode see no extra command.
constexpr int kRefusedCode = 550;

bool SizeCommand(ZIziClient& c, const char* name) {
    if (c.SendCmd("SIZE", name) < 1) return false;
    if (c.FinishControlCommand()) return true;
    if (c.fReply.Code() != kRefusedCode || login::TypeInForce(c, ZIziClient::kDataTypeBinary)) return false;
    const ZOvaError refused = c.fError;
    if (login::Exchange(c, "TYPE", "I") != login::EExchange::kReplied) return false;
    if (c.fReply.Class() != 2) {
        c.fError = refused;
        return false;
    }
    c.fDataTypeSent = ZIziClient::kDataTypeBinary;
    c.fError = FtpNoErr;
    return c.SendCmd("SIZE", name) >= 1 && c.FinishControlCommand();
}

// Back to `folder` after a size count; CDUP when that fails.
void ReturnTo(ZIziClient& c, const XString& folder) {
    if (!folder.IsEmpty() && c.Cwd(folder.c_str())) return;
    // Without the folder the client still knows to ask PWD next time (CDUP clears the optimisation).
    (void)c.Cdup();
}

}  // namespace

bool ZIziClient::GetSize(const char* name, unsigned long long& size) {
    if (!SizeCommand(*this, name)) return false;
    // A reply without a number leaves the size the caller already has.
    if (ReadSize(fReply.Message(), size)) return true;
    fError = FtpReplyErr;
    return false;
}

bool ZIziClient::GetFileSize() {
    fCmd.resultText = "0";
    if (!SizeCommand(*this, fCmd.param1.c_str())) return false;
    fCmd.resultText = fReply.Message();
    return true;
}

bool ZIziClient::GetLinkSize(const char* path, unsigned long long* size, bool* isFolder,
                             plat::FSRef* localFolder, unsigned long long* count) {
    CProgressNote note(*this, "Calculating folder size... ");
    if (size) *size = 0;
    const XString target = path ? XString(path) : fCmd.param1;
    if (!size) {
        fCount.fileCounter = 0;
        fCount.folderCounter = 0;
    }
    XString back = fServer.currentFolder;
    TurnOffCWDPWDOptimization();
    if (back.IsEmpty() && !Pwd(&back)) back = "";

    if (!Cwd(target.c_str())) {
        // Not a folder: the item is a file.
        if (isFolder) *isFolder = false;
        fError = FtpNoErr;
        unsigned long long bytes = 0;
        if (!GetSize(target.c_str(), bytes)) {
            if (!size) fCmd.resultText = CountText(true, 0, 0, 0, kCountComplete).c_str();
            note.End(false);
            return false;
        }
        if (size) {
            *size = bytes;
        } else {
            fCount.fileCounter = 1;
            fCount.folderCounter = 0;
            fCmd.resultText = CountText(false, bytes, 1, 0, kCountComplete).c_str();
        }
        note.End(true);
        return true;
    }
    if (isFolder) *isFolder = true;
    if (size) {
        ReturnTo(*this, back);
        note.End(true);
        return true;
    }
    CFileInfoList list;
    if (!DoList(&list, kSwitchOn, kSwitchOff, kSwitchFromPrefs, nullptr, true)) {
        ReturnTo(*this, back);
        fCmd.resultText = CountText(true, 0, 0, 0, kCountIncomplete).c_str();
        const bool stopped = UserStop();
        note.End(false);
        if (!stopped) fError = FtpNoErr;
        return false;
    }
    bool complete = true;
    const unsigned long long total =
        GetTotalFilesSize(&list, 0, &complete, localFolder, nullptr, nullptr, count);
    ReturnTo(*this, back);
    if (total == 0 && UserStop()) {
        fCmd.resultText = CountText(true, 0, 0, 0, kCountIncomplete).c_str();
        note.End(false);
        return false;
    }
    fCmd.resultText = CountText(false, total, fCount.fileCounter, fCount.folderCounter,
                            complete ? kCountComplete : kCountIncomplete).c_str();
    note.End(true);
    return true;
}

bool ZIziClient::GetMultiLinkSize() {
    fCount.syncCounting = false;
    if (!fCmd.paramList) {
        fError = FtpInitErr;
        return false;
    }
    unsigned long long total = 0;
    unsigned files = 0;
    unsigned folders = 0;
    FileInfoClass* entry = nullptr;
    for (int i = 0; fCmd.paramList->AreMoreFiles(i);) {
        if (!fCmd.paramList->Get(entry, i) || UserStop()) break;
        unsigned long long one = 0;
        bool isFolder = false;
        if (!GetLinkSize(entry->name.c_str(), &one, &isFolder)) {
            fCmd.resultText = CountText(true, total, files, folders, kCountIncomplete).c_str();
            return false;
        }
        total += one;
        ++(isFolder ? folders : files);
    }
    fCmd.resultText = CountText(false, total, files, folders, kCountComplete).c_str();
    return true;
}

bool ZIziClient::GetDirectorySize() {
    CProgressNote note(*this, "Calculating folder size... ");
    CFileInfoList list;
    list.Add(new FileInfoClass(fCmd.param1.c_str(), 0, kFileAttrFolder,
                               static_cast<const FTIME_T*>(nullptr), nullptr, nullptr, nullptr));
    fCount.fileCounter = 0;
    fCount.folderCounter = 0;
    bool complete = true;
    const unsigned long long total =
        GetTotalFilesSize(&list, 0, &complete, nullptr, nullptr, nullptr, nullptr);
    if (total == 0 && UserStop()) {
        note.End(false);
        return false;
    }
    const unsigned folders = fCount.folderCounter > 0 ? fCount.folderCounter - 1 : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%llu %u %u", total, fCount.fileCounter, folders);
    fCmd.resultText = text;
    note.End(true);
    return true;
}

bool ZIziClient::GetSynchronizationList() {
    // The first entry carries the local folder, the second names the server's folder.
    FileInfoClass* carrier = nullptr;
    FileInfoClass* remote = nullptr;
    int i = 0;
    if (!fCmd.paramList || !fCmd.paramList->Get(carrier, i) || !carrier->ref ||
        !fCmd.paramList->Get(remote, i) || remote->name.IsEmpty()) {
        fError = FtpInitErr;
        return false;
    }
    SynchroDatabaseService* database = GetSynchroDB(true);
    if (!database) return NotBuiltYet();
    const XString back = fServer.currentFolder;
    fCount.syncCounting = true;
    fCount.fileCounter = 0;
    fCount.folderCounter = 0;
    SynchroDatabaseService::STotals totals;
    const bool compared =
        database->Compare(*this, carrier->ref->path, remote->name.str(), fSynchroOptions, &totals);
    fCount.syncCounting = false;
    fCount.fileCounter = totals.downloadFiles;
    char text[64];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(totals.downloadBytes));
    SynchroDBSetSpecial("TotalDownSize", text);
    std::snprintf(text, sizeof text, "%u", totals.downloadFiles);
    SynchroDBSetSpecial("TotalDownFiles", text);
    std::snprintf(text, sizeof text, "%llu %u", static_cast<unsigned long long>(totals.downloadBytes),
                  totals.downloadFiles);
    fCmd.resultText = text;
    // A failed comparison keeps its own error through the way back.
    CErrorKeeper keepError(*this);
    if (fError != FtpAbortErr && !back.IsEmpty()) (void)Cwd(back.c_str());
    return compared;
}
