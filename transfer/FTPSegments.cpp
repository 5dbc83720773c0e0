// The download from start to end: what runSegmenting settles before the
// passes begin, the passes themselves, and the outcome.
#include "transfer/FTPSegments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/CString.h"
#include "core/OtherClasses.h"
#include "core/ProtocolFacts.h"
#include "engine/EngineAccess.h"
#include "services/PrefsGlobals.h"

FTPSegments::FTPSegments() { TakePreferences(); }

FTPSegments::~FTPSegments() = default;

void FTPSegments::TakePreferences() {
    const std::int64_t minimum = gpMinSegmentSize();
    fOptions.minSegmentSize = minimum > 0 ? static_cast<std::uint64_t>(minimum) : 0;
}

void FTPSegments::WaitForWork() {
    double wait = fOptions.timings.pollInterval;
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
    for (auto& runs : fWrittenRuns) runs.clear();
    if (!request.entry || !request.record) {
        parent.fError = FtpInitErr;
        return false;
    }
    const CServerInfo& record = *request.record;
    fFileSize = request.entry->size;
    fHost = record.addr;
    fUser = record.user;
    fPassword = record.pass;
    fAccount = record.acc;
    fRemoteFolder = request.remoteFolder;
    fRemoteName = request.entry->name;
    fPassive = parent.Passive();
    fTls = parent.TlsOn() || ProtocolFacts(record.protocol).ExplicitTls();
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
    // The bytes go to the working file beside the destination, which takes
    // its place once every range is in.
    fWorking = segmentparts::WorkingPath(fDestination);
    fReceivedAtRow = 0;
    fRowStored = false;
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
    // What came is in the file already: an unfinished download keeps its
    // ranges as they were written, to go on from.
    if (!complete) StoreResumeRow();
    if (fBeforeEnd) fBeforeEnd(fWrittenRuns);
    // The row shows what came at once, whenever its last report was.
    parent.ForwardSegmentProgress(-1, 0);
    std::uint32_t mask = 0;
    if (complete) {
        // A longer file there before keeps no tail of its own.
        if (truncate(fWorking.c_str(), static_cast<off_t>(fFileSize.load())) != 0 && fResultError == FtpNoErr)
            fResultError = FtpFileWriteErr;
        // Whole: the file takes the destination's name, and its row goes.
        if (fResultError == FtpNoErr && rename(fWorking.c_str(), fDestination.c_str()) != 0)
            fResultError = FtpFileWriteErr;
        if (fResultError == FtpNoErr && fStore) (void)fStore->removeResumeInformation(fDestination.c_str());
        if (fResultError != FtpNoErr) mask = question::kMaskOkCancelYesToAll;
    } else {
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
    fSucceeded = complete && fResultError == FtpNoErr;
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
