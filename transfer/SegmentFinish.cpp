// The end of a segmented download: the segments stop and go, the parent gets
// a working connection back, the ranges of an unfinished download are
// stored, and the parts are joined into the destination.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "core/CString.h"
#include "core/OtherClasses.h"
#include "transfer/CombineList.h"
#include "transfer/FTPSegments.h"
#include "transfer/SegmentJoin.h"

namespace {

constexpr std::chrono::milliseconds kCommandEndPoll{10};
constexpr unsigned long kMicrosPerSecond = 1000000;

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
        // part file closes when it is gone.
        for (SSlot& slot : fSlots)
            if (slot.client && !slot.client->CommandFinished()) (void)slot.client->Disconnect();
    }
    // The segments are done writing: the last bytes that arrived go in.
    JoinAllArrived();
    fAllArrivedJoined = fJoiningAsArrived;
    for (const SSlot& slot : fSlots) {
        if (!slot.client) continue;
        const std::vector<ZIziSegmentClient::SRecordLog> records = slot.client->Records();
        for (std::size_t r = 0; r < records.size(); ++r)
            if (r >= slot.joined.size() || slot.joined[r] < records[r].written) fAllArrivedJoined = false;
        // A segment still running writes on: its part is joined at the end only.
        if (!slot.client->CommandFinished()) fAllArrivedJoined = false;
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
    for (std::shared_ptr<ZIziSegmentClient>& client : gone) {
        if (!client) continue;
        // Ended commands only: the part file is theirs no more.
        if (client->CommandFinished()) client->ClosePartFile();
        client.reset();
    }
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

std::vector<std::string> FTPSegments::PartPaths() const {
    std::vector<std::string> parts;
    for (const SSlot& slot : fSlots)
        if (!slot.partPath.empty()) parts.push_back(slot.partPath);
    return parts;
}

void FTPSegments::StoreResumeRow() {
    if (!fStore) return;
    SegmentStore::SSegmentRow row;
    row.filePath = fDestination;
    row.fileSize = fFileSize;
    row.server = fStoredServer;
    for (int i = 0; i < segmentparts::kMaxSegments; ++i) row.segments[static_cast<std::size_t>(i)] = fResumeInfo.Slot(i);
    // Reported by the store; without the row the download is fetched afresh next time.
    (void)fStore->StoreSegInfo(fDestination.c_str(), row);
}

void FTPSegments::StoreJoinedRow() {
    fRowStored = true;
    fJoinedSinceRow = 0;
    if (!fStore) return;
    SegmentStore::SSegmentRow row;
    row.filePath = fDestination;
    row.fileSize = fFileSize;
    row.server = fStoredServer;
    for (int i = 0; i < segmentparts::kMaxSegments; ++i) {
        CSegmentResumeInfo::SSlot slot = fResumeInfo.Slot(i);
        if (slot.used) {
            // Only what the destination holds counts: the parts of a killed run are not read again.
            const std::uint64_t in = std::min(slot.size, JoinedFrom(slot.offset));
            const std::uint64_t before = std::min(slot.oldBytesRead, in);
            slot.current = in - before;
            slot.oldBytesRead = before;
        }
        row.segments[static_cast<std::size_t>(i)] = slot;
    }
    // Reported by the store; without the row a killed download is fetched afresh.
    (void)fStore->StoreSegInfo(fDestination.c_str(), row);
}

void FTPSegments::NoteJoined(std::uint64_t start, std::uint64_t length) {
    if (length == 0) return;
    std::uint64_t end = start + length;
    auto next = fJoinedSpans.upper_bound(start);
    if (next != fJoinedSpans.begin()) {
        auto before = std::prev(next);
        if (before->second >= start) {
            start = before->first;
            end = std::max(end, before->second);
            next = fJoinedSpans.erase(before);
        }
    }
    while (next != fJoinedSpans.end() && next->first <= end) {
        end = std::max(end, next->second);
        next = fJoinedSpans.erase(next);
    }
    fJoinedSpans.emplace(start, end);
}

std::uint64_t FTPSegments::JoinedFrom(std::uint64_t start) const {
    auto next = fJoinedSpans.upper_bound(start);
    if (next == fJoinedSpans.begin()) return 0;
    const auto span = std::prev(next);
    return span->second > start ? span->second - start : 0;
}

// The parts in slot order into the destination. The join is recorded first,
// so one that is stopped, fails or dies with the program is finished at the
// next start.
int FTPSegments::JoinParts() {
    const std::vector<std::string> parts = PartPaths();
    if (fBeforeJoin) fBeforeJoin(parts);
    CString status;
    // Never false for a key that is not null.
    (void)status.GetFromRes("StatCOMBI");
    status += fDisplayName;
    if (const plat::UString* text = status.Get()) fParent->ForwardName(kMsgItemName, *text);
    // A join that has work left is recorded first, so that one stopped, failed
    // or cut short with the program is finished at the next start.
    const bool stopped = fParent->ThreadShouldStop();
    const bool recorded = stopped || !fAllArrivedJoined;
    CombineList& list = CombineList::Shared();
    if (recorded) {
        CombineList::SEntry entry;
        for (std::size_t i = 0; i < fSlots.size(); ++i) entry.parts[i] = NameOf(fSlots[i].partPath);
        list.Record(fDestination, entry);
    }
    int result = segmentjoin::kJoined;
    if (stopped) {
        result = segmentjoin::kStopped;
    } else if (fAllArrivedJoined) {
        // Every byte went in as it arrived: the parts have served.
        for (const std::string& part : parts)
            if (unlink(part.c_str()) != 0 && errno != ENOENT)
                std::fprintf(stderr, "Segments: the joined part %s could not be removed: %s\n", part.c_str(),
                             std::strerror(errno));
    } else {
        segmentjoin::SJoinHooks hooks;
        hooks.stop = [this] { return fParent->ThreadShouldStop(); };
        hooks.progress = [this](double percent) {
            // The join's own share of the bar fills as the parts go in.
            if (percent >= 1) fParent->ForwardSegmentProgress(static_cast<int>(percent), 0);
        };
        result = segmentjoin::Join(fWorking, parts, hooks);
    }
    CloseJoinFiles();
    fParent->ForwardSegmentProgress(-1, 0);
    if (recorded && result == segmentjoin::kJoined) list.Forget(fDestination);
    return result;
}

void FTPSegments::JoinArrived(int slot) {
    SSlot& held = fSlots[static_cast<std::size_t>(slot)];
    if (!fJoiningAsArrived || !held.client || held.partReader < 0) return;
    const std::vector<ZIziSegmentClient::SRecordLog> records = held.client->Records();
    if (held.joined.size() < records.size()) held.joined.resize(records.size(), 0);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const ZIziSegmentClient::SRecordLog& record = records[r];
        std::uint64_t& joined = held.joined[r];
        if (record.written <= joined) continue;
        const std::uint64_t want = record.written - joined;
        std::uint64_t copied = 0;
        const int result = segmentjoin::CopyBytes(held.partReader, record.partOffset + joined, fDestinationFd,
                                                  record.remoteStart + joined, want, &copied);
        NoteJoined(record.remoteStart + joined, copied);
        fJoinedSinceRow += copied;
        // What is in the destination need not take room and memory twice.
        segmentjoin::PunchOut(held.partReader, record.partOffset, record.partOffset + joined,
                              record.partOffset + joined + copied);
        joined += copied;
        if (result != segmentjoin::kJoined || copied < want) {
            // The join at the end goes over the parts again and says why.
            fJoiningAsArrived = false;
            return;
        }
    }
}

void FTPSegments::JoinAllArrived() {
    for (int slot = 0; slot < segmentparts::kMaxSegments; ++slot) JoinArrived(slot);
}

void FTPSegments::CloseJoinFiles() {
    for (SSlot& slot : fSlots) {
        // Only read from and punched: closing reports nothing new.
        if (slot.partReader >= 0) (void)close(slot.partReader);
        slot.partReader = -1;
    }
    // Every write of the joining was checked as it was made.
    if (fDestinationFd >= 0) (void)close(fDestinationFd);
    fDestinationFd = -1;
}
