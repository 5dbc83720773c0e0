// The destination half of a site-to-site transfer (command 37, SiteToSite):
// it asks its owner for the source client, links the pair, enters and lists
// its folder, and then writes what the source announces. The announcements are
// walked by the one folder walker as they arrive (CFolderWalk::Follow): each
// folder is entered or made as the source's walk enters it and left as that
// walk leaves it, with every walk's depth limit, stop and account; files are
// written from the source's blocks through the protocol's transfer interface
// (FTP's STOR, SFTP's WRITE, WebDAV's and S3's PUT).
//
// A file counts as copied only when the source's server confirmed that it
// sent all of it and this server confirmed that it stored all of it. Any
// other end deletes the partial file here; a failure on the source's side
// fails the file with FtpFileReadErr, and only a stop ends without a question.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "core/LocalName.h"
#include "core/OtherClasses.h"
#include "engine/CopyCheck.h"
#include "engine/EngineAccess.h"
#include "engine/ErrorKeeper.h"
#include "engine/FolderWalk.h"
#include "engine/LoginSupport.h"
#include "engine/ProtocolLocation.h"
#include "engine/SitePairing.h"
#include "engine/SiteToSiteSupport.h"
#include "engine/StoreSupport.h"
#include "engine/TransferLists.h"

namespace {

using namespace transferlist::sitetosite;
using sitetosite::CRelayPipe;
using sitetosite::CSitePair;
using sitetosite::EMessage;
using sitetosite::EState;
using sitetosite::IsConnectionGone;
using sitetosite::SMessage;

// The owner's answer to the peer request may name no client yet: asked this
// many times (one and the fixed retry count of connections), without a pause
// between the requests (the fixed retry delay).
constexpr int kPeerRequestAttempts = 2;

// This server as the walk's place: a folder the walk enters for an announced one is made
// where it is not there yet, and a folder just made, or one that may be written but not
// listed, is walked as empty.
class CDestinationPlace final : public CProtocolLocation {
public:
    explicit CDestinationPlace(ZIziClient& client) : CProtocolLocation(client), c(client) {}

    // The next Enter goes into the announced folder, made first when `makeFirst`.
    void ArmMaking(bool makeFirst) {
        fArmed = true;
        fCreated = makeFirst;
    }
    // The server's words where the folder just armed for could not be entered.
    const XString& Reply() const { return fReply; }

    bool Enter(const XString& folder) override {
        if (!fArmed) return CProtocolLocation::Enter(folder);
        fArmed = false;
        fReply = XString();
        const bool entered = c.CdOrMdAndCd(fCreated, folder, fReply);
        if (!entered) fCreated = false;
        return entered;
    }
    bool List(CFileInfoList& list, const SListing& how) override {
        list.RemoveAll();
        if (fCreated) {
            fCreated = false;
            return true;
        }
        if (CProtocolLocation::List(list, how)) return true;
        if (IsConnectionGone(c.fError) || c.UserStopRequest()) return false;
        // A folder that may be written but not listed: taken as empty, the server refuses what it refuses.
        list.RemoveAll();
        c.fError = FtpNoErr;
        return true;
    }

private:
    ZIziClient& c;
    bool fArmed = false;
    bool fCreated = false;
    XString fReply;
};

class CSiteDestination {
public:
    explicit CSiteDestination(ZIziClient& client) : c(client), fPair(client) {}
    bool Run();

private:
    using WalkStep = CFolderWalk::EStep;
    enum class EFile { kStored, kFailed, kStopped };
    friend class CDestinationWalk;

    bool RequestSource();
    bool STSPutFiles();
    bool EnterDestination();
    bool TakeTotal();
    // Walks the items as the source announces them until it ends the list (true) or the walk
    // stops (false).
    bool FollowSource();
    // `offset`: where a resumed file goes on (the size of the destination's part), else 0.
    WalkStep STSTryToSendFile(const SMessage& item, char* remote, unsigned long long offset);
    EFile STSSendFile(const SMessage& item, const char* remote, unsigned long long offset);
    EFile WriteBlocks(const SMessage& item, SMessage message, const char* remote);
    EFile EndFile(const char* remote, bool aborted);
    // The bytes of the block sent, in pieces; fewer when a piece failed or a stop came.
    int SendBlock(const char* block, int count);
    int SendPiped(const sitetosite::CRelayPipe& pipe, int count);
    int WriteFromPipeThroughBuffer(const sitetosite::CRelayPipe& pipe, int length);
    int AskAboutFailure(const SMessage& item, const plat::UString& shown);
    // The next message of the source; false when the pair stops.
    bool NextMessage(SMessage* message);
    XString ItemPath(const XString& folder, const char* remote);

    ZIziClient& c;
    CSitePair fPair;
    CFileInfoList* fList = nullptr;
    FileInfoClass* fHeader = nullptr;
    XString fKept;
    CFileInfoList fListing;
    // What the top folder's existence questions search; null when each name is asked about.
    CFileInfoList* fTopListing = &fListing;
    // A piece of a piped block on its way to a protocol that cannot splice.
    std::unique_ptr<char[]> fPipeBuffer;
    bool fUserStop = false;
    // The first error of an item the user went on past: the command fails with it.
    ZOvaError fItemFailure = FtpNoErr;
    // The running file goes on from the part this server holds.
    bool fResumed = false;
    // The name the running file's bytes go to: its part beside it until it is whole.
    std::string fWritten;
    // The sources go once everything arrived.
    bool fMove = false;
    // The running file's name holds a file of this server already.
    bool fOverExisting = false;
};

bool CSiteDestination::Run() {
    fList = EngineAccess::Cmd(c).paramList.get();
    fHeader = sitetosite::CheckCommand(c, fPair);
    if (!fHeader) return false;
    fMove = (fHeader->attributes & kHeaderMove) != 0;
    EngineAccess::Op(c).lookUpEachName = false;
    const bool done = RequestSource() && STSPutFiles();
    // Set for this command's top folder only.
    EngineAccess::Op(c).lookUpEachName = false;
    // A stop, this side's or the peer's, ends as stopped; a Cancel answer leaves no error.
    if (!done && c.fError == FtpNoErr && (fUserStop || c.UserStopRequest())) c.fError = FtpUserErr;
    return done;
}

// The owner starts command 38 on the source client with a copy of this list
// and answers with that client's address.
bool CSiteDestination::RequestSource() {
    for (int attempt = 0; attempt < kPeerRequestAttempts; ++attempt) {
        c.fError = FtpGetCLT;
        EngineAccess::Cmd(c).answerMask = question::kMaskOkCancel;
        unsigned length = 0;
        CPortComm::AnswerBuffer data;
        const int answer = c.ForwardMsgAndWait(fList, &length, &data);
        c.fError = FtpNoErr;
        EngineAccess::Cmd(c).answers[FtpGetCLT] = static_cast<std::uint32_t>(answer);
        if (answer == kAnswerCancel) {
            fUserStop = c.UserStopRequest();
            return false;
        }
        ZIziClient* source = nullptr;
        if (!data || length < sizeof source) {
            c.fError = FtpInitErr;
            return false;
        }
        std::memcpy(&source, data.get(), sizeof source);
        if (!source) continue;
        if (fPair.Link(source)) return true;
        c.fError = FtpInitErr;
        return false;
    }
    c.fError = FtpInitErr;
    return false;
}

bool CSiteDestination::STSPutFiles() {
    if (!c.Pwd(&fKept)) fKept = "";
    c.fError = FtpNoErr;
    if (!EngineAccess::Cmd(c).rerun && !c.IsQueueClient()) c.ClearDatabaseTM();
    if (!EnterDestination() || !TakeTotal()) return false;
    const bool ended = FollowSource();
    if (ended) {
        fPair.Reply(sitetosite::kGoOn);
        fPair.Finished();
    } else {
        fPair.StopPeer();
    }
    c.ClearCachedListing(EngineAccess::Server(c).currentFolder.c_str());
    if (!fKept.IsEmpty()) {
        // The way back has no say in the result: the files are there either way.
        CErrorKeeper keepError(c);
        (void)c.Cwd(fKept.c_str());
    }
    if (!ended) return false;
    if (fItemFailure != FtpNoErr) {
        c.fError = fItemFailure;
        return false;
    }
    return true;
}

bool CSiteDestination::EnterDestination() {
    XString folder = fHeader->name;
    if (!(fHeader->attributes & kHeaderPrepared)) {
        // "folder/" or "folder/name": the folder is the part before the last "/".
        const int slash = folder.FindRev('/');
        folder = slash >= 0 ? folder.Left(slash) : XString();
        if (slash == 0) folder = "/";
    }
    if (!folder.IsEmpty() && !c.Cwd(folder.c_str())) return false;
    const std::shared_ptr<ZIziClient> source = fPair.Peer();
    if (!source || !sitetosite::CarriesText(c, *source)) {
        // As the source reads them: every file as its bytes stand.
        c.fTransferType = 'I';
    } else {
        switch (fHeader->size) {
            case kModeBinary: c.fTransferType = 'I'; break;
            case kModeText: c.fTransferType = 'A'; break;
            default:
                // Automatic: each file goes in the type the source reads it in.
                c.fTransferType = 'X';
                break;
        }
    }
    if (c.fTransferType != 'X' && !c.SetTransferMode(c.fTransferType == 'A', fKept.c_str())) return false;
    if (fHeader->attributes & kHeaderPrepared) return true;
    // As an upload asks: a few items ask about their own names, more search one listing. Only a
    // binary copy needs it: the part a copy of ours left, which a listing may leave out, is what
    // a resume goes on from, and text never resumes.
    if (c.fTransferType == 'I' && fList->GetCount() - 1 < store::kListDestinationFromItems) {
        EngineAccess::Op(c).lookUpEachName = true;
        fTopListing = nullptr;
        return true;
    }
    return c.DoList(&fListing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false);
}

// The source counts its items while this side enters its folder.
bool CSiteDestination::TakeTotal() {
    SMessage total;
    if (!NextMessage(&total)) return false;
    if (total.kind != EMessage::kTotal) {
        c.fError = FtpInitErr;
        return false;
    }
    EngineAccess::Stats(c).jobTotal = total.total;
    // The window notes the sizes; Cancel ends the transfer before anything is sent.
    if (question::Ask(c, FtpSetSize2, ZIziClient::kAnswerMaskOkCancel, fList) == kAnswerCancel) {
        c.fError = FtpNoErr;
        fUserStop = c.UserStopRequest();
        return false;
    }
    c.fError = FtpNoErr;
    c.ResetJobCounters(total.total);
    fPair.Reply(sitetosite::kGoOn);
    return true;
}

bool CSiteDestination::NextMessage(SMessage* message) {
    switch (fPair.AwaitMessage(message)) {
        case CSitePair::EWait::kTurn: return true;
        case CSitePair::EWait::kUserStop:
            fUserStop = true;
            return false;
        case CSitePair::EWait::kPeerStop:
            // The side that stopped the pair reports why; this side ends as stopped.
            fUserStop = true;
            return false;
        default:
            c.fError = FtpInitErr;
            return false;
    }
}

XString CSiteDestination::ItemPath(const XString& known, const char* remote) {
    XString folder = known;
    if (folder.IsEmpty() && !c.Pwd(&folder)) {
        folder = "";
        c.fError = FtpNoErr;
    }
    return XString(ResumeTableService::ItemPath(folder.c_str(), remote).c_str());
}

// ---- The walk of what the source announces

// The source's walk as this side follows it: every announced item is an item of the walk, a
// folder is entered (or made) here as the source enters it, and its items are taken from the
// source until it ends the folder's list; the answer that the folder is done goes once this side
// is back where it was.
class CDestinationWalk final : public CFolderWalk::CVisitor, public CFolderWalk::CArrivals {
public:
    using WalkStep = CFolderWalk::EStep;

    CDestinationWalk(CSiteDestination& destination, CDestinationPlace& place, CFileInfoList* top)
        : d(destination), c(destination.c), fPlace(place) {
        Level(0).listing = top;
    }
    void SetWalk(const CFolderWalk* walk) { fWalk = walk; }

    ENext Next(int, FileInfoClass& entry, bool& more) override {
        for (;;) {
            SMessage message;
            if (!d.NextMessage(&message)) return ENext::kStop;
            if (message.kind == EMessage::kEndOfList) return ENext::kEnd;
            if (message.kind != EMessage::kItem) {
                // Out of turn: the two sides no longer agree where they are.
                c.fError = FtpInitErr;
                return ENext::kStop;
            }
            const std::string utf8 = message.name.ToUTF8();
            if (message.isFolder && (utf8 == "." || utf8 == ".." || utf8.empty())) {
                d.fPair.Reply(sitetosite::kSkip);
                continue;
            }
            char remote[ZIziClient::kRemoteNameCapacity + 1] = {};
            store::RemoteName(c, message.name, remote);
            entry.name = remote;
            entry.size = message.size;
            entry.modTime = message.date;
            entry.attributes = message.isFolder ? static_cast<std::uint32_t>(kFileAttrFolder) : 0u;
            more = message.more;
            fItem = std::move(message);
            return ENext::kItem;
        }
    }

    WalkStep File(FileInfoClass& entry, int depth) override {
        const SMessage item = fItem;
        char remote[ZIziClient::kRemoteNameCapacity + 1] = {};
        std::strncpy(remote, entry.name.c_str(), ZIziClient::kRemoteNameCapacity);
        const XString path = d.ItemPath(fWalk->Folder(), remote);
        int state = 0;
        if (item.doneBefore || (store::RecordedState(c, path.str(), &state) && store::IsDoneOrRefused(state))) {
            // Copied by an earlier run of this job.
            c.CorrectSize(item.size);
            d.fPair.Reply(sitetosite::kAlreadyDone);
            return WalkStep::kPassed;
        }
        bool createFirst = true;
        unsigned long long offset = 0;
        CFileInfoList* listing = Level(depth).listing;
        const int exists = Exists(item, listing, remote, path, createFirst, offset);
        if (exists == ZIziClient::kExistStop) return WalkStep::kStop;
        if (exists == ZIziClient::kExistSkip) {
            d.fPair.Reply(sitetosite::kSkip);
            return WalkStep::kSkipped;
        }
        // Where every file goes without a question the listing tells; only a server that writes no
        // part of its own accord needs to know.
        d.fOverExisting = exists == ZIziClient::kExistOverwrite ||
                          (c.Features().writesWhole && listing && listing->FileExist(remote));
        return d.STSTryToSendFile(item, remote, offset);
    }

    WalkStep Folder(FileInfoClass& entry, int depth) override {
        const SMessage item = fItem;
        char remote[ZIziClient::kRemoteNameCapacity + 1] = {};
        std::strncpy(remote, entry.name.c_str(), ZIziClient::kRemoteNameCapacity);
        const XString path = d.ItemPath(fWalk->Folder(), remote);
        bool createFirst = true;
        unsigned long long offset = 0;
        const int exists = Exists(item, Level(depth).listing, remote, path, createFirst, offset);
        if (exists == ZIziClient::kExistStop) return WalkStep::kStop;
        if (exists == ZIziClient::kExistSkip) {
            d.fPair.Reply(sitetosite::kSkip);
            return WalkStep::kSkipped;
        }
        SLevel& inside = Level(depth + 1);
        inside = SLevel{};
        inside.more = item.more;
        fPlace.ArmMaking(createFirst);
        return WalkStep::kEnter;
    }

    WalkStep Refused(FileInfoClass& entry, int depth) override {
        if (IsConnectionGone(c.fError) || c.UserStopRequest()) return WalkStep::kStop;
        if (!c.ReportNoDirUploadError(Level(depth + 1).more, entry.name, fPlace.Reply())) return WalkStep::kStop;
        // Nothing of the folder is copied; the source keeps it.
        d.fPair.Reply(sitetosite::kSkip);
        return WalkStep::kFailed;
    }

    bool Listed(CFileInfoList& list, const XString&, int depth) override {
        Level(depth).listing = &list;
        // The source walks the folder now.
        d.fPair.Reply(sitetosite::kGoOn);
        return true;
    }

    WalkStep Left(FileInfoClass&, int depth, bool walked, bool whole) override {
        Level(depth + 1).listing = nullptr;
        // A folder that could not be listed or left again ends the walk: the two sides would
        // no longer be in the same place.
        if (!walked) return WalkStep::kStop;
        // The source goes back up too once this answer reaches it.
        d.fPair.Reply(sitetosite::kGoOn);
        return whole ? WalkStep::kDone : WalkStep::kSkipped;
    }

private:
    struct SLevel {
        CFileInfoList* listing = nullptr;  // this server's items of the folder, for the questions
        bool more = true;                  // items follow the folder
    };

    SLevel& Level(int depth) {
        while (fLevels.size() <= static_cast<std::size_t>(depth)) fLevels.emplace_back();
        return fLevels[static_cast<std::size_t>(depth)];
    }

    // The existing-item decision of every upload, with Resume offered only where the source,
    // too, can start at an offset, and never for a file that goes as text.
    int Exists(const SMessage& item, CFileInfoList* listing, char* remote, const XString& path, bool& createFirst,
               unsigned long long& offset) {
        EngineAccess::Op(c).sourceReadsAtOffset = item.readsAtOffset;
        // The source decides which files go as text (in automatic mode by its own name rules).
        EngineAccess::Op(c).sourceSendsText = c.fTransferType == 'A' || (c.fTransferType == 'X' && item.text);
        const int exists = c.CheckFileDirExistence(listing, remote, item.isFolder, createFirst, item.size, &item.date,
                                                   offset, item.more, true, path.c_str());
        EngineAccess::Op(c).sourceReadsAtOffset = true;
        EngineAccess::Op(c).sourceSendsText = false;
        return exists;
    }

    CSiteDestination& d;
    ZIziClient& c;
    CDestinationPlace& fPlace;
    const CFolderWalk* fWalk = nullptr;
    SMessage fItem;
    std::deque<SLevel> fLevels;
};

bool CSiteDestination::FollowSource() {
    CDestinationPlace place(c);
    CDestinationWalk visitor(*this, place, fTopListing);
    CFolderWalk walk(place, visitor);
    visitor.SetWalk(&walk);
    // The depth limit's warning goes to the transcript and its error stays the command's.
    const bool ran = walk.Follow(visitor);
    if (!ran && c.UserStopRequest()) fUserStop = true;
    return ran;
}

// ---- Files

CSiteDestination::WalkStep CSiteDestination::STSTryToSendFile(const SMessage& item, char* remote,
                                                              unsigned long long offset) {
    ZIziClient::ConvertSlashIntoDots(remote);
    XString folder;
    if (!c.Pwd(&folder)) folder = "";
    c.fError = FtpNoErr;
    c.StoreFileNameForTM(folder, remote, false);
    // Wanted: the source opens the file (a resumed one at the offset) and hands over its first block.
    fPair.Reply(sitetosite::kGoOn, offset);
    const EFile sent = STSSendFile(item, remote, offset);
    if (sent == EFile::kStored) {
        c.FileTransferedTM(ResumeTableService::kDone, item.size);
        fPair.Reply(sitetosite::kGoOn);
        return WalkStep::kDone;
    }
    if (sent == EFile::kStopped) return WalkStep::kStop;
    c.FileTransferedTM(ResumeTableService::kStopped, 0);
    if (EngineAccess::Conn(c).disconnectRequest.Get()) return WalkStep::kStop;
    const ZOvaError failure = c.fError;
    if (AskAboutFailure(item, item.name) == kAnswerCancel) {
        c.fError = failure;
        return WalkStep::kStop;
    }
    if (fItemFailure == FtpNoErr) fItemFailure = failure;
    c.fError = FtpNoErr;
    fPair.Reply(sitetosite::kSkip);
    return WalkStep::kFailed;
}

// The answer about going on after a failed file (2 stops the transfer).
int CSiteDestination::AskAboutFailure(const SMessage& item, const plat::UString& shown) {
    const ZOvaError code = c.fError;
    if (code != FtpReplyErr) {
        const std::uint32_t mask = item.more ? question::kMaskOkCancelYesToAll : question::kMaskOk;
        if (code >= 0 && code < kErrorKeyCount && EngineAccess::Cmd(c).answers[code] == kAnswerYesToAll)
            return kAnswerYes;
        return question::Ask(c, code, mask, &shown);
    }
    if (c.ErrorCodeInTable(c.fReply.Code())) return kAnswerYes;
    return store::AskAboutServerReply(c, shown);
}

// The server's file is made only once the source has the file open: a file the
// source cannot read leaves nothing behind here.
CSiteDestination::EFile CSiteDestination::STSSendFile(const SMessage& item, const char* remote,
                                                      unsigned long long offset) {
    SMessage first;
    if (!NextMessage(&first)) return EFile::kStopped;
    if (first.kind == EMessage::kFailed) {
        c.fError = FtpFileReadErr;
        return EFile::kFailed;
    }
    if (first.kind != EMessage::kBlock && first.kind != EMessage::kEndOfFile) {
        c.fError = FtpInitErr;
        return EFile::kStopped;
    }
    const bool text = c.fTransferType == 'A' || (c.fTransferType == 'X' && item.text);
    plat::UString label = store::TypeLabel(text, true);
    label += item.name;
    // The name only labels the progress; a message that cannot be delivered changes nothing.
    (void)c.ForwardName(kMsgItemName, label);
    EngineAccess::Stats(c).itemBytes = 0;
    unsigned long long start = 0;
    // The source's server tells where its bytes begin: this side goes on there, or writes the whole file.
    fResumed = first.start > 0;
    if (offset > 0 && !fResumed) {
        // The user chose to resume, but the source's server sends the file from its start.
        const std::string line = "The source cannot start " + std::string(remote) +
                                 " at an offset: the whole file is sent again.\r";
        c.SendToTranscript(line.c_str(), kRTFWarning);
    }
    // A whole copy goes beside the file under its part name and takes its place once whole, so
    // a failed or stopped copy leaves the server's file as it was. A server that shows a file
    // only once whole needs no part for a new name; over a file it holds it still does, since
    // what a cut write leaves under the written name is deleted (a store may keep it), and so
    // does a move, whose source goes once the copy stands under its name whole and checked.
    // A resume goes on where the held bytes are: in the part an earlier copy left beside the
    // name, which then takes the name once whole, or in the file under the name itself.
    const std::string part = PartName(remote);
    const bool wanted = fResumed ? !EngineAccess::Op(c).resumeInPlace
                                 : !c.Features().writesWhole || fOverExisting || fMove;
    const bool beside = wanted && !part.empty() && !IsPartName(remote);
    fWritten = beside ? part : std::string(remote);
    const bool opened = fResumed ? c.OpenWrite(fWritten.c_str(), first.start, text, nullptr, &start)
                                 : c.OpenRelayWrite(fWritten.c_str(), item.size, text, &start);
    if (opened && start != first.start) {
        // This server would not go on where the source's bytes begin: no copy could come of them.
        (void)EndFile(remote, true);
        c.fError = FtpRESTNotSupp;
        return EFile::kFailed;
    }
    if (fResumed && opened) {
        // The part held here counts as copied.
        c.CorrectSize(start);
        EngineAccess::Stats(c).itemBytes = static_cast<double>(start);
    }
    if (!opened) {
        c.CorrectSize(item.size);
        if (c.UserStopRequest() || fPair.PeerStopped()) {
            fUserStop = true;
            return EFile::kStopped;
        }
        return EFile::kFailed;
    }
    return WriteBlocks(item, first, remote);
}

CSiteDestination::EFile CSiteDestination::WriteBlocks(const SMessage& item, SMessage message,
                                                      const char* remote) {
    const bool several = EngineAccess::Stats(c).jobTotal > static_cast<double>(item.size);
    unsigned long long written = 0;
    for (;;) {
        if (message.kind == EMessage::kEndOfFile) break;
        if (message.kind != EMessage::kBlock) {
            // The source could not read on: what arrived here is no copy.
            (void)EndFile(remote, true);
            c.fError = FtpFileReadErr;
            EngineAccess::Cmd(c).answerMask = question::kMaskOkCancelYesToAll;
            return EFile::kFailed;
        }
        const std::shared_ptr<CRelayPipe> pipe = std::move(message.pipe);
        const char* block = pipe ? nullptr : fPair.TakeBlock();
        const int count = message.count;
        // The source reads its next block while this one goes out.
        fPair.Reply(sitetosite::kGoOn);
        c.ForwardProgress(count, item.size, several);
        const int put = pipe ? SendPiped(*pipe, count) : SendBlock(block, count);
        if (put > 0) written += static_cast<unsigned long long>(put);
        if (put != count) {
            const bool stopped = c.UserStopRequest() || fPair.PeerStopped();
            if (c.fError == FtpUserErr) c.fError = FtpNoErr;
            if (c.fError == FtpNoErr && !stopped) c.fError = FtpSendDataErr;
            {
                CErrorKeeper keepError(c);
                (void)EndFile(remote, true);
            }
            if (stopped) {
                fUserStop = true;
                return EFile::kStopped;
            }
            // This block was answered already: the answer about the file goes to the source's
            // next message, never ahead of it, or the two sides fall out of step.
            if (!NextMessage(&message)) return EFile::kStopped;
            return EFile::kFailed;
        }
        if (!NextMessage(&message)) {
            (void)EndFile(remote, true);
            return EFile::kStopped;
        }
    }
    EFile end = EndFile(remote, false);
    // Text converted on the way has another length: there only the confirmations tell.
    const bool text = c.fTransferType == 'A' || (c.fTransferType == 'X' && item.text);
    const copycheck::SCopyEnd copy{!text, item.size, message.start, written, end == EFile::kStored, false};
    if (end == EFile::kStored && !copycheck::IsWhole(copy)) {
        // Both servers confirmed, yet not the bytes the source announced arrived: no copy stands here.
        c.fError = FtpRecvDataErr;
        CErrorKeeper keepError(c);
        c.fError = FtpNoErr;
        if (!fResumed) (void)c.Dele(fWritten.c_str());
        return EFile::kFailed;
    }
    if (end == EFile::kStored && fWritten != remote && !c.ReplaceWithPart(fWritten.c_str(), remote)) {
        // The whole part stays; the server's words say why it did not take the file's place.
        if (c.fError == FtpNoErr) c.fError = FtpReplyErr;
        return EFile::kFailed;
    }
    if (end == EFile::kStored) {
        c.ForwardProgress(-1, 0, false);
        EngineAccess::Count(c).uploadBytes += written;
    }
    return end;
}

int CSiteDestination::SendBlock(const char* block, int count) {
    const int piece = static_cast<int>(sitetosite::CSiteEnd::kSendPiece);
    int sent = 0;
    while (sent < count) {
        if (c.UserStopRequest()) return sent;
        const int length = count - sent < piece ? count - sent : piece;
        const int put = c.WriteBlock(block + sent, length);
        if (put > 0) sent += put;
        if (put != length) return sent;
    }
    return sent;
}

// A block the source left in a pipe: spliced onto a plain data connection, else read out in
// pieces and written as a buffered block is.
int CSiteDestination::SendPiped(const CRelayPipe& pipe, int count) {
    const int piece = static_cast<int>(sitetosite::CSiteEnd::kSendPiece);
    int sent = 0;
    while (sent < count) {
        if (c.UserStopRequest()) return sent;
        const int length = count - sent < piece ? count - sent : piece;
        int put = c.WriteFromPipe(pipe.ReadEnd(), length);
        if (put == TransferProtocol::kNotSpliceable) put = WriteFromPipeThroughBuffer(pipe, length);
        if (put > 0) sent += put;
        if (put != length) return sent;
    }
    return sent;
}

int CSiteDestination::WriteFromPipeThroughBuffer(const CRelayPipe& pipe, int length) {
    if (!fPipeBuffer) fPipeBuffer = std::make_unique<char[]>(sitetosite::CSiteEnd::kSendPiece);
    int got = 0;
    // The source put every byte of the block in before it announced it: no read waits.
    while (got < length) {
        const ssize_t read = ::read(pipe.ReadEnd(), fPipeBuffer.get() + got, static_cast<std::size_t>(length - got));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) {
            c.fError = FtpSendDataErr;
            return -1;
        }
        got += static_cast<int>(read);
    }
    return c.WriteBlock(fPipeBuffer.get(), length);
}

// Ends the STOR: after the last block the server's reply decides; after an
// early end the partial file is deleted.
CSiteDestination::EFile CSiteDestination::EndFile(const char* remote, bool aborted) {
    bool finished = false;
    if (aborted) {
        // A stop seen inside a wait left its own error; the end of the data is what ends the transfer.
        if (c.fError == FtpUserErr) c.fError = FtpNoErr;
        if (IsConnectionGone(c.fError)) {
            sitetosite::EndWriteEarly(c, true);
            return EFile::kFailed;
        }
        CErrorKeeper keepError(c);
        c.fError = FtpNoErr;
        sitetosite::EndWriteEarly(c, false);
    } else {
        finished = c.EndWrite(TransferProtocol::EEnd::kWhole) && c.fError == FtpNoErr;
        if (finished) return EFile::kStored;
        // A refused final reply (a full quota, say): no whole copy stands there.
        if (c.fError == FtpNoErr) c.fError = FtpSendDataErr;
    }
    if (IsConnectionGone(c.fError) || !EngineAccess::Conn(c).connected.Get()) return EFile::kFailed;
    CErrorKeeper keepError(c);
    const CReply failing = c.fReply;
    c.fError = FtpNoErr;
    // A resumed file keeps its part for the next resume; any other partial file goes (one that
    // cannot be deleted stays). The failure that led here is what gets reported.
    if (!fResumed) (void)c.Dele(fWritten.c_str());
    c.fReply = failing;
    return EFile::kFailed;
}

}  // namespace

bool ZIziClient::SiteToSite() {
    CSiteDestination destination(*this);
    const bool done = destination.Run();
    if (done) FreeParams();
    return done;
}
