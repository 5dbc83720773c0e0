// Setting a segmented download up: the ranges of a fresh download or those a
// stopped one left in the segment database, a client per range writing into
// the working file, the first range on the parent's own connection, and the
// bars.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "core/OtherClasses.h"
#include "transfer/FTPSegments.h"

namespace {

constexpr mode_t kNewFileMode = 0666;

}  // namespace

int FTPSegments::CountFor(std::uint64_t size) const {
    int count = std::clamp(fOptions.maxSegments, 1, segmentparts::kMaxSegments);
    const std::uint64_t minimum = fOptions.minSegmentSize;
    while (count > 1 && minimum > 0 && (minimum > size / static_cast<std::uint64_t>(count))) --count;
    return count;
}

std::shared_ptr<ZIziSegmentClient> FTPSegments::MakeClient(int slot, bool onParent, std::uint64_t start,
                                                           std::uint64_t length) {
    auto client = std::make_shared<ZIziSegmentClient>(fParent, start, length);
    client->SetSegmentNumber(slot + 1);
    client->SetSendToTranscript(fTraceType);
    client->SetPortName(fPortName);
    client->SetPassive(fPassive);
    client->SetFileManager(fFileManager);
    client->SetResumeRecord(&fResumeInfo, slot);
    client->SetCommandEndHook([wake = fWake] {
        {
            std::lock_guard<std::mutex> guard(wake->lock);
            ++wake->commandsEnded;
        }
        wake->wake.notify_one();
    });
    // Rates count from the parent's start, as its own progress does.
    client->SetRateStartTime(fParent->RateStartTime());
    client->SetEstimateStartTime(fParent->EstimateStartTime());
    SSlot fresh;
    fresh.client = client;
    {
        std::lock_guard<std::mutex> guard(fSlotMutex);
        fSlots[static_cast<std::size_t>(slot)] = fresh;
    }
    if (onParent) GiveParentConnection(slot);
    return client;
}

bool FTPSegments::OpenOutputFile(int slot) {
    // Each connection writes through a descriptor of its own, at its range's offsets.
    const int fd = open(fWorking.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return false;
    fSlots[static_cast<std::size_t>(slot)].client->SetOutputFile(fd);
    return true;
}

// The first range runs on the parent's connection, which is already logged
// in and in the right folder; a connection that takes no TYPE connects anew.
void FTPSegments::GiveParentConnection(int slot) {
    SSlot& held = fSlots[static_cast<std::size_t>(slot)];
    if (fParent->fCtrlSocket < 0 || !fParent->Connected().Get()) return;
    held.client->TakeControlConnection(*fParent);
    if (held.client->setBinary()) {
        held.transferActive = true;
        held.state = kToRetrieve;
        return;
    }
    // Its answer is unknown: the connection is dropped and a new one made.
    (void)held.client->DisconnectNoDelay();
}

int FTPSegments::prepareAllSegments() {
    const int count = CountFor(fFileSize);
    const std::uint64_t share = fFileSize / static_cast<std::uint64_t>(count);
    for (int k = 0; k < count; ++k) {
        const std::uint64_t start = share * static_cast<std::uint64_t>(k);
        const bool last = k == count - 1;
        const std::uint64_t length = last ? fFileSize - start : share;
        MakeClient(k, false, start, length)->SetReadToEnd(last);
        fResumeInfo.SetSlot(k, {true, start, length, 0, 0});
        if (!OpenOutputFile(k)) {
            Fail(kLocalStage, FtpFileWriteErr, question::kMaskOkCancelYesToAll);
            return -1;
        }
    }
    GiveParentConnection(0);
    fSegmentCount = count;
    fPhase = kRunning;
    LayOutBars();
    return 0;
}

int FTPSegments::readSegmentsInfo() {
    if (!fStore) return -1;
    const std::optional<SegmentStore::SSegmentRow> row = fStore->LoadSegInfo(fDestination.c_str());
    // A file that changed on the server since would be made of two files.
    if (!row || row->fileSize != fFileSize) return -1;
    int restored = 0;
    int first = -1;
    std::uint64_t base = 0;
    for (int i = 0; i < segmentparts::kMaxSegments; ++i) {
        const CSegmentResumeInfo::SSlot& stored = row->segments[static_cast<std::size_t>(i)];
        if (!stored.used) continue;
        const std::uint64_t already = std::min(stored.size, stored.current + stored.oldBytesRead);
        base += already;
        // A range that came whole is not fetched again.
        if (already >= stored.size || stored.offset + already >= fFileSize) continue;
        fResumeInfo.SetSlot(i, {true, stored.offset, stored.size, 0, already});
        // The last range, and the one range of a plain download's row, run to the end of the file.
        const bool toEnd = stored.size >= fFileSize - stored.offset;
        const std::uint64_t end = toEnd ? fFileSize.load() : stored.offset + stored.size;
        const std::uint64_t start = stored.offset + already;
        const std::uint64_t length = end - start;
        std::shared_ptr<ZIziSegmentClient> client = MakeClient(i, false, start, length);
        client->SetBase(already);
        client->SetReadToEnd(toEnd);
        if (!OpenOutputFile(i)) {
            Fail(kLocalStage, FtpFileWriteErr, question::kMaskOkCancelYesToAll);
            return -1;
        }
        if (first < 0) first = i;
        ++restored;
    }
    if (restored == 0) {
        fResumeInfo.Clear();
        return -2;
    }
    fResumeBase = base;
    GiveParentConnection(first);
    fSegmentCount = restored;
    fPhase = kRunning;
    LayOutBars();
    return 0;
}

void FTPSegments::LayOutBars() {
    double origin = 0, width = 0;
    {
        std::lock_guard<std::mutex> guard(fBars.lock);
        origin = fBars.origin;
        width = fBars.width;
        for (SSegmentRecord& record : fBars.segments) record = SSegmentRecord{};
    }
    const int count = std::max(1, fSegmentCount.load());
    const double part = width / count;
    int placed = 0;
    for (int slot = 0; slot < segmentparts::kMaxSegments; ++slot) {
        const SSlot& held = fSlots[static_cast<std::size_t>(slot)];
        if (!held.client) continue;
        fBars.SetBar(slot + 1, kBarMake, origin + part * placed, part, held.client->Range().length);
        ++placed;
    }
    ForwardBarMessage(kMsgSegmentsLayout);
}
