// The source half of a site-to-site transfer (command 38, STSGetFiles): it
// waits for its destination to link itself, counts the items, then walks
// them: each folder and file is announced to the destination, whose answer
// says whether it is wanted, and each wanted file is read through the
// protocol's transfer interface and handed over block by block. With the
// move bit the sources are deleted at the end, only when every item arrived
// and nobody cancelled.
#include <deque>
#include <memory>
#include <string>

#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/LoginSupport.h"
#include "engine/MoveRule.h"
#include "engine/NameTemplates.h"
#include "engine/FolderWalk.h"
#include "engine/ProtocolLocation.h"
#include "engine/SitePairing.h"
#include "engine/SiteToSiteSupport.h"
#include "engine/StoreSupport.h"
#include "engine/TransferLists.h"

namespace {

using namespace transferlist::sitetosite;
using sitetosite::CRelayPipe;
using sitetosite::CSiteEnd;
using sitetosite::CSitePair;
using sitetosite::EMessage;
using sitetosite::EState;
using sitetosite::IsConnectionGone;
using sitetosite::SMessage;

plat::UString ShownName(ZIziClient& c, const FileInfoClass& entry) {
    if (const plat::UString* shown = entry.displayName.Get()) return *shown;
    const CString converted = c.ConvertFileName(entry.name.c_str());
    return converted.Get() ? *converted.Get() : plat::UString();
}

// The announcement of a listed item.
SMessage ItemMessage(ZIziClient& c, const FileInfoClass& entry, bool more) {
    SMessage item;
    item.kind = EMessage::kItem;
    item.name = ShownName(c, entry);
    item.size = entry.size;
    item.date = entry.modTime;
    item.more = more;
    // The destination offers to resume only what this side can read from an offset.
    item.readsAtOffset = CProtocolLocation(c).Features().readsAtOffset;
    return item;
}

class CSiteSource {
public:
    explicit CSiteSource(ZIziClient& client) : c(client), fPair(client) {}
    bool Run();

private:
    enum class EStep { kNext, kStop };

    bool AwaitDestination();
    bool STSGetFiles();
    bool Prepare();
    bool ResolveFullPath(FileInfoClass& target);
    bool ChooseType();
    bool CountAndAnnounce();
    // The walk over the list, on the one folder walker (CSourceWalk says what each item does).
    EStep STSRetriveFilesFromList(CFileInfoList* list, int first, bool top);
    friend class CSourceWalk;
    EStep File(FileInfoClass& entry, bool more);
    EStep STSRetriveFile(const FileInfoClass& entry, const SMessage& item, const XString& path);
    // One file's two pipes, filled in turns: the destination empties one while the other
    // fills, and it has emptied a pipe before it answers the block after it. A file given
    // up takes what is left in them along.
    struct CFilePipes {
        std::shared_ptr<CRelayPipe> pipe[2];
        int next = 0;
        bool unusable = false;  // this read or the system cannot splice: the block is used
    };
    // The next block of the open read, into the file's next pipe when the read can splice
    // (`pipe` then names it) and into the pairing's block otherwise; counted as ReadBlock.
    int ReadNext(CFilePipes& pipes, std::shared_ptr<CRelayPipe>* pipe);
    // `start`: where the file's bytes began (a resume), `bytes`: how many were read from there.
    EStep EndOfFile(unsigned long long start, unsigned long long bytes, const SMessage& item, const XString& path);
    EStep ReadFailed();
    EStep CannotEnter(const FileInfoClass& entry, bool more);
    // Sends the message and waits for the destination's answer; false when the pair stops.
    bool Exchange(const SMessage& message, EState* answer);
    bool AwaitAnswer(EState* answer);
    void AbortRetrieve();
    bool Move();
    XString ItemPath(const char* name);
    void NoteFailure(ZOvaError error);

    ZIziClient& c;
    CSitePair fPair;
    CFileInfoList* fList = nullptr;
    FileInfoClass* fHeader = nullptr;
    int fFirst = 1;
    XString fKept;
    bool fMove = false;
    bool fUserStop = false;
    // An item did not arrive (skipped, failed or refused): the move keeps every source.
    bool fNotDone = false;
    // The first read that failed here: the command fails with it.
    ZOvaError fItemFailure = FtpNoErr;
};

bool CSiteSource::Run() {
    fList = EngineAccess::Cmd(c).paramList.get();
    fHeader = sitetosite::CheckCommand(c, fPair);
    if (!fHeader) return false;
    const bool done = AwaitDestination() && STSGetFiles();
    // A stop, this side's or the peer's, ends as stopped; a Cancel answer leaves no error.
    if (!done && c.fError == FtpNoErr && (fUserStop || c.UserStopRequest())) c.fError = FtpUserErr;
    return done;
}

bool CSiteSource::AwaitDestination() {
    switch (fPair.AwaitPeer()) {
        case CSitePair::EWait::kTurn: return true;
        case CSitePair::EWait::kUserStop:
        case CSitePair::EWait::kPeerStop:
            c.fError = FtpUserErr;
            return false;
        case CSitePair::EWait::kTimedOut:
            c.SendToTranscript("No destination took up the site-to-site transfer.\r", kRTFWarning);
            c.fError = FtpTimeoutErr;
            return false;
        default:
            c.fError = FtpInitErr;
            return false;
    }
}

bool CSiteSource::STSGetFiles() {
    if (!c.Pwd(&fKept)) fKept = "";
    c.fError = FtpNoErr;
    if (!EngineAccess::Cmd(c).rerun && !c.IsQueueClient()) c.ClearDatabaseTM();
    if (!Prepare() || !ChooseType() || !CountAndAnnounce()) return false;
    bool done = STSRetriveFilesFromList(fList, fFirst, true) == EStep::kNext;
    if (done) {
        EState answer = sitetosite::kGoOn;
        SMessage end;
        end.kind = EMessage::kEndOfList;
        done = Exchange(end, &answer) && answer != sitetosite::kStop;
        if (done) fPair.Finished();
    }
    if (done && fItemFailure != FtpNoErr) {
        c.fError = fItemFailure;
        done = false;
    }
    // The walk tells no source from another: a skipped or failed item keeps them all.
    if (done && fMove &&
        moverule::RemovesEverySource({true, c.WasAnyCancelRequest() != 0, c.fError}, moverule::WholeListMarks(fNotDone)))
        done = Move();
    if (c.fError != FtpAbortErr && !fKept.IsEmpty()) {
        CErrorKeeper keepError(c);
        (void)c.Cwd(fKept.c_str());
    }
    return done;
}

// The header's folder, move and full-path bits; the first item without the
// full-path bit stands for the list.
bool CSiteSource::Prepare() {
    if (fHeader->attributes & kHeaderSourceFolder) {
        // A folder that cannot be entered shows in the walk: its items are not there.
        if (!fHeader->user.IsEmpty() && !c.Cwd(fHeader->user.c_str())) c.fError = FtpNoErr;
    }
    fMove = (fHeader->attributes & kHeaderMove) != 0;
    if (!(fHeader->attributes & kHeaderPrepared)) return true;
    FileInfoClass* target = nullptr;
    int index = 1;
    if (!fList->Get(target, index) || !ResolveFullPath(*target)) {
        if (c.fError == FtpNoErr) c.fError = FtpFileIncompl;
        return false;
    }
    return true;
}

// The item named by its full path, as listed in its own folder; the walk then
// starts there. Nothing is made locally: a site-to-site copy never touches the disk.
bool CSiteSource::ResolveFullPath(FileInfoClass& target) {
    XString path = target.name;
    path.RemoveFinishedSlash(EngineAccess::Server(c).pathType);
    const XString parent = path.SuperPathComponent();
    const XString last = path.LastPathComponent();
    if (!parent.IsEmpty() && parent != path && !c.Cwd(parent.c_str())) return false;
    CFileInfoList listing;
    if (!c.DoList(&listing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false)) return false;
    const FileInfoClass* found = listing.FileExist(last.c_str());
    if (!found) {
        EngineAccess::Cmd(c).resultText = path;
        c.fError = FtpFileIncompl;
        return false;
    }
    target = *found;
    return true;
}

bool CSiteSource::ChooseType() {
    const std::shared_ptr<ZIziClient> destination = fPair.Peer();
    if (!destination || !sitetosite::CarriesText(c, *destination)) {
        // Text would change its line ends on one side only: every file goes as its bytes stand.
        c.fTransferType = 'I';
        return c.SetTransferMode(false, fKept.c_str());
    }
    switch (fHeader->size) {
        case kModeBinary: c.fTransferType = 'I'; break;
        case kModeText: c.fTransferType = 'A'; break;
        default:
            c.fTransferType = EngineAccess::Server(c).unixServer && c.Prefs().optTextFiles ? 'I' : 'X';
            break;
    }
    if (c.fTransferType == 'X') {
        // Each file's name decides; the destination takes the same type for it.
        NameTemplates::PrepareFileNameTemplates(c.fTextTemplates, c.Prefs().asTextTemplates.c_str());
        return true;
    }
    // The type stays in force on the connection from one command to the next.
    return c.SetTransferMode(c.fTransferType == 'A', fKept.c_str());
}

// The size pass, the total for the destination, and the size notice.
bool CSiteSource::CountAndAnnounce() {
    double total = 0;
    {
        login::CQuietTrace quiet(c);
        total = static_cast<double>(c.GetTotalFilesSize(fList, fFirst, nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    if (IsConnectionGone(c.fError)) return false;
    if (c.UserStopRequest()) {
        fUserStop = true;
        return false;
    }
    c.fError = FtpNoErr;
    SMessage message;
    message.kind = EMessage::kTotal;
    message.total = total;
    fPair.Send(message);
    EngineAccess::Stats(c).jobTotal = total;
    if (question::Ask(c, FtpSetSize, question::kMaskOkCancel, fList) == kAnswerCancel) {
        c.fError = FtpNoErr;
        fUserStop = c.UserStopRequest();
        return false;
    }
    c.fError = FtpNoErr;
    c.ResetJobCounters(total);
    EState answer = sitetosite::kGoOn;
    return AwaitAnswer(&answer) && answer == sitetosite::kGoOn;
}

bool CSiteSource::AwaitAnswer(EState* answer) {
    switch (fPair.AwaitAnswer(answer)) {
        case CSitePair::EWait::kTurn: return true;
        case CSitePair::EWait::kPeerStop:
        case CSitePair::EWait::kUserStop:
            // The side that stopped the pair reports why; a stop here ends as stopped.
            fUserStop = true;
            return false;
        default:
            c.fError = FtpInitErr;
            return false;
    }
}

bool CSiteSource::Exchange(const SMessage& message, EState* answer) {
    fPair.Send(message);
    return AwaitAnswer(answer);
}

XString CSiteSource::ItemPath(const char* name) {
    XString folder;
    if (!c.Pwd(&folder)) {
        folder = "";
        c.fError = FtpNoErr;
    }
    return XString(ResumeTableService::ItemPath(folder.c_str(), name).c_str());
}

void CSiteSource::NoteFailure(ZOvaError error) {
    fNotDone = true;
    if (fItemFailure == FtpNoErr && error != FtpNoErr) fItemFailure = error;
}

// ---- The walk

// Each folder is entered, listed and announced, and walked when the destination
// wants it; a link at the top is tried as a folder first, one that cannot be
// entered is a file. A folder whose every item arrived is recorded as done.
class CSourceWalk final : public CFolderWalk::CVisitor {
public:
    using WalkStep = CFolderWalk::EStep;
    using EStep = CSiteSource::EStep;

    explicit CSourceWalk(CSiteSource& source) : s(source), c(source.c) {}
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.hidden = kSwitchFromPrefs;
        how.resolve = c.Prefs().followLinks ? kSwitchOn : kSwitchOff;
        how.cached = true;
        return how;
    }
    bool TriesTopLinksAsFolders() const override { return true; }

    WalkStep File(FileInfoClass& entry, int depth) override {
        // A link below the top could lead anywhere, also back up the tree.
        if ((entry.attributes & kFileAttrLink) && depth > 0) return WalkStep::kPassed;
        return AsFile(entry, fWalk->MoreFollow());
    }

    WalkStep Folder(FileInfoClass& entry, int depth) override {
        const XString path = s.ItemPath(entry.name.c_str());
        int state = 0;
        if (c.IsFileNameInTMFile(path, "", &state) &&
            (state == ResumeTableService::kDone || state == ResumeTableService::kRefused)) {
            // Copied by an earlier run of this job: its bytes count as moved.
            c.CorrectSize(c.GetSizeOfTMFolder(path));
            return WalkStep::kDone;
        }
        SLevel& level = Level(depth);
        level = SLevel{};
        level.entry = &entry;
        level.path = path;
        level.more = fWalk->MoreFollow();
        level.notDoneBefore = s.fNotDone;
        level.bytesBefore = c.JobBytes();
        s.fNotDone = false;
        c.fError = FtpNoErr;
        return WalkStep::kEnter;
    }

    void Entered(FileInfoClass& entry, int) override {
        if (entry.attributes & kFileAttrLink) c.TurnOffCWDPWDOptimization();
    }

    WalkStep Refused(FileInfoClass& entry, int depth) override {
        SLevel& level = Level(depth);
        if ((entry.attributes & kFileAttrLink) && !IsConnectionGone(c.fError)) {
            // A link that is no folder is copied as a file, its size read from the server.
            c.fError = FtpNoErr;
            unsigned long long size = 0;
            if (c.GetSize(entry.name.c_str(), size)) entry.size = size;
            c.fError = FtpNoErr;
            s.fNotDone = level.notDoneBefore;
            return AsFile(entry, level.more);
        }
        return Ended(level, s.CannotEnter(entry, level.more));
    }

    bool Listed(CFileInfoList&, const XString&, int inside) override {
        SLevel& level = Level(inside - 1);
        level.listed = true;
        SMessage item = ItemMessage(c, *level.entry, level.more);
        item.isFolder = true;
        if (!s.Exchange(item, &level.answer)) {
            level.stop = true;
            return false;
        }
        if (level.answer == sitetosite::kGoOn) return true;
        if (level.answer == sitetosite::kSkip) s.fNotDone = true;
        return false;
    }

    void Leaving(FileInfoClass&, int depth, bool walked) override {
        SLevel& level = Level(depth);
        if (!walked || level.answer != sitetosite::kGoOn || level.stop) return;
        SMessage end;
        end.kind = EMessage::kEndOfList;
        EState answer = sitetosite::kGoOn;
        if (!s.Exchange(end, &answer)) level.stop = true;
    }

    WalkStep Left(FileInfoClass& entry, int depth, bool walked, bool) override {
        SLevel& level = Level(depth);
        if (!level.listed) return Ended(level, fWalk->Returned() ? s.CannotEnter(entry, level.more) : EStep::kStop);
        // A lost destination, a stop inside or a failed way back end the walk.
        if (level.stop || !fWalk->Returned() || (!walked && level.answer == sitetosite::kGoOn))
            return Ended(level, EStep::kStop);
        return Ended(level, EStep::kNext);
    }

private:
    struct SLevel {
        FileInfoClass* entry = nullptr;
        XString path;
        bool more = true;
        bool listed = false;
        bool stop = false;
        bool notDoneBefore = false;
        double bytesBefore = 0;
        EState answer = sitetosite::kGoOn;
    };

    SLevel& Level(int depth) {
        if (fLevels.size() <= static_cast<std::size_t>(depth)) fLevels.resize(static_cast<std::size_t>(depth) + 1);
        return fLevels[static_cast<std::size_t>(depth)];
    }
    WalkStep AsFile(FileInfoClass& entry, bool more) {
        const bool notDone = s.fNotDone;
        if (s.File(entry, more) == EStep::kStop) return WalkStep::kStop;
        return s.fNotDone && !notDone ? WalkStep::kSkipped : WalkStep::kDone;
    }
    // The folder's end: it is done as a whole only when every item of it arrived.
    WalkStep Ended(SLevel& level, EStep step) {
        const bool wholeFolder = !s.fNotDone;
        s.fNotDone = s.fNotDone || level.notDoneBefore;
        if (step == EStep::kStop) return WalkStep::kStop;
        if (!wholeFolder) return WalkStep::kSkipped;
        c.StoreFileNameForTM(level.path, "", true);
        c.FileTransferedTM(ResumeTableService::kDone, static_cast<unsigned long long>(c.JobBytes() - level.bytesBefore));
        return WalkStep::kDone;
    }

    CSiteSource& s;
    ZIziClient& c;
    const CFolderWalk* fWalk = nullptr;
    std::deque<SLevel> fLevels;
};

CSiteSource::EStep CSiteSource::STSRetriveFilesFromList(CFileInfoList* list, int first, bool /*top: the walker's depth 0*/) {
    CSourceWalk visitor(*this);
    CProtocolLocation here(c);
    CFolderWalk walk(here, visitor);
    visitor.SetWalk(&walk);
    if (walk.Walk(*list, first)) return EStep::kNext;
    if (c.UserStopRequest()) fUserStop = true;
    return EStep::kStop;
}

// A folder that cannot be entered is asked about here; the destination never hears of it.
CSiteSource::EStep CSiteSource::CannotEnter(const FileInfoClass& entry, bool more) {
    if (IsConnectionGone(c.fError)) return EStep::kStop;
    if (c.fError == FtpReplyErr || c.fError == FtpNoErr) c.fError = FtpCdListErr;
    const ZOvaError code = c.fError;
    fNotDone = true;
    if (code >= 0 && code < kErrorKeyCount && EngineAccess::Cmd(c).answers[code] == kAnswerYesToAll) {
        c.fError = FtpNoErr;
        return EStep::kNext;
    }
    const plat::UString shown = ShownName(c, entry);
    if (question::Ask(c, code, more ? question::kMaskOkCancelYesToAll : question::kMaskOk, &shown) == kAnswerCancel)
        return EStep::kStop;
    if (fItemFailure == FtpNoErr) fItemFailure = code;
    c.fError = FtpNoErr;
    return EStep::kNext;
}

CSiteSource::EStep CSiteSource::File(FileInfoClass& entry, bool more) {
    // As downloads and uploads do: the preference leaves these out.
    if (c.Prefs().dsStore && entry.name == ".DS_Store") return EStep::kNext;
    const XString path = ItemPath(entry.name.c_str());
    int state = 0;
    SMessage item = ItemMessage(c, entry, more);
    item.text = c.fTransferType == 'A' ||
                (c.fTransferType == 'X' && NameTemplates::MatchFileNameTemplates(c.fTextTemplates.get(), entry.name.c_str()));
    item.doneBefore = c.IsFileNameInTMFile(path, "", &state) &&
                      (state == ResumeTableService::kDone || state == ResumeTableService::kRefused);
    EState answer = sitetosite::kGoOn;
    if (!Exchange(item, &answer)) return EStep::kStop;
    switch (answer) {
        case sitetosite::kGoOn: break;
        case sitetosite::kAlreadyDone:
            c.CorrectSize(entry.size);
            return EStep::kNext;
        default:
            // Skipped there: its bytes count as handled, and the source stays.
            c.CorrectSize(entry.size);
            if (!item.doneBefore) fNotDone = true;
            return EStep::kNext;
    }
    return STSRetriveFile(entry, item, path);
}

// ---- One file

int CSiteSource::ReadNext(CFilePipes& pipes, std::shared_ptr<CRelayPipe>* pipe) {
    if (!pipes.unusable) {
        std::shared_ptr<CRelayPipe>& next = pipes.pipe[pipes.next];
        if (!next) next = CRelayPipe::Make();
        if (next) {
            const int count = c.ReadIntoPipe(next->WriteEnd(), static_cast<int>(next->Capacity()));
            if (count != TransferProtocol::kNotSpliceable) {
                if (count > 0) *pipe = next;
                pipes.next ^= 1;
                return count;
            }
        }
        pipes.unusable = true;
    }
    return c.ReadBlock(fPair.Block(), static_cast<int>(CSiteEnd::kBlockSize));
}

CSiteSource::EStep CSiteSource::STSRetriveFile(const FileInfoClass& entry, const SMessage& item,
                                              const XString& path) {
    plat::UString label = store::TypeLabel(item.text, false);
    label += item.name;
    // The name only labels the progress; a message that cannot be delivered changes nothing.
    (void)c.ForwardName(kMsgItemName, label);
    EngineAccess::Stats(c).itemBytes = 0;
    unsigned long long start = 0;
    // A resumed file is read from where the destination's copy ends.
    const unsigned long long offset = fPair.AnsweredOffset();
    if (!c.OpenRead(entry.name.c_str(), offset, item.text, &start)) {
        if (c.UserStopRequest()) {
            fUserStop = true;
            return EStep::kStop;
        }
        return ReadFailed();
    }
    c.fError = FtpNoErr;
    if (start > 0) {
        // The part the destination holds counts as copied.
        c.CorrectSize(start);
        EngineAccess::Stats(c).itemBytes = static_cast<double>(start);
    }
    const bool several = EngineAccess::Stats(c).jobTotal > static_cast<double>(entry.size);
    unsigned long long bytes = 0;
    CFilePipes pipes;
    for (;;) {
        std::shared_ptr<CRelayPipe> pipe;
        const int count = ReadNext(pipes, &pipe);
        if (c.UserStopRequest()) {
            AbortRetrieve();
            fUserStop = true;
            return EStep::kStop;
        }
        if (count < 0) {
            AbortRetrieve();
            return ReadFailed();
        }
        if (count == 0) break;
        SMessage message;
        message.kind = EMessage::kBlock;
        message.count = count;
        message.start = start;
        message.pipe = std::move(pipe);
        EState answer = sitetosite::kGoOn;
        if (!Exchange(message, &answer)) {
            AbortRetrieve();
            return EStep::kStop;
        }
        if (answer != sitetosite::kGoOn) {
            // The destination cannot take the file: it has asked about it already.
            AbortRetrieve();
            fNotDone = true;
            return EStep::kNext;
        }
        bytes += static_cast<unsigned long long>(count);
        c.ForwardProgress(count, entry.size, several);
    }
    // The destination keeps its copy only once this server confirmed the whole file.
    const bool confirmed = c.EndRead(TransferProtocol::EEnd::kWhole) && c.fError == FtpNoErr;
    if (!confirmed) return ReadFailed();
    return EndOfFile(start, bytes, item, path);
}

CSiteSource::EStep CSiteSource::EndOfFile(unsigned long long start, unsigned long long bytes, const SMessage& item,
                                         const XString& path) {
    SMessage end;
    end.kind = EMessage::kEndOfFile;
    end.start = start;
    EState answer = sitetosite::kGoOn;
    if (!Exchange(end, &answer)) return EStep::kStop;
    if (answer != sitetosite::kGoOn) {
        fNotDone = true;
        return EStep::kNext;
    }
    if (start + bytes == item.size) c.ForwardProgress(-1, item.size, true);
    c.StoreFileNameForTM(path, "", false);
    c.FileTransferedTM(ResumeTableService::kDone, item.size);
    return EStep::kNext;
}

// The file could not be read: the destination drops what it has of it and
// asks whether to go on.
CSiteSource::EStep CSiteSource::ReadFailed() {
    const ZOvaError error = c.fError != FtpNoErr ? c.fError : FtpRecvDataErr;
    SMessage failed;
    failed.kind = EMessage::kFailed;
    failed.error = error;
    NoteFailure(error);
    EState answer = sitetosite::kGoOn;
    const bool answered = Exchange(failed, &answer);
    if (!answered) return EStep::kStop;
    // Without its connection this side cannot go on, whatever the answer.
    if (IsConnectionGone(error)) {
        c.fError = error;
        return EStep::kStop;
    }
    c.fError = FtpNoErr;
    return EStep::kNext;
}

// Ends a read before its end as a failed one: FTP closes the data connection
// and reads the one final reply the server answers that with, where an ABOR
// may bring one reply or two (a server that has sent everything already
// answers the transfer, not the abort). The error that led here stays.
void CSiteSource::AbortRetrieve() {
    CErrorKeeper keepError(c);
    (void)c.EndRead(TransferProtocol::EEnd::kFailed);
}

// ---- Move

bool CSiteSource::Move() {
    CString status;
    // Never false for a key that is not null.
    (void)status.GetFromRes("StatRMV");
    if (const plat::UString* text = status.Get()) c.ForwardName(kMsgItemName, *text);
    fList->RemoveFirstItem();
    const bool removed = c.RemoveFiles();
    c.ClearCachedListing(EngineAccess::Server(c).currentFolder.c_str());
    // A failed removal leaves its error for the window.
    if (!removed && c.fError == FtpNoErr) c.fError = FtpDelErr;
    return removed;
}

}  // namespace

bool ZIziClient::STSGetFiles(bool /*synchronise: no synchronisation runs site to site*/) {
    CSiteSource source(*this);
    const bool done = source.Run();
    if (done) FreeParams();
    return done;
}
