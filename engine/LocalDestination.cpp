// The local side of a download: the destination file or folder, the
// questions about an existing one and the attributes of a received file.
//
// Every local name made from a remote one passes SafeLocalComponent, so it
// stays one component inside the chosen folder. New files are made with
// O_EXCL | O_NOFOLLOW: a link planted under the name is never followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "core/ExistingItem.h"
#include "core/LocalName.h"
#include "core/MacFS.h"
#include "core/OverwritePayload.h"
#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"
#include "engine/LocalLocation.h"
#include "engine/NameTemplates.h"

namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kNewFolderMode = 0755;
constexpr std::uint16_t kDefaultPermMode = 0644;
constexpr std::size_t kPermTextLength = 10;

// The answer row "*KWEL_user_answer*/*KWEL_user_answer*" keeps the answers to all.
constexpr int kResumeAllState = 5;

enum class ELocalItem { kAbsent, kFile, kFolder, kLink, kOther, kUnreadable };

ELocalItem LookUp(const std::string& path, std::uint64_t* size, plat::UTCDateTime* date) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? ELocalItem::kAbsent : ELocalItem::kUnreadable;
    if (size) *size = static_cast<std::uint64_t>(info.st_size);
    if (date) *date = plat::UnixToUTCDateTime(info.st_mtim.tv_sec);
    if (S_ISREG(info.st_mode)) return ELocalItem::kFile;
    if (S_ISDIR(info.st_mode)) return ELocalItem::kFolder;
    if (S_ISLNK(info.st_mode)) return ELocalItem::kLink;
    return ELocalItem::kOther;
}

bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

// A new empty file; never follows or replaces an item of that name.
int CreateNewFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

std::string JoinLocal(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The guarded local component of a display name; false for "", "." and ".."
// and names that cannot be one component.
bool SafeName(const plat::UString* name, std::string* out) {
    if (!name) return false;
    return SafeLocalComponent(name->ToUTF8(), out);
}


// A failure that the list walk asks the user about.
int Fail(ZIziClient& client, ZOvaError error, std::uint32_t mask) {
    client.fError = error;
    EngineAccess::Cmd(client).answerMask = mask;
    return ZIziClient::kDestFailed;
}

plat::UString FromUTF8(const std::string& text) {
    return plat::UString::FromUTF8(text).value_or(plat::UString());
}

// The resume offer of the overwrite question (0, question::kButtonResume or
// question::kMarkResumeDisabled); -1 when the server's restart probe failed.
int ResumeOffer(ZIziClient& client, const std::string& name, bool isLink,
                std::uint64_t localSize, unsigned long long remoteSize, const std::string& segmentedPath) {
    const char type = client.fTransferType;
    if ((type != 'X' && type != 'I') || isLink) return 0;
    const bool textName =
        type == 'X' && NameTemplates::MatchFileNameTemplates(client.fTextTemplates.get(), name.c_str());
    // A segmented download left a row of its ranges: that is what resumes it,
    // whatever the local file's size (its pieces lie anywhere in it).
    if (!segmentedPath.empty() && client.SegmentCoordinator())
        if (SegmentDatabaseService* segments = client.GetSegDB(true))
            if (segments->checkIfCanResume(segmentedPath.c_str(), true))
                return textName ? 0 : static_cast<int>(question::kButtonResume);
    // A download writes to the local disk and reads from the server: their features say
    // whether the file can go on (a server's refusal to restart shows below, as a disabled button).
    const bool continues = CLocalLocation("/").Features().writesAtOffset;
    if (!existing::MayResume({true, continues, client.Features().readsAtOffset, localSize, remoteSize})) return 0;
    if (EngineAccess::Server(client).restartProbe == ZIziClient::kProbeUnknown && !client.CheckForResume()) return -1;
    if (EngineAccess::Server(client).restartProbe == ZIziClient::kProbeUnsupported) return question::kMarkResumeDisabled;
    // Automatic mode sends text names as text: their sizes differ, no resume.
    return textName ? 0 : static_cast<int>(question::kButtonResume);
}

// An answer that an earlier record gives without asking; 0 when none.
int RecordedAnswer(ZIziClient& client, const std::string& folder, const std::string& name,
                   bool resumeOffered) {
    int state = 0;
    if (!client.fQueueClient && client.IsFileNameInTMFile(folder.c_str(), name.c_str(), &state))
        return resumeOffered && state != ResumeTableService::kStopped ? kAnswerResume : kAnswerYes;
    if (!client.IsFileNameInTMFile(ResumeTableService::kUserAnswerRow,
                                   ResumeTableService::kUserAnswerRow, &state))
        return 0;
    switch (state) {
        case kResumeAllState: return kAnswerResumeAll;
        case ResumeTableService::kAnswerNoToAllState: return kAnswerNoToAll;
        case ResumeTableService::kAnswerYesToAllState: return kAnswerYesToAll;
        default: return 0;
    }
}

// An answer to all is kept in the answer row, so a re-run command keeps it.
void PersistAnswerToAll(ZIziClient& client, int answer) {
    int state = 0;
    if (answer == kAnswerYesToAll) state = ResumeTableService::kAnswerYesToAllState;
    else if (answer == kAnswerNoToAll) state = ResumeTableService::kAnswerNoToAllState;
    else if (answer == kAnswerResumeAll) state = kResumeAllState;
    else return;
    client.StoreFileNameForTM(ResumeTableService::kUserAnswerRow, ResumeTableService::kUserAnswerRow,
                              false);
    client.FileTransferedTM(state, 0);
}


struct SExisting {
    std::string name;    // the local component
    std::string folder;  // the local folder's path
    bool isLink = false;
    std::uint64_t localSize = 0;
    plat::UTCDateTime localDate;
};

// The answer about an existing local file: remembered, recorded or asked.
// `ownPartOnly`: the item is only the part an earlier download left, no file stands under
// its name. kAnswerNewName leaves the typed name in fNewName.
int AnswerExistingFile(ZIziClient& client, const SExisting& existing, bool more,
                       unsigned long long size, const plat::UTCDateTime* date, bool segmentable,
                       bool ownPartOnly) {
    const std::uint32_t remembered = EngineAccess::Cmd(client).answers[FtpFileExistErr];
    if (remembered == kAnswerYesToAll || EngineAccess::Op(client).synchronize) return kAnswerYes;
    if (remembered == kAnswerNoToAll && !ownPartOnly) return kAnswerNoToAll;
    const std::string segmentedPath = segmentable ? JoinLocal(existing.folder, existing.name) : std::string();
    const int offer = ResumeOffer(client, existing.name, existing.isLink, existing.localSize, size, segmentedPath);
    if (offer < 0) return kAnswerCancel;
    // Our own part that cannot go on is replaced without a question.
    const existing::SFacts facts{offer == question::kButtonResume, existing.localSize, ownPartOnly};
    const existing::EAction unasked = existing::Decide(facts, 0, remembered).action;
    if (unasked == existing::EAction::kReplace) return kAnswerYes;
    if (unasked == existing::EAction::kSkip) return kAnswerNoToAll;
    std::uint32_t mask = question::kMaskReplaceCancelSkip | static_cast<std::uint32_t>(offer);
    if (more) mask |= question::kMaskToAllButtons;
    int answer = RecordedAnswer(client, existing.folder, existing.name, offer == question::kButtonResume);
    if (answer == 0 && remembered == kAnswerResumeAll) answer = kAnswerResumeAll;
    if (answer == 0) {
        // A download's question shows the server's file first, as its labels say. An item
        // queued without its date (a URL's file) shows it unknown, not as the clock's zero.
        const plat::UTCDateTime* listedDate = date && *date != plat::UTCDateTime{} ? date : nullptr;
        const plat::Value payload = ConvertOWFilesIntoArray(
            FromUTF8(existing.name), size, existing.localSize, listedDate, &existing.localDate, kOWDownload,
            client.Prefs().thSep, client.Prefs().byteText.c_str());
        XString typed;
        answer = question::Ask(client, FtpFileExistErr, mask, &payload, &typed);
        if (answer == kAnswerNewName) {
            // The rename answer is not remembered: it holds for this file only.
            EngineAccess::Cmd(client).answers[FtpFileExistErr] = remembered;
            client.fNewName = typed;
            return answer;
        }
    }
    EngineAccess::Cmd(client).answers[FtpFileExistErr] = static_cast<std::uint32_t>(answer);
    PersistAnswerToAll(client, answer);
    return answer;
}

// The part file of `path` beside it; `path` itself when the download writes
// in place (not beside, a part name already, or a part name too long).
std::string PartPathOf(const std::string& path, bool beside) {
    if (!beside) return path;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (IsPartName(name)) return path;
    const std::string part = PartName(name);
    return part.empty() ? path : folder + part;
}

// Acts on the answer about an existing file.
int FinishExistingFile(ZIziClient& client, int answer, const SExisting& existing,
                       unsigned long long size, ZIziClient::SDestFile* dest) {
    if (answer == kAnswerCancel) return ZIziClient::kDestFailed;
    if (answer == kAnswerNo || answer == kAnswerNoToAll) {
        client.fError = FtpNoErr;
        client.CorrectSize(size);
        return ZIziClient::kDestSkipped;
    }
    client.fError = FtpNoErr;
    dest->existed = true;
    dest->resume = (answer == kAnswerResume || answer == kAnswerResumeAll) && !existing.isLink;
    // A part beside the target is renamed over the link once whole, which
    // replaces the link itself too.
    if (existing.isLink && dest->part == dest->file.path) {
        // Replacing a link replaces the link itself, never what it points to.
        if (unlink(dest->file.path.c_str()) != 0 || CreateNewFile(dest->file.path) != 0)
            return Fail(client, FtpFileCreateErr, question::kMaskOkCancelYesToAll);
        dest->existed = false;
    }
    return ZIziClient::kDestReady;
}

}  // namespace

bool ZIziClient::DestinationFree(const plat::UString* name, const plat::FSRef* folder) {
    std::string local;
    if (!folder || !SafeName(name, &local)) return false;
    const std::string path = JoinLocal(folder->path, local);
    return LookUp(path, nullptr, nullptr) == ELocalItem::kAbsent &&
           LookUp(PartPathOf(path, true), nullptr, nullptr) == ELocalItem::kAbsent;
}

int ZIziClient::CreateDestFile(const plat::UString* name, const plat::FSRef* folder, bool more,
                               unsigned long long size, const plat::UTCDateTime* date,
                               bool segmentable, SDestFile* dest) {
    fNewName = "";
    dest->existed = false;
    dest->resume = false;
    dest->resumeTarget = false;
    if (!name) {
        // The destination is the folder's item itself (an editor file).
        if (!folder || LookUp(folder->path, nullptr, nullptr) == ELocalItem::kUnreadable)
            return Fail(*this, FtpFileCreateErr, question::kMaskOkCancelYesToAll);
        dest->file = *folder;
        dest->part = PartPathOf(folder->path, dest->beside);
        dest->existed = LookUp(folder->path, nullptr, nullptr) != ELocalItem::kAbsent;
        return kDestReady;
    }
    std::string local;
    // "", "." and ".." never name a file here.
    if (!folder || !SafeName(name, &local)) return Fail(*this, FtpFileCreateErr, question::kMaskOkCancelYesToAll);
    for (;;) {
        const std::string path = JoinLocal(folder->path, local);
        dest->file.path = path;
        dest->part = PartPathOf(path, dest->beside);
        std::uint64_t localSize = 0;
        plat::UTCDateTime localDate;
        const ELocalItem item = LookUp(path, &localSize, &localDate);
        // A part an earlier download left beside the target is what the
        // question is about: it is what a resume goes on from.
        std::uint64_t partSize = 0;
        plat::UTCDateTime partDate;
        const bool partLies = dest->part != path && LookUp(dest->part, &partSize, &partDate) == ELocalItem::kFile;
        if (partLies && (item == ELocalItem::kAbsent || item == ELocalItem::kFile || item == ELocalItem::kLink)) {
            SExisting existing{local, folder->path, false, partSize, partDate};
            const int answer =
                AnswerExistingFile(*this, existing, more, size, date, segmentable, item == ELocalItem::kAbsent);
            if (answer == kAnswerNewName) {
                std::string typed;
                if (!SafeLocalComponent(fNewName.str(), &typed)) return Fail(*this, FtpFileCreateErr, question::kMaskOkCancelYesToAll);
                local = typed;
                fNewName = typed.c_str();
                continue;
            }
            const int finished = FinishExistingFile(*this, answer, existing, size, dest);
            dest->existed = item != ELocalItem::kAbsent;
            return finished;
        }
        // The receiver makes the part; nothing shows under the final name before the file is whole.
        if (item == ELocalItem::kAbsent && dest->part != path) return kDestReady;
        if (item == ELocalItem::kAbsent) {
            const int err = CreateNewFile(path);
            if (err == 0) return kDestReady;
            if (IsDiskFull(err)) return Fail(*this, FtpDiskFullErr, question::kMaskOk);
            return Fail(*this, FtpFileCreateErr, question::kMaskOkCancelYesToAll);
        }
        if (item == ELocalItem::kFolder) {
            const plat::UString shown = plat::UString::FromUTF8(local).value_or(plat::UString());
            if (question::Ask(*this, MsgFileOverDir, more ? question::kMaskOkCancel : question::kMaskOk, &shown) == kAnswerCancel)
                return kDestFailed;
            fError = FtpNoErr;
            CorrectSize(size);
            return kDestSkipped;
        }
        if (item == ELocalItem::kOther || item == ELocalItem::kUnreadable)
            return Fail(*this, FtpFileCreateErr, question::kMaskOkCancelYesToAll);
        SExisting existing{local, folder->path, item == ELocalItem::kLink, localSize, localDate};
        const int answer = AnswerExistingFile(*this, existing, more, size, date, segmentable, false);
        if (answer == kAnswerNewName) {
            // The typed name is checked like any other, then looked up again.
            std::string typed;
            if (!SafeLocalComponent(fNewName.str(), &typed)) return Fail(*this, FtpFileCreateErr, question::kMaskOkCancelYesToAll);
            local = typed;
            fNewName = typed.c_str();
            continue;
        }
        const int finished = FinishExistingFile(*this, answer, existing, size, dest);
        dest->resumeTarget = dest->resume;
        return finished;
    }
}

int ZIziClient::MakeLocalFolder(const plat::UString* name, const plat::FSRef* parent, bool more,
                                plat::FSRef* made) {
    std::string local;
    if (!parent || !SafeName(name, &local)) {
        if (fCmd.answers[FtpDirCreateErr] == kAnswerYesToAll) return kFolderSkip;
        if (question::Ask(*this, FtpDirCreateErr, more ? question::kMaskOkCancelYesToAll : question::kMaskOk, name) == kAnswerCancel)
            return kFolderStop;
        fError = FtpNoErr;
        return kFolderSkip;
    }
    made->path = JoinLocal(parent->path, local);
    const ELocalItem item = LookUp(made->path, nullptr, nullptr);
    if (item == ELocalItem::kFolder) return kFolderReady;
    ZOvaError error = MsgDirOverFile;
    std::uint32_t mask = more ? question::kMaskOkCancel : question::kMaskOk;
    if (item == ELocalItem::kAbsent) {
        if (mkdir(made->path.c_str(), kNewFolderMode) == 0) return kFolderReady;
        if (fCmd.answers[FtpDirCreateErr] == kAnswerYesToAll) return kFolderSkip;
        error = FtpDirCreateErr;
        mask = more ? question::kMaskOkCancelYesToAll : question::kMaskOk;
    }
    // A file, or a link (never entered: it could lead out of the folder).
    const plat::UString shown = FromUTF8(local);
    if (question::Ask(*this, error, mask, &shown) == kAnswerCancel) return kFolderStop;
    fError = FtpNoErr;
    return kFolderSkip;
}

void ZIziClient::PreserveDateIfNeeded(const plat::FSRef& item, const plat::UTCDateTime* date) {
    if (!date || !(Prefs().presDate || fOp.synchronize)) return;
    if (*date == plat::UTCDateTime{}) return;  // the listing gave no date
    // A date that cannot be set leaves the file's own date, which is only cosmetic.
    (void)CMacFS::SetTime(item, *date);
}

void ZIziClient::SetCreatorAndType(const plat::FSRef& file, const char* permissions, bool /*text*/) {
    // Type and creator codes do not exist on this system; only the
    // permissions are kept, within what the user's umask allows (the server
    // never decides on more), and the owner can always read and write the file.
    constexpr std::uint16_t kOwnerReadWrite = 0600;
    constexpr std::uint16_t kAccessBits = 0777;  // never set-id or sticky
    // A text too short to read gives the default mode (GetPermModeT), not the creation mode.
    if (!permissions) return;
    const std::uint16_t allowed = kAccessBits & static_cast<std::uint16_t>(~CMacFS::ProcessUmask());
    const std::uint16_t mode = (GetPermModeT(permissions) & allowed) | kOwnerReadWrite;
    // The file is whole either way; a refused mode only keeps the default one.
    (void)CMacFS::SetAttr(file, mode);
}

std::uint16_t ZIziClient::GetPermModeT(const char* permissions) const {
    if (Prefs().defPermissions || !permissions || std::string(permissions).size() < kPermTextLength)
        return kDefaultPermMode;
    static constexpr char kLetters[] = "rwxrwxrwx";
    constexpr int kPermLetters = sizeof kLetters - 1;
    std::uint16_t mode = 0;
    for (int i = 0; i < kPermLetters; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(permissions[i + 1])));
        if (c == kLetters[i]) mode |= static_cast<std::uint16_t>(0400 >> i);
    }
    return mode;
}
