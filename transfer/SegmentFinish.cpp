// The end of a segmented download: the segments stop and go, the parent gets
// a working connection back, and the ranges of an unfinished download are
// stored.
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/OtherClasses.h"
#include "transfer/FTPSegments.h"

namespace {

constexpr std::chrono::milliseconds kCommandEndPoll{10};
constexpr unsigned long kMicrosPerSecond = 1000000;

}  // namespace

void FTPSegments::ForwardBarMessage(unsigned id) {
    // Repeated while the window is busy, given up when the parent stops.
    if (fParent) (void)fParent->ForwardMsg(id, nullptr, 0, true);
}

void FTPSegments::FinishSegmentProc() {
    ForwardBarMessage(kMsgSegmentsRemoveAll);
    RemoveAllSegments();
    fPhase = kFinished;
}

// The segments still running are asked to stop; true when all ended in time.
bool FTPSegments::WaitForCommands() {
    for (SSlot& slot : fSlots)
        if (slot.client && !slot.client->CommandFinished()) slot.client->StopThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(fOptions.timings.stopWaitLimit);
    while (!checkIfAllFinished()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kCommandEndPoll);
    }
    for (SSlot& slot : fSlots)
        if (slot.client) slot.client->ResumeThread();
    return true;
}

void FTPSegments::RemoveAllSegments() {
    if (!WaitForCommands()) {
        // A segment that does not end has its connection cut under it; its
        // file closes when it is gone.
        for (SSlot& slot : fSlots)
            if (slot.client && !slot.client->CommandFinished()) (void)slot.client->Disconnect();
    }
    if (!reconnectParentFtp() && fFailureError == FtpNoErr && !ParentStopping()) {
        fFailureStage = kConnectStage;
        fFailureError = fParent->fError != FtpNoErr ? fParent->fError : FtpClosedErr;
    }
    std::array<std::shared_ptr<ZIziSegmentClient>, segmentparts::kMaxSegments> gone;
    {
        std::lock_guard<std::mutex> guard(fSlotMutex);
        for (std::size_t i = 0; i < fSlots.size(); ++i) {
            if (fSlots[i].client) fReceivedByGone += fSlots[i].client->Received();
            gone[i] = std::move(fSlots[i].client);
        }
    }
    for (std::size_t i = 0; i < gone.size(); ++i) {
        if (!gone[i]) continue;
        KeepWrittenRuns(static_cast<int>(i), *gone[i]);
        // A command that never ended has its file closed when its client is gone.
        if (gone[i]->CommandFinished()) gone[i]->CloseOutputFile();
        gone[i].reset();
    }
}

void FTPSegments::KeepWrittenRuns(int slot, ZIziSegmentClient& client) {
    const std::vector<ZIziSegmentClient::SRecordLog> runs = client.Records();
    std::vector<ZIziSegmentClient::SRecordLog>& kept = fWrittenRuns[static_cast<std::size_t>(slot)];
    kept.insert(kept.end(), runs.begin(), runs.end());
}

// The parent gets a working control connection back: a segment's that is
// quiet, or a new one.
bool FTPSegments::reconnectParentFtp() {
    if (!fParent) return false;
    for (SSlot& slot : fSlots) {
        ZIziSegmentClient* client = slot.client.get();
        if (!client || !client->CommandFinished() || !client->HasControlConnection()) continue;
        if (!client->Connected().Get() || !client->ControlConnectionQuiet()) continue;
        client->GiveControlConnection(*fParent);
        if (fParent->fError != FtpUserErr) fParent->fError = FtpNoErr;
        return true;
    }
    if (ParentStopping()) return false;
    for (int attempt = 0; attempt < kReconnectAttempts; ++attempt) {
        if (attempt > 0) ShortWait(static_cast<unsigned long>(fOptions.timings.reconnectDelay * kMicrosPerSecond));
        if (fParent->ReLogin(fRemoteFolder.c_str())) {
            fParent->fError = FtpNoErr;
            return true;
        }
        if (ParentStopping()) break;
    }
    return false;
}

void FTPSegments::StoreResumeRow() {
    fRowStored = true;
    fReceivedAtRow = BytesReceived();
    if (!fStore) return;
    SegmentStore::SSegmentRow row;
    row.filePath = fDestination;
    row.fileSize = fFileSize;
    row.server = fStoredServer;
    // Each connection counts its bytes only once they are written: the row
    // never claims a span the file does not hold.
    for (int i = 0; i < segmentparts::kMaxSegments; ++i) row.segments[static_cast<std::size_t>(i)] = fResumeInfo.Slot(i);
    // Reported by the store; without the row the download is fetched afresh next time.
    (void)fStore->StoreSegInfo(fDestination.c_str(), row);
}
