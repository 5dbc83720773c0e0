// What a segment does once its range is in: it takes over the range of a
// segment that failed (or waits for its retry), or else the upper half of
// what a slow running segment still has to fetch.
#include <cmath>

#include "core/OtherClasses.h"
#include "transfer/FTPSegments.h"

namespace {

// A rate of nothing still makes a finite estimate.
constexpr double kSlowestRate = 0.1;

}  // namespace

void FTPSegments::checkIfCanHelp(int slot) {
    SSlot& held = fSlots[static_cast<std::size_t>(slot)];
    if (!held.client || ParentStopping()) return;
    for (int wanted : {static_cast<int>(kFailed), static_cast<int>(kWaitingRetry)}) {
        for (int other = 0; other < segmentparts::kMaxSegments; ++other) {
            const SSlot& candidate = fSlots[static_cast<std::size_t>(other)];
            if (other == slot || !candidate.client || candidate.state != wanted) continue;
            if (candidate.client->RangeComplete()) continue;
            if (TakeOver(slot, other)) return;
        }
    }
    for (int other = 0; other < segmentparts::kMaxSegments; ++other) {
        const SSlot& candidate = fSlots[static_cast<std::size_t>(other)];
        if (other == slot || !candidate.client || candidate.state != kRetrieving) continue;
        if (checkIfWorthHelp(other) && Split(slot, other)) return;
    }
}

bool FTPSegments::checkIfWorthHelp(int slot) {
    const SSlot& held = fSlots[static_cast<std::size_t>(slot)];
    const ZIziSegmentClient::SRange range = held.client->Range();
    const double seconds = PreciseTime() - held.retrieveStart;
    const double moved = static_cast<double>(range.done - std::min(range.done, held.retrieveFirstDone));
    double rate = seconds > 0 ? moved / seconds : 0;
    if (rate <= 0) rate = kSlowestRate;
    return static_cast<double>(range.length) / rate > fOptions.timings.worthHelpSeconds;
}

// Segment `slot` goes on with the range of `from` where it stopped; what
// `from` wrote stays where it is in the file.
bool FTPSegments::TakeOver(int slot, int from) {
    SSlot& taker = fSlots[static_cast<std::size_t>(slot)];
    SSlot& given = fSlots[static_cast<std::size_t>(from)];
    const ZIziSegmentClient::SRange range = given.client->Range();
    taker.client->SetRange(range.start, range.length, range.done);
    taker.client->SetBase(given.client->Base());
    taker.client->SetReadToEnd(given.client->ReadToEnd());
    taker.client->SetResumeRecord(&fResumeInfo, given.client->ResumeSlot());
    taker.client->ClearFailed();
    taker.client->ClearRangeComplete();
    taker.retrieveTries = kRetrieveRetries;
    taker.state = taker.connectionLost ? kToConnect : kToRetrieve;
    KeepWrittenRuns(from, *given.client);
    std::shared_ptr<ZIziSegmentClient> gone;
    {
        std::lock_guard<std::mutex> guard(fSlotMutex);
        gone = std::move(given.client);
        fReceivedByGone += gone->Received();
        given.state = kFailed;
    }
    // Its connection, if it still has one, ends here (QUIT).
    gone.reset();
    {
        std::lock_guard<std::mutex> guard(fBars.lock);
        SSegmentRecord& record = fBars.segments[static_cast<std::size_t>(slot)];
        const SSegmentRecord& old = fBars.segments[static_cast<std::size_t>(from)];
        record.used = true;
        record.action = kBarAdopt;
        record.adopt = from + 1;
        record.x = old.x;
        record.width = old.width;
        record.rangeLength = range.length;
    }
    ForwardBarMessage(kMsgSegmentsLayout);
    return true;
}

// Segment `slot` takes the upper half of what `from` still has to fetch.
bool FTPSegments::Split(int slot, int from) {
    SSlot& helper = fSlots[static_cast<std::size_t>(slot)];
    SSlot& slow = fSlots[static_cast<std::size_t>(from)];
    std::uint64_t cutStart = 0, cutLength = 0;
    bool cutReadsToEnd = false;
    if (!slow.client->SplitRemainder(fOptions.minSegmentSize, &cutStart, &cutLength, &cutReadsToEnd)) return false;
    const ZIziSegmentClient::SRange kept = slow.client->Range();
    // The slow range's row keeps its start and now ends where the cut begins.
    const int slowSlot = slow.client->ResumeSlot();
    CSegmentResumeInfo::SSlot slowRow = fResumeInfo.Slot(slowSlot);
    slowRow.size = slowRow.size > cutLength ? slowRow.size - cutLength : 0;
    fResumeInfo.SetSlot(slowSlot, slowRow);
    // The helper's own row now stands for the cut (its old range is in).
    fResumeInfo.SetSlot(slot, {true, cutStart, cutLength, 0, 0});
    helper.client->SetRange(cutStart, cutLength, 0);
    helper.client->SetBase(0);
    helper.client->SetReadToEnd(cutReadsToEnd);
    helper.client->SetResumeRecord(&fResumeInfo, slot);
    helper.client->ClearFailed();
    helper.client->ClearRangeComplete();
    helper.retrieveTries = kRetrieveRetries;
    helper.state = helper.connectionLost ? kToConnect : kToRetrieve;
    const double keptFraction = kept.length > 0 ? static_cast<double>(kept.done) / static_cast<double>(kept.length) : 1;
    SplitBars(slot, from, keptFraction);
    return true;
}

// The slow segment's bar gives the helper the share of it that is still to
// come; a share too narrow to draw leaves the helper without a bar.
void FTPSegments::SplitBars(int slot, int from, double keptFraction) {
    {
        std::lock_guard<std::mutex> guard(fBars.lock);
        SSegmentRecord& slow = fBars.segments[static_cast<std::size_t>(from)];
        SSegmentRecord& helper = fBars.segments[static_cast<std::size_t>(slot)];
        const double width = slow.width;
        const double cut = (width - std::floor(width * keptFraction)) * 0.5;
        helper.used = true;
        if (cut <= fBars.minimumPartWidth || width - cut <= fBars.minimumPartWidth) {
            helper.action = kBarDrop;
        } else {
            slow.width = width - cut;
            slow.action = kBarResize;
            helper.action = kBarMake;
            helper.x = slow.x + slow.width;
            helper.width = cut;
            helper.rangeLength = fSlots[static_cast<std::size_t>(slot)].client->Range().length;
        }
        slow.rangeLength = fSlots[static_cast<std::size_t>(from)].client->Range().length;
    }
    ForwardBarMessage(kMsgSegmentsLayout);
}
