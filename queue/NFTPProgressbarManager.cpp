/*
 * Draws one bar per download segment beside a row's single bar and works out the row's progress
 * figures. The coordinator leaves a pending action for each segment in a shared layout; a layout
 * message makes ModifyProgressbar carry them out, and progress messages then go through
 * UpdateProgress to the segment's bar. fRecords owns the bars, while fSlots maps a segment to its
 * current one, so a bar can outlive its segment or pass to another. The layout is used under its
 * lock. SetupProgressbarManagerForMTM has to come first, since the bar operations do nothing
 * without the single bar.
 */
#include "queue/NFTPProgressbarManager.h"

#include <algorithm>
#include <cmath>

#include "core/OtherClasses.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "core/ProgressWord.h"

namespace {

constexpr double kFullPercent = 100;
// A transfer that has moved nothing yet counts as this slow (bytes/s).
constexpr double kSlowestRate = 0.1;
// Each bar overlaps its neighbour by the track's rounded ends.
constexpr double kBarOverlap = 2;
constexpr double kBarShift = 1;

}  // namespace

NFTPProgressbarManager::NFTPProgressbarManager() : fNow([] { return PreciseTime(); }) {}

NFTPProgressbarManager::~NFTPProgressbarManager() = default;

// Drops the bars of an earlier row and gives the coordinator the single bar's x and width as the
// space to divide. The frame is saved because removeControls goes back to it. With a null bar the
// space is empty.
void NFTPProgressbarManager::SetupProgressbarManagerForMTM(SClientInfo client, SegmentBar* progress) {
    fClient = std::move(client);
    fProgress = progress;
    fRecords.clear();
    fSlots.fill(-1);
    fHeadX = 0;
    fSavedFrame = progress != nullptr ? progress->Frame() : QRectF();
    SSegmentBarLayout& layout = fCoordinator->Bars();
    std::lock_guard<std::mutex> guard(layout.lock);
    layout.origin = fSavedFrame.x();
    layout.width = fSavedFrame.width();
}

void NFTPProgressbarManager::AttachTo(ZIziClient* client) {
    if (client) client->SetSegmentCoordinator(fCoordinator);
}

bool NFTPProgressbarManager::HandleMessage(unsigned messageId, const plat::Data* payload) {
    switch (messageId) {
    case kMsgSegmentsIndeterminate:
        SetAllProgressIndicatorState(true);
        return true;
    case kMsgSegmentsRemoveAll:
        removeControls();
        return true;
    case kMsgSegmentsLayout:
        // The first layout of a download (no bars yet) starts its count afresh.
        if (fRecords.empty()) {
            fRowBytes = 0;
            fLastRowReport = 0;
        }
        ModifyProgressbar();
        return true;
    case kMsgSegmentProgress: {
        std::uint32_t segment = 0;
        double bytes = 0;
        // A payload that cannot be read changes no bar, but the message still counts as handled.
        if (PortPayload::ReadSegmentProgress(payload, &segment, &bytes)) {
            UpdateProgress(static_cast<int>(segment), bytes);
        }
        return true;
    }
    default:
        return false;
    }
}

bool NFTPProgressbarManager::SetAllProgressIndicatorState(bool indeterminate) {
    if (fProgress == nullptr) {
        return false;
    }
    fProgress->SetIndeterminate(indeterminate);
    for (SBarRecord& record : fRecords) {
        record.bar->SetIndeterminate(indeterminate);
    }
    return true;
}

// Slots hold positions in fRecords. They stay valid because records are only appended, or cleared
// all at once together with the slots.
void NFTPProgressbarManager::addControl(std::unique_ptr<SegmentBar> bar, double x, int slot) {
    fRecords.push_back(SBarRecord{std::move(bar), x, true, false});
    fSlots[slot] = static_cast<int>(fRecords.size()) - 1;
}

// The caller holds the layout lock, as the record is part of the shared layout. The byte count
// restarts at zero, so the new bar's percentage counts from its own start.
void NFTPProgressbarManager::MakeBar(SSegmentRecord& record, int slot) {
    const QRectF at(record.x, 0, record.width, 0);
    std::unique_ptr<SegmentBar> bar = fProgress->DuplicateProgress(at);
    bar->SetIndeterminate(false);
    bar->SetShown(true);
    record.done = 0;
    // The record keeps x as the 16-bit position it always was.
    addControl(std::move(bar), static_cast<std::int16_t>(record.x), slot);
}

void NFTPProgressbarManager::ModifyProgressbar() {
    if (fProgress == nullptr) {
        return;
    }
    fProgress->StopProgress();
    SSegmentBarLayout& layout = fCoordinator->Bars();
    std::lock_guard<std::mutex> guard(layout.lock);
    for (int segment = 1; segment <= kMaxSegments; ++segment) {
        // Segments are numbered from 1, while the layout's records and fSlots are indexed from 0.
        SSegmentRecord& record = layout.segments[segment - 1];
        if (!record.used) {
            continue;
        }
        const int slot = segment - 1;
        switch (record.action) {
        case kBarResize:
            if (fSlots[slot] >= 0) {
                SegmentBar& bar = *fRecords[fSlots[slot]].bar;
                // Only x and width come from the layout; the bar keeps its own vertical place and
                // height.
                const QRectF frame = bar.Frame();
                bar.SetFrame(QRectF(record.x, frame.y(), record.width, frame.height()));
            } else {
                MakeBar(record, slot);
            }
            break;
        case kBarMake:
            // An earlier bar of the segment stays as it was, full.
            MakeBar(record, slot);
            break;
        case kBarAdopt:
            if (record.adopt >= 1 && record.adopt <= kMaxSegments && record.adopt != segment) {
                // The segment takes over another's bar and byte count, so the bar goes on from
                // where it stood. If segment 3 adopts from 1, fSlots[2] gets the value of
                // fSlots[0], which becomes -1, and further reports for segment 1 find no bar.
                fSlots[slot] = fSlots[record.adopt - 1];
                fSlots[record.adopt - 1] = -1;
                record.done = layout.segments[record.adopt - 1].done;
            }
            break;
        case kBarDrop:
            // Only the link goes: the bar stays in fRecords and on view until the bars are
            // removed.
            fSlots[slot] = -1;
            break;
        default:
            break;
        }
        // Cleared once carried out, or the next layout message would do it again, such as making a
        // second bar.
        record.action = kBarNoAction;
    }
}

bool NFTPProgressbarManager::removeControls() {
    for (SBarRecord& record : fRecords) {
        record.bar->SetShown(false);
    }
    fRecords.clear();
    fSlots.fill(-1);
    if (fProgress == nullptr) {
        return false;
    }
    // The saved x and width come back, but y and height are taken from the present frame, so a row
    // that has moved vertically meanwhile is not pulled back.
    const QRectF frame = fProgress->Frame();
    fProgress->SetFrame(QRectF(fSavedFrame.x(), frame.y(), fSavedFrame.width(), frame.height()));
    const bool busy = fClient.busy ? fClient.busy() : false;
    if (!busy) {
        fProgress->StartProgress();
    }
    fProgress->Redraw();
    return true;
}

// Places the bars side by side from the single bar's left edge. With that edge at 10 and two bars
// 50 wide, the first goes to 9 and the second to 10 + 48 - 1 = 57, two units before the first one
// ends at 59.
void NFTPProgressbarManager::recalcProgressBars() {
    if (fProgress == nullptr) {
        return;
    }
    const QRectF single = fProgress->Frame();
    fHeadX = single.x();
    double before = 0;
    for (SBarRecord& record : fRecords) {
        const QRectF frame = record.bar->Frame();
        record.bar->SetFrame(QRectF(fHeadX + before - kBarShift, single.y(), frame.width(), frame.height()));
        before += frame.width() - kBarOverlap;
    }
}

// `bytes` is what arrived since the last report, not a total; it is added to the segment's count.
// A segment without a bar is turned away before anything is counted.
bool NFTPProgressbarManager::UpdateProgress(int segment, double bytes) {
    if (segment < 1 || segment > kMaxSegments) {
        return false;
    }
    const int index = fSlots[segment - 1];
    if (index < 0) {
        return false;
    }
    const double now = fNow();
    double percent = 0;
    {
        SSegmentBarLayout& layout = fCoordinator->Bars();
        std::lock_guard<std::mutex> guard(layout.lock);
        SSegmentRecord& record = layout.segments[segment - 1];
        record.done += bytes;
        // Bytes past the range (a last range reads on to the end of a file that grew) fill the bar, no more.
        percent = record.rangeLength > 0
                      ? std::clamp(record.done / static_cast<double>(record.rangeLength) * kFullPercent, 0.0, kFullPercent)
                      : 0;
        const double start = fClient.transferStart ? fClient.transferStart() : now;
        double rate = now > start ? record.done / (now - start) : 0;
        if (rate <= 0) {
            rate = kSlowestRate;
        }
        // This is the time for the whole range, not for what remains: 200000 bytes in 4 s give a
        // rate of 50000, so a range of 1000000 is put at 20 s. The floor on the rate keeps the
        // division from being by zero.
        record.estimatedDuration = static_cast<std::uint64_t>(static_cast<double>(record.rangeLength) / rate);
        record.durationChanged = true;
    }
    fRecords[index].bar->SetValue(percent);
    // The fraction is cut off, so 99.9 counts as 99 and only a full 100 gives true.
    return static_cast<int>(percent) == static_cast<int>(kFullPercent);
}

std::optional<NFTPProgressbarManager::SRowReport> NFTPProgressbarManager::RowReport(int segment, double value,
                                                                                   bool barFilled) {
    const double size = static_cast<double>(fCoordinator->FileSize());
    // Without a known file size there is no percentage to give, so nothing is reported.
    if (segment < 0 || segment > kMaxSegments || !(size > 0) || !std::isfinite(value)) return std::nullopt;
    SRowReport report;
    if (segment == 0) {
        // The end of the download: the row shows what is in the file at once, not what the
        // last report before the stop said. A stopped download reads as far as that, not as done.
        const double present = std::min(size, static_cast<double>(fCoordinator->ResumeBase()) + fRowBytes) / size;
        const auto percent = static_cast<std::uint32_t>(std::clamp(present * kFullPercent, 0.0, kFullPercent));
        report.id = kMsgJobProgress;
        // The seconds sit above bit 16, the overall percent in bits 8 to 15 and a percent of at
        // least 1 in the low byte. At 40 % the lower 16 bits are 40 * 256 + 40 = 10280.
        report.word = kNoSecondsLeft << 16 | percent << 8 | std::max<std::uint32_t>(1, percent);
        return report;
    }
    // Counted before the interval check, so that bytes of a report held back still show in the
    // next one.
    fRowBytes += value;
    const double now = fNow();
    if (!barFilled && now - fLastRowReport <= kRowReportInterval) return std::nullopt;
    fLastRowReport = now;
    const double done = std::min(size, static_cast<double>(fCoordinator->ResumeBase()) + fRowBytes);
    const double start = fClient.transferStart ? fClient.transferStart() : now;
    // The rate leaves out the bytes a resumed file already had, while `done` includes them. With
    // size 1000, base 400 and 200 bytes in 2 s, the rate is 100, done is 600, and 4 s are left at
    // 60 %.
    double rate = now > start ? fRowBytes / (now - start) : 0;
    if (rate <= 0) rate = kSlowestRate;
    // Capped one below kNoSecondsLeft, so a very long estimate cannot be read as the value the
    // final report carries.
    const double left = std::min((size - done) / rate, static_cast<double>(kNoSecondsLeft - 1));
    const auto filePercent = static_cast<std::uint32_t>(std::clamp(done / size * kFullPercent, 1.0, kFullPercent));
    const auto overall = static_cast<std::uint32_t>(std::clamp(done / size * kFullPercent, 0.0, kFullPercent));
    report.word = static_cast<std::uint32_t>(left) << 16 | overall << 8 | filePercent;
    // Every report carries the rate, so the row and the status line it feeds
    // show the figure the time left was just worked out from.
    report.id = kMsgJobProgressRate;
    // Held to the largest 32-bit value, since converting a larger double would be undefined.
    report.rate = static_cast<std::uint32_t>(std::min(rate, 4294967295.0));
    return report;
}

// Tests whether a busy function was set, not what it returns. The bars are hidden but kept, so
// their values still advance while out of view.
bool NFTPProgressbarManager::BrowserHasCollapsed() {
    if (fProgress == nullptr || !fClient.busy) {
        return false;
    }
    std::lock_guard<std::mutex> guard(fCoordinator->Bars().lock);
    for (SBarRecord& record : fRecords) {
        record.bar->SetShown(false);
    }
    return true;
}

bool NFTPProgressbarManager::BrowserHasUncollapsed() {
    if (fProgress == nullptr || !fClient.busy) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(fCoordinator->Bars().lock);
        for (SBarRecord& record : fRecords) {
            record.bar->SetShown(true);
        }
    }
    // Placed anew from the single bar's present frame, which may have changed while the bars were
    // hidden.
    recalcProgressBars();
    return true;
}

std::vector<SegmentBar*> NFTPProgressbarManager::SegmentBars() const {
    std::vector<SegmentBar*> bars;
    for (const SBarRecord& record : fRecords) {
        bars.push_back(record.bar.get());
    }
    return bars;
}

// The pointer is borrowed and ends with the bar, when removeControls or a new setup clears the
// records.
SegmentBar* NFTPProgressbarManager::BarOfSegment(int segment) const {
    if (segment < 1 || segment > kMaxSegments || fSlots[segment - 1] < 0) {
        return nullptr;
    }
    return fRecords[fSlots[segment - 1]].bar.get();
}
