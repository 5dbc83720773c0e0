// Sizes on the server: SIZE of one file, the size of a folder tree counted
// through its listings, several items at once, and the totals of a
// synchronisation plan.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "core/LocalName.h"
#include "engine/ErrorKeeper.h"
#include "engine/FtpSession.h"
#include "engine/LoginSupport.h"
#include "engine/RemoteOpsSupport.h"
#include "engine/StoreSupport.h"
#include "engine/TransferLists.h"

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

bool SizeCommand(CFtpSession& c, const char* name) {
    if (c.SendCmd("SIZE", name) < 1) return false;
    if (c.FinishControlCommand()) return true;
    if (c.fReply.Code() != kRefusedCode || login::TypeInForce(c, CFtpSession::kDataTypeBinary)) return false;
    const ZOvaError refused = c.fError;
    if (login::Exchange(c, "TYPE", "I") != login::EExchange::kReplied) return false;
    if (c.fReply.Class() != 2) {
        c.fError = refused;
        return false;
    }
    c.fDataTypeSent = CFtpSession::kDataTypeBinary;
    c.fError = FtpNoErr;
    return c.SendCmd("SIZE", name) >= 1 && c.FinishControlCommand();
}

// Back to `folder` after a size count; CDUP when that fails.
void ReturnTo(ZIziClient& c, const XString& folder) {
    if (!folder.IsEmpty() && c.Cwd(folder.c_str())) return;
    // Without the folder the client still knows to ask PWD next time (CDUP clears the optimisation).
    (void)c.Cdup();
}

// SIZE itself unknown to the server: its refusal says nothing about the name.
constexpr int kNotUnderstoodCode = 500;
constexpr int kNotImplementedCode = 502;
constexpr int kPasvOkCode = 227;
// An MDTM reply's time: "YYYYMMDDHHMMSS", maybe with a fraction, always UTC.
constexpr std::size_t kMdtmDigits = 14;
constexpr int kTmYearBase = 1900;

bool ReadModTime(const char* text, plat::UTCDateTime& out) {
    while (*text == ' ') ++text;
    for (std::size_t i = 0; i < kMdtmDigits; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    auto number = [text](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) value = value * kDecimal + (text[i] - '0');
        return value;
    };
    std::tm when{};
    when.tm_year = number(0, 4) - kTmYearBase;
    when.tm_mon = number(4, 2) - 1;
    when.tm_mday = number(6, 2);
    when.tm_hour = number(8, 2);
    when.tm_min = number(10, 2);
    when.tm_sec = number(12, 2);
    const std::time_t seconds = timegm(&when);
    if (seconds == static_cast<std::time_t>(-1)) return false;
    out = plat::UnixToUTCDateTime(seconds);
    return true;
}

// SIZE may have switched a text upload's TYPE A to I on the way: the type the command chose
// comes back, the SIZE's own reply and error kept. False when the type could not be sent.
bool KeepTextType(CFtpSession& c, int typeBefore) {
    if (typeBefore != CFtpSession::kDataTypeText || c.fDataTypeSent == typeBefore) return true;
    const CReply answer = c.fReply;
    const ZOvaError error = c.fError;
    c.fError = FtpNoErr;
    if (!login::SendType(c, true, nullptr)) return false;
    c.fReply = answer;
    c.fError = error;
    return true;
}

using EProbe = CFtpSession::EProbe;

EProbe ReadProbe(ZIziClient& c) {
    if (c.FinishControlCommand()) return EProbe::kYes;
    if (c.fError != FtpReplyErr || c.fReply.Code() == 0) return EProbe::kLost;
    c.fError = FtpNoErr;
    return EProbe::kNo;
}

}  // namespace

bool CFtpSession::GetSizeKeepingType(const char* name, unsigned long long& size) {
    const int typeBefore = fDataTypeSent;
    const bool sized = GetSize(name, size);
    return KeepTextType(*this, typeBefore) && sized;
}

TransferProtocol::ELookUp ZIziClient::LookUpInListing(const char* name, FileInfoClass& entry) {
    CFileInfoList listing;
    if (!DoList(&listing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false)) return ELookUp::kFailed;
    const FileInfoClass* found = listing.FileExist(name);
    if (!found) return ELookUp::kAbsent;
    entry = *found;
    return ELookUp::kFound;
}

TransferProtocol::ELookUp ZIziClient::LookUpItem(const char* name, FileInfoClass& entry) {
    return LookUpInListing(name ? name : "", entry);
}

TransferProtocol::ELookUp ZIziClient::LookUpPlainFile(const char* name, FileInfoClass& entry) {
    const ELookUp found = LookUpItem(name, entry);
    return found == ELookUp::kFound && (entry.attributes & kFileAttrFolder) ? ELookUp::kAbsent : found;
}

TransferProtocol::ELookUp CFtpSession::LookUpPlainFile(const char* name, FileInfoClass& entry) {
    // Only a file matters here: SIZE alone tells.
    unsigned long long size = 0;
    if (GetSizeKeepingType(name, size)) {
        entry = FileInfoClass();
        entry.name = name;
        entry.size = size;
        return ELookUp::kFound;
    }
    if (fError != FtpReplyErr) return ELookUp::kFailed;
    fError = FtpNoErr;
    return ELookUp::kAbsent;
}

TransferProtocol::ELookUp CFtpSession::LookUpItem(const char* name, FileInfoClass& entry) {
    if (!name) return LookUpInListing("", entry);
    unsigned long long size = 0;
    const int typeBefore = fDataTypeSent;
    const bool sized = SizeCommand(*this, name);
    if (!KeepTextType(*this, typeBefore)) return ELookUp::kFailed;
    if (sized) {
        // A size in words of its own: only a listing tells more.
        if (!ReadSize(fReply.Message(), size)) return LookUpInListing(name, entry);
        return DateFile(name, size, entry);
    }
    if (fError != FtpReplyErr) return ELookUp::kFailed;
    if (fReply.Code() == kNotUnderstoodCode || fReply.Code() == kNotImplementedCode) {
        fError = FtpNoErr;
        return LookUpInListing(name, entry);
    }
    // Not a file: a folder of that name, or nothing. CWD into it and back tells.
    fError = FtpNoErr;
    // The way back: PWD unless the folder is known (a raw command may have moved it).
    XString here;
    if (!Pwd(&here)) return fError == FtpReplyErr ? LookUpInListing(name, entry) : ELookUp::kFailed;
    if (SendCmd("CWD", name) < 1) return ELookUp::kFailed;
    if (!FinishControlCommand()) {
        if (fError != FtpReplyErr) return ELookUp::kFailed;
        fError = FtpNoErr;
        return ELookUp::kAbsent;
    }
    // The CWD above moved past the folder Cwd remembers: the way back must be sent.
    fServer.folderOptimization = false;
    if (!Cwd(here.c_str())) return ELookUp::kFailed;
    entry = FileInfoClass();
    entry.name = name;
    entry.attributes = kFileAttrFolder;
    fError = FtpNoErr;
    return ELookUp::kFound;
}

TransferProtocol::ELookUp CFtpSession::DateFile(const char* name, unsigned long long size, FileInfoClass& entry) {
    entry = FileInfoClass();
    entry.name = name;
    entry.size = size;
    if (SendCmd("MDTM", name) < 1) return ELookUp::kFailed;
    const bool dated = FinishControlCommand();
    if (!dated && fError != FtpReplyErr) return ELookUp::kFailed;
    // Without MDTM, or with a date worded otherwise, the listing gives the date.
    if (!dated || !ReadModTime(fReply.Message(), entry.modTime)) {
        fError = FtpNoErr;
        return LookUpInListing(name, entry);
    }
    fError = FtpNoErr;
    return ELookUp::kFound;
}

bool ZIziClient::LookUpFileAndPart(const char*, const char*, FileInfoClass&, ELookUp&, FileInfoClass&, ELookUp&) {
    // One question at a time elsewhere.
    return false;
}

bool CFtpSession::SendNameQuestions(const char* name, const char* part, bool pasv) {
    // The part first, so that every question is asked in the working folder.
    if (SendCmd("SIZE", part) < 1 || SendCmd("SIZE", name) < 1 || SendCmd("CWD", name) < 1) return false;
    return !pasv || SendCmd("PASV", "") >= 1;
}

bool CFtpSession::ReadNameAnswers(bool pasv, SNameAnswers& answers) {
    answers.part = ReadProbe(*this);
    if (answers.part == EProbe::kLost) return false;
    answers.partReply = fReply;
    answers.sized = ReadProbe(*this);
    if (answers.sized == EProbe::kLost) return false;
    answers.sizeReply = fReply;
    answers.entered = ReadProbe(*this);
    if (answers.entered == EProbe::kLost) return false;
    answers.enteredReply = fReply;
    // The CWD went past the folder Cwd remembers: the way back must be sent.
    if (answers.entered == EProbe::kYes) fServer.folderOptimization = false;
    if (pasv) {
        // Read whatever it says: the PASV exchange judges it when it takes it.
        if (GetCommandReply(0) < 1) {
            if (fError == FtpNoErr) fError = FtpReplyErr;
            return false;
        }
        answers.pasv = fReply;
    }
    return true;
}

bool CFtpSession::ReadPasvAhead(SNameAnswers& answers) {
    // Read whatever it says: the PASV exchange judges it when it takes it.
    if (GetCommandReply(0) < 1) {
        if (fError == FtpNoErr) fError = FtpReplyErr;
        return false;
    }
    answers.pasv = fReply;
    return true;
}

void CFtpSession::TakePasvAhead(const char* name, bool send) {
    if (!fNamesAhead || !fNamesAhead->pasvOnly) return;
    const bool ours = name && fNamesAhead->sentMark == fCommandsSent && fNamesAhead->port == PortName() &&
                      fNamesAhead->folder == fServer.currentFolder && fNamesAhead->name == name;
    if (ours) {
        for (const auto& [text, style] : fNamesAhead->lines) SendToTranscript(text.c_str(), style);
        if (send) fPasvAhead = fNamesAhead->answers.pasv;
    }
    fNamesAhead.reset();
}

std::optional<CFtpSession::SNamesAhead> CFtpSession::NextRowsNames() {
    if (!fServer.folderOptimization || fServer.currentFolder.IsEmpty() ||
        !login::TypeInForce(*this, kDataTypeBinary) || Features().writesWhole)
        return std::nullopt;
    SNamesAhead next;
    std::shared_ptr<CUploadNames> names;
    (void)LookAtNextFollower([&](const SFollower& follower) {
        if (follower.command != cmdPutOneItem || !follower.list || follower.list->GetCount() != 2) return;
        FileInfoClass* header = nullptr;
        FileInfoClass* item = nullptr;
        int index = 0;
        if (!follower.list->Get(header, index) || !follower.list->Get(item, index)) return;
        using namespace transferlist::upload;
        // Only a file sent under its own name into this very folder: anything else the upload
        // asks differently, or elsewhere.
        if (!(header->attributes & kHeaderWholeFolder) || (header->attributes & kHeaderPlain) || !item->spec ||
            item->name == ".." || (item->attributes & kAttrFolder))
            return;
        XString folder = header->name;
        folder.RemoveFinishedSlash(fServer.pathType);
        if (!(folder == fServer.currentFolder)) return;
        char remote[kRemoteNameCapacity + 1] = {};
        store::RemoteName(*this, store::DisplayNameOf(*item), remote);
        next.port = follower.portName;
        next.name = remote;
        names = follower.uploadNames;
    });
    if (next.name.IsEmpty() || IsPartName(next.name.c_str())) return std::nullopt;
    next.part = PartName(next.name.c_str()).c_str();
    if (next.part.IsEmpty()) return std::nullopt;
    next.folder = fServer.currentFolder;
    next.pasv = fLink.passive && fPretProbe != kProbeSupported;
    if (names) {
        // The queue's listing answers the row about both: only its PASV goes ahead.
        const std::string key = CUploadNames::Key(fLink.address.c_str(), fLink.userName.c_str(), next.folder.c_str());
        FileInfoClass entry;
        using EAnswer = CUploadNames::EAnswer;
        if (names->Find(key, next.name.c_str(), entry) != EAnswer::kAskServer &&
            names->Find(key, next.part.c_str(), entry) != EAnswer::kAskServer) {
            if (!next.pasv) return std::nullopt;
            next.pasvOnly = true;
        }
    }
    return next;
}

bool CFtpSession::LookUpFileAndPart(const char* name, const char* part, FileInfoClass& entry, ELookUp& found,
                                    FileInfoClass& partEntry, ELookUp& partFound) {
    // SIZE is asked in binary only: some servers refuse it in text and want TYPE I first.
    if (!name || !part || !login::TypeInForce(*this, kDataTypeBinary)) {
        fNamesAhead.reset();
        return false;
    }
    // A folder of the name lets the CWD in: the way back must be known without asking.
    if (!fServer.folderOptimization || fServer.currentFolder.IsEmpty()) {
        fNamesAhead.reset();
        return false;
    }
    const XString here = fServer.currentFolder;
    found = ELookUp::kFailed;
    partFound = ELookUp::kFailed;
    const bool pasvAhead = fLink.passive && fPretProbe != kProbeSupported;
    SNameAnswers answers;
    // Asked with the rename of the row before, and nothing sent since: the same answers.
    const bool askedBefore = fNamesAhead && !fNamesAhead->pasvOnly && fNamesAhead->sentMark == fCommandsSent &&
                             fNamesAhead->port == PortName() && fNamesAhead->folder == here &&
                             fNamesAhead->name == name && fNamesAhead->part == part && fNamesAhead->pasv == pasvAhead;
    if (askedBefore) {
        answers = std::move(fNamesAhead->answers);
        // Their dialogue belongs to this row's transcript.
        for (const auto& [text, style] : fNamesAhead->lines) SendToTranscript(text.c_str(), style);
        fNamesAhead.reset();
    } else {
        fNamesAhead.reset();
        // All go out in one write: the server wakes once for them.
        {
            CHeldCommands group(*this);
            if (!SendNameQuestions(name, part, pasvAhead) || !group.Send()) return true;
        }
        if (!ReadNameAnswers(pasvAhead, answers)) return true;
        if (answers.entered == EProbe::kYes && !Cwd(here.c_str())) return true;
    }
    unsigned long long size = 0;
    // A size in words of its own counts as no part, as when the part is asked alone.
    if (answers.part == EProbe::kYes) {
        partFound = ReadSize(answers.partReply.Message(), size) ? ELookUp::kFound : ELookUp::kAbsent;
        if (partFound == ELookUp::kFound) {
            partEntry = FileInfoClass();
            partEntry.name = part;
            partEntry.size = size;
        }
    } else {
        partFound = ELookUp::kAbsent;
    }
    const int sizeCode = answers.sizeReply.Code();
    const bool sizeRead = answers.sized == EProbe::kYes && ReadSize(answers.sizeReply.Message(), size);
    // The last reply read, as when the questions are asked here.
    fReply = answers.pasv ? *answers.pasv : answers.enteredReply;
    fError = FtpNoErr;
    if (answers.sized == EProbe::kYes) {
        found = sizeRead ? DateFile(name, size, entry) : LookUpInListing(name, entry);
        return true;
    }
    if (sizeCode == kNotUnderstoodCode || sizeCode == kNotImplementedCode) {
        found = LookUpInListing(name, entry);
        return true;
    }
    if (answers.entered == EProbe::kNo) {
        found = ELookUp::kAbsent;
        if (partFound == ELookUp::kAbsent) fPasvAhead = answers.pasv;
        return true;
    }
    entry = FileInfoClass();
    entry.name = name;
    entry.attributes = kFileAttrFolder;
    found = ELookUp::kFound;
    return true;
}

bool CFtpSession::GetSize(const char* name, unsigned long long& size) {
    if (!SizeCommand(*this, name)) return false;
    // A reply without a number leaves the size the caller already has.
    if (ReadSize(fReply.Message(), size)) return true;
    fError = FtpReplyErr;
    return false;
}

bool ZIziClient::GetSizeAndPasv(const char* name, unsigned long long& size) { return GetSizeBeforeRead(name, size); }

bool CFtpSession::GetSizeAndPasv(const char* name, unsigned long long& size) {
    // Asked as the previous file's data ended, and nothing sent since: those answers.
    std::optional<SSizeAhead> ahead = std::exchange(fSizeAhead, std::nullopt);
    if (ahead && ahead->sentMark == fCommandsSent && ahead->name == name && ahead->folder == fServer.currentFolder &&
        !fServer.currentFolder.IsEmpty()) {
        // Their dialogue is in the transcript already, where it went out.
        fReply = ahead->sizeReply;
        fError = ahead->sizeError;
        // A refused port is asked for again, alone, by the transfer.
        if (ahead->pasv.Code() == kPasvOkCode) fPasvAhead = ahead->pasv;
        if (!ahead->sized) return false;
        if (ReadSize(fReply.Message(), size)) return true;
        fError = FtpReplyErr;
        return false;
    }
    // Binary only: a SIZE refused in text mode is asked again after TYPE I (SizeCommand).
    if (!fLink.passive || !login::TypeInForce(*this, kDataTypeBinary))
        return GetSizeBeforeRead(name, size);
    // A server that wants PRET has it between the two, naming the transfer as OpenRead does.
    const bool pret = fPretProbe == kProbeSupported;
    {
        CHeldCommands group(*this);
        if (SendCmd("SIZE", name) < 1) return false;
        if (pret && SendCmd("PRET", (std::string("RETR ") + name).c_str()) < 1) return false;
        if (SendCmd("PASV", "") < 1 || !group.Send()) return false;
    }
    const bool sized = FinishControlCommand();
    if (!sized && (fError != FtpReplyErr || fReply.Code() == 0)) return false;
    CReply pasv;
    if (!ReadPasvBehind(pret, &pasv)) return false;
    // Kept also when the size is refused: the transfer goes on with the size it had.
    fPasvAhead = pasv;
    if (!sized) return false;
    if (ReadSize(fReply.Message(), size)) return true;
    fError = FtpReplyErr;
    return false;
}

bool CFtpSession::GetFileSize() {
    fCmd.resultText = "0";
    if (!SizeCommand(*this, fCmd.param1.c_str())) return false;
    fCmd.resultText = fReply.Message();
    return true;
}

bool ZIziClient::GetLinkSize(const char* path, unsigned long long* size, bool* isFolder,
                             plat::FSRef* /*localFolder*/, unsigned long long* /*count*/) {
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
    // Listed as the size pass lists the folders below: links kept, examined when they are followed.
    if (!DoList(&list, kSwitchOn, kSwitchOn, Prefs().followLinks ? kSwitchOn : kSwitchOff, nullptr, true)) {
        ReturnTo(*this, back);
        fCmd.resultText = CountText(true, 0, 0, 0, kCountIncomplete).c_str();
        const bool stopped = UserStop();
        note.End(false);
        if (!stopped) fError = FtpNoErr;
        return false;
    }
    bool complete = true;
    const unsigned long long total =
        GetSizeCountingEachFileOnce(&list, &complete, true);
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
    // The items of the working folder counted together, so that a file counts once however
    // many of them lead to it.
    CProgressNote note(*this, "Calculating folder size... ");
    fCount.fileCounter = 0;
    fCount.folderCounter = 0;
    CFileInfoList items(*fCmd.paramList);
    bool complete = true;
    const unsigned long long total = GetSizeCountingEachFileOnce(&items, &complete, false);
    if (UserStop()) {
        fCmd.resultText = CountText(true, total, fCount.fileCounter, fCount.folderCounter, kCountIncomplete).c_str();
        note.End(false);
        return false;
    }
    fCmd.resultText = CountText(false, total, fCount.fileCounter, fCount.folderCounter,
                                complete ? kCountComplete : kCountIncomplete).c_str();
    note.End(true);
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
    const unsigned long long total = GetSizeCountingEachFileOnce(&list, &complete, false);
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
    char text[96];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(totals.downloadBytes));
    SynchroDBSetSpecial("TotalDownSize", text);
    std::snprintf(text, sizeof text, "%u", totals.downloadFiles);
    SynchroDBSetSpecial("TotalDownFiles", text);
    // The bytes and files to fetch, then the plan's downloads, uploads and removals.
    std::snprintf(text, sizeof text, "%llu %u %u %u %u", static_cast<unsigned long long>(totals.downloadBytes),
                  totals.downloadFiles, totals.plannedDownloads, totals.plannedUploads, totals.plannedDeletions);
    fCmd.resultText = text;
    // A failed comparison keeps its own error through the way back.
    CErrorKeeper keepError(*this);
    if (fError != FtpAbortErr && !back.IsEmpty()) (void)Cwd(back.c_str());
    return compared;
}
