// The download from start to end: what runSegmenting settles before the
// passes begin, the passes themselves, and the join with its outcome.
#include "transfer/FTPSegments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

#include "core/CString.h"
#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
#include "services/PrefsGlobals.h"
#include "transfer/CombineList.h"
#include "transfer/SegmentJoin.h"

namespace {

constexpr std::uint64_t kMebibyte = 1u << 20;
constexpr std::uint64_t kMebibytesPerShareStep = 10;

// The free bytes of the file system holding `path`, and its id.
// The parts a killed run left are cleared once per process and folder,
// before this process adds its own.
void RemovePartsOfEndedRuns(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> cleared;
    std::lock_guard<std::mutex> guard(lock);
    if (!cleared.insert(folder).second) return;
    (void)segmentjoin::RemoveLeftParts(folder, CombineList::Shared().PartNames());
}

bool FreeSpace(const std::string& path, std::uint64_t* bytes, unsigned long* id) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) return false;
    *bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    *id = info.f_fsid;
    return true;
}

}  // namespace

FTPSegments::FTPSegments() { TakePreferences(); }

FTPSegments::~FTPSegments() = default;

void FTPSegments::TakePreferences() {
    const std::int64_t minimum = gpMinSegmentSize();
    fOptions.minSegmentSize = minimum > 0 ? static_cast<std::uint64_t>(minimum) : 0;
}

// The parts take the file's size; while they are joined the destination
// takes it once more, which counts only when both lie on one file system.
bool FTPSegments::PartsFit(std::uint64_t size, const std::string& folder) {
    const std::optional<std::string> parts =
        fOptions.partsFolder.empty() ? segmentjoin::PartsFolder(true) : std::optional<std::string>(fOptions.partsFolder);
    if (!parts) return false;
    std::uint64_t partsFree = 0, destinationFree = 0;
    unsigned long partsId = 0, destinationId = 0;
    if (!FreeSpace(*parts, &partsFree, &partsId)) return false;
    if (!FreeSpace(folder, &destinationFree, &destinationId)) return true;  // the destination reports its own errors
    const std::uint64_t needed = partsId == destinationId && size <= UINT64_MAX / 2 ? size * 2 : size;
    return partsFree >= needed;
}

void FTPSegments::WaitForWork() {
    double wait = fOptions.timings.pollInterval;
    if (fRunningRetrievals > 0 && fJoiningAsArrived) wait = std::min(wait, fOptions.timings.joinInterval);
    const double retry = NextRetry();
    if (retry > 0) wait = std::min(wait, std::max(0.0, retry - PreciseTime()));
    SWake& shared = *fWake;
    std::unique_lock<std::mutex> lock(shared.lock);
    shared.wake.wait_for(lock, std::chrono::duration<double>(wait),
                         [&] { return shared.commandsEnded != fCommandsSeen; });
    fCommandsSeen = shared.commandsEnded;
}

std::uint64_t FTPSegments::BytesReceived() {
    std::lock_guard<std::mutex> guard(fSlotMutex);
    std::uint64_t total = fReceivedByGone;
    for (SSlot& slot : fSlots)
        if (slot.client) total += slot.client->Received();
    return total;
}

bool FTPSegments::runSegmenting(ZIziClient& parent, const SRequest& request) {
    if (!Begin(parent, request)) {
        CloseJoinFiles();
        fParent = nullptr;
        return false;
    }
    while (fPhase != kFinished) {
        // A pass that moved a segment on is followed at once by the next.
        if (!segmentProc() && fPhase != kFinished) WaitForWork();
    }
    const bool done = End();
    fParent = nullptr;
    return done;
}

bool FTPSegments::Begin(ZIziClient& parent, const SRequest& request) {
    fParent = &parent;
    fTraceType = request.trace;
    fPortName = parent.PortName();
    fSucceeded = true;
    fUserStopped = false;
    fAllBytesRead = false;
    fConnectionsFailed = false;
    fPhase = kNotPrepared;
    fFailureStage = kNoFailure;
    fFailureError = FtpNoErr;
    fResultError = FtpNoErr;
    fRunningRetrievals = 0;
    fResumeBase = 0;
    fSegmentCount = 0;
    fReceivedByGone = 0;
    fResumeInfo.Clear();
    {
        std::lock_guard<std::mutex> guard(fSlotMutex);
        fSlots.fill(SSlot{});
    }
    if (!request.entry || !request.record) {
        parent.fError = FtpInitErr;
        return false;
    }
    const CServerInfo& record = *request.record;
    fFileSize = request.entry->size;
    fCombineShare = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(fFileSize / kMebibyte / kMebibytesPerShareStep, 1, kLargestCombineShare));
    fHost = record.addr;
    fUser = record.user;
    fPassword = record.pass;
    fAccount = record.acc;
    fRemoteFolder = request.remoteFolder;
    fRemoteName = request.entry->name;
    fPassive = parent.Passive();
    fTls = parent.TlsOn() || record.protocol == kProtocolFTPS;
    fDestination = record.local.path;
    fDisplayName = request.displayName;
    // The record as the segment database keeps it: the segmented mark before its name.
    fStoredServer = record;
    CString marked(plat::UString::Lit(SegmentStore::kSegmentedMark));
    marked += record.name;
    fStoredServer->name = marked;

    CString status;
    // Never false for a key that is not null.
    (void)status.GetFromRes("StatBINAR");
    status += fDisplayName;
    if (const plat::UString* text = status.Get()) parent.ForwardName(kMsgItemName, *text);

    struct stat info {};
    if (fDestination.empty() || lstat(fDestination.c_str(), &info) != 0) {
        parent.fError = FtpFileCreateErr;
        return false;
    }
    const std::optional<std::string> parts =
        fOptions.partsFolder.empty() ? segmentjoin::PartsFolder(true) : std::optional<std::string>(fOptions.partsFolder);
    if (!parts) {
        parent.fError = FtpFileWriteErr;
        return false;
    }
    fPartsFolder = *parts;
    // The bytes go to the working file beside the destination, which takes
    // its place once the join is whole.
    fWorking = segmentparts::WorkingPath(fDestination);
    fDestinationFd = open(fWorking.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    fJoiningAsArrived = fDestinationFd >= 0;
    fAllArrivedJoined = false;
    fJoinedSpans.clear();
    fJoinedSinceRow = 0;
    fRowStored = false;
    RemovePartsOfEndedRuns(fPartsFolder);
    fFileManager = std::make_shared<CSegmentFileManager>(fDestination, fFileSize);
    fStore = std::make_unique<SegmentStore>();
    // Without the database the download runs all the same; it cannot be resumed later.
    if (!fStore->Open()) fStore.reset();
    // A download with nothing to resume from starts afresh.
    if (request.resume) (void)readSegmentsInfo();
    return true;
}

bool FTPSegments::End() {
    fPhase = kNotPrepared;
    ZIziClient& parent = *fParent;
    if (ParentStopping()) fUserStopped = true;
    fRunningRetrievals = 0;
    const bool complete = fAllBytesRead;
    if (complete) {
        if (fStore) (void)fStore->removeResumeInformation(fDestination.c_str());
    } else {
        StoreResumeRow();
    }
    // The pieces read so far go into the destination either way; a stop asked
    // for before the join does not stop the join, one asked for during it does.
    const bool stopWasAsked = parent.ThreadShouldStop();
    if (stopWasAsked) parent.ResumeThread();
    const int joined = JoinParts();
    if (stopWasAsked) parent.StopThread();
    if (joined == segmentjoin::kJoined && complete) {
        fCombineShare = 0;
        // A longer file there before keeps no tail of its own.
        if (truncate(fWorking.c_str(), static_cast<off_t>(fFileSize.load())) != 0 && fResultError == FtpNoErr)
            fResultError = FtpFileWriteErr;
        // Whole: the file takes the destination's name.
        if (fResultError == FtpNoErr && rename(fWorking.c_str(), fDestination.c_str()) != 0)
            fResultError = FtpFileWriteErr;
    }
    std::uint32_t mask = 0;
    if (joined == segmentjoin::kDiskFull || joined == segmentjoin::kFolderFull) {
        fResultError = FtpDiskFullErr;
        mask = question::kMaskOk;
    } else if (joined == segmentjoin::kStopped) {
        fUserStopped = true;
    } else if (joined != segmentjoin::kJoined) {
        fResultError = FtpFileWriteErr;
        mask = question::kMaskOkCancelYesToAll;
    } else if (!complete) {
        // Some range never came whole: the file is not the server's.
        const bool closed = fFailureError == FtpClosedErr;
        if (closed || fFailureError == FtpNoErr) {
            fResultError = FtpFileIncompl;
            mask = question::kMaskOkCancelNo | (closed ? question::kMarkIncompleteOnServer : 0);
        } else {
            fResultError = fFailureError;
        }
    }
    // A stop that came once every byte was in changes nothing: the file is whole.
    fSucceeded = complete && joined == segmentjoin::kJoined && fResultError == FtpNoErr;
    if (fUserStopped && !fSucceeded) fResultError = FtpAbortErr;
    parent.fError = fSucceeded ? FtpNoErr : fResultError;
    if (mask) EngineAccess::Cmd(parent).answerMask = mask;
    parent.SetSegmentNumber(0);
    fFileManager.reset();
    fStore.reset();
    fResumeBase = 0;
    return fSucceeded;
}

void FTPSegments::Fail(EFailureStage stage, ZOvaError error, std::uint32_t mask) {
    fFailureStage = stage;
    fFailureError = error;
    fSucceeded = false;
    if (fParent && mask) EngineAccess::Cmd(*fParent).answerMask = mask;
    FinishSegmentProc();
}
