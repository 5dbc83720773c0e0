/*
 * Routes what a pane's workers report to the pane, the window and the command layer, and runs
 * repeating timers per pane. Messages from a port are read through a short-lived adapter that ties
 * the sink to one pane. Segment byte counts take a longer way: they are added up in the pane's
 * statistics, packed into a progress word and fed back through SetProgress, so they end in the
 * same display code as other progress. Whether the window title follows is one flag for the whole
 * sink, which segment messages switch. Timers hold bare pane pointers, so ForgetPane must run
 * before a pane is destroyed.
 */
#include "window/EngineMessageSink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <chrono>

#include "core/EngineEvents.h"
#include "core/PortComm.h"
#include "core/ProgressWord.h"
#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"
#include "window/TransferTexts.h"

namespace {

constexpr std::uint32_t kMostSecondsLeft = 0xFFFE;  // 0xFFFF would read as "not available"
constexpr int kLastSegment = 4;

int ClampPercent(double percent) {
    // std::clamp hands NaN back unchanged, and converting that to int is undefined.
    if (std::isnan(percent)) return 0;
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

std::uint32_t SecondsField(double seconds) {
    if (!(seconds >= 0)) return 0;  // NaN and negatives: nothing left
    // The result has to fit the upper 16 bits of a progress word: 100000 seconds, or an infinite
    // estimate, becomes 65534.
    return static_cast<std::uint32_t>(std::min<double>(seconds, kMostSecondsLeft));
}

QString ServerName(const DocumentPane* pane) {
    const CServerInfo* record = pane ? pane->Record() : nullptr;
    return record ? QString::fromStdString(record->name.ToUTF8()) : QString();
}

}  // namespace

EngineMessageSink::EngineMessageSink(SinkWindow& window, SinkCommands& commands, seams::Scheduler& scheduler,
                                     Config config)
    : fWindow(window), fCommands(commands), fScheduler(scheduler), fConfig(std::move(config)) {}

EngineMessageSink::~EngineMessageSink() {
    // The timers' callbacks hold `this`, so one left running would call into a destroyed sink.
    for (const auto& [pane, timer] : fKeepAlive) fScheduler.cancel(timer);
    for (const auto& [pane, timer] : fCounters) fScheduler.cancel(timer);
}

double EngineMessageSink::Now() const {
    if (fConfig.clock) return fConfig.clock();
    return std::chrono::duration<double>(fScheduler.now()).count();
}

bool EngineMessageSink::IsTransferCommand(int command) {
    // Downloads, uploads, delayed uploads, synchronisation and site-to-site.
    static constexpr int kTransfers[] = {10, 11, 22, 23, 36, 37, 38};
    return std::find(std::begin(kTransfers), std::end(kTransfers), command) != std::end(kTransfers);
}

// The pane's side of the one reader: each message it reads goes to the sink with the pane.
class EngineMessageSink::PaneEvents final : public EngineEvents {
public:
    PaneEvents(EngineMessageSink& sink, DocumentPane& pane) : fSink(sink), fPane(pane) {}
    void EngineQuestion(CPortComm& sender, void* request, std::uint32_t question) override {
        fSink.Question(sender, request, question, &fPane);
    }
    void EngineEnded(CPortComm* sender) override {
        if (sender) fSink.EndOfJob(*sender, &fPane);
    }
    void EngineProgress(const SProgressEvent& progress) override { fSink.ShowProgress(progress.reading, &fPane); }
    void EngineItemName(std::string_view name) override {
        fSink.SetName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), &fPane);
    }
    void EngineTranscript(std::string_view text) override { fPane.AppendTranscript(text.data(), text.size()); }
    void EngineRateAndTimeLeft(std::uint32_t word, std::uint32_t rate) override {
        fSink.RateAndTimeLeft(word, rate, &fPane);
    }
    void EngineSegments(unsigned id, const plat::Data* payload) override {
        fSink.SegmentsResponseHandler(static_cast<std::int32_t>(id), payload, &fPane);
    }

private:
    EngineMessageSink& fSink;
    DocumentPane& fPane;
};

void EngineMessageSink::MainThreadResponseHandler(std::int32_t id, const plat::Data* data, DocumentPane* pane) {
    // Question and EndOfJob use the pane without a check of their own, so a message without one
    // stops here.
    if (!pane) return;
    PaneEvents events(*this, *pane);
    ReadEngineMessage(id, data, events);
}

void EngineMessageSink::Question(CPortComm& sender, void* request, std::uint32_t question, DocumentPane* pane) {
    std::weak_ptr<CPortComm> shared = pane->SharedSender(&sender);
    seams::AnswerTokenPtr token = shared.lock() ? seams::AnswerToken::ForWorker(shared, question)
                                                : seams::AnswerToken::ForWorker(&sender, question);
    fCommands.ShowFtpClientMessage(pane, pane->SenderKind(&sender), request, std::move(token));
}

// The left pane's text comes first whichever side reports, as in "A (40%) | B (10%)". The other
// half is what the opposite pane last stored in pMiniTitle, so callers store their own text there
// too, for the other side's next report.
void EngineMessageSink::ShowMiniTitleOf(DocumentPane* pane, const QString& text) {
    DocumentPane* other = pane->Opposite();
    if (!other || !other->pMiniTitle) {
        fWindow.SetMiniTitle(text);
    } else if (pane->IsLeftSide()) {
        fWindow.SetMiniTitle(QStringLiteral("%1 | %2").arg(text, *other->pMiniTitle));
    } else {
        fWindow.SetMiniTitle(QStringLiteral("%1 | %2").arg(*other->pMiniTitle, text));
    }
}

void EngineMessageSink::EndOfJob(CPortComm& sender, DocumentPane* pane) {
    switch (pane->SenderKind(&sender)) {
        case kPortCommLocalWorker:
            pane->SetTransferIcon(QString());
            fCommands.StopLocalCopier(pane);
            if (fUpdateMiniTitle) {
                DocumentPane* other = pane->Opposite();
                if (other && other->Type() == DocumentPane::kRemote)
                    fWindow.SetMiniTitle(other->pMiniTitle.value_or(QString()));
                else
                    fWindow.SetMiniTitle(fWindow.PlainTitle());
                pane->pMiniTitle.reset();
                pane->pProgress = 0;
            }
            return;
        case kPortCommEngine:
            if (fUpdateMiniTitle) {
                const QString name = ServerName(pane);
                ShowMiniTitleOf(pane, name);
                pane->pMiniTitle = name;
            }
            pane->pTransImage.reset();
            fCommands.FinishAsyncCommand(pane);
            return;
        case kPortCommArchive:
            pane->SetTransferIcon(QString());
            fCommands.ZipProcessFinished(pane);
            return;
        default: return;
    }
}

void EngineMessageSink::RateAndTimeLeft(std::uint32_t word, std::uint32_t rate, DocumentPane* pane) {
    if (!IsTransferCommand(pane->AsyncCommand())) return;
    // pTransImage is both the saved icon and the mark that the hourglass is up. Without this test
    // a second message would save the hourglass as the pane's own icon, and the next progress
    // would restore the wrong one.
    if (!pane->pTransImage) {
        pane->pTransImage = pane->TransferIcon();
        pane->SetTransferIcon(QString::fromLatin1(kHourglassImage));
    }
    pane->ShowRate(window::ConvertTransRate(rate, fConfig.linkingText));
    // No estimate yet: nothing shown rather than the largest time there is.
    const std::uint32_t seconds = word >> 16;
    pane->ShowTimeLeft(seconds == kNoSecondsLeft ? QString() : window::ConvertTimeLeft(static_cast<std::uint16_t>(seconds)));
}

void EngineMessageSink::SetProgress(unsigned id, const std::uint8_t* bytes, std::size_t length, DocumentPane* pane) {
    if (!pane) return;
    const plat::Data payload(bytes, bytes + (bytes ? length : 0));
    const std::optional<SProgressEvent> progress = ReadProgressPayload(id, &payload);
    if (progress) {
        ShowProgress(progress->reading, pane);
    } else if (pane->pTransImage) {
        // Even a word too short to read ends the hourglass.
        pane->SetTransferIcon(*pane->pTransImage);
        pane->pTransImage.reset();
    }
}

void EngineMessageSink::ShowProgress(const SProgressReading& reading, DocumentPane* pane) {
    if (!pane) return;
    if (pane->pTransImage) {
        pane->SetTransferIcon(*pane->pTransImage);
        pane->pTransImage.reset();
    }
    if (reading.percent != kUnknown) {
        const int percent = reading.percent;
        if (reading.jobPercent) {
            if (fWindow.IsDroplet()) fWindow.SetTotalProgress(percent);
            pane->SetTabProgress(percent);
        }
        if (fUpdateMiniTitle) {
            const QString base = pane->Type() == DocumentPane::kRemote ? ServerName(pane) : fConfig.mainTitle;
            const QString text = QStringLiteral("%1 (%2%)").arg(base).arg(percent);
            pane->pProgress = percent;
            ShowMiniTitleOf(pane, text);
            pane->pMiniTitle = text;
        }
    }

    // A reading without seconds leaves the rate as it stands too, even if it carries one.
    if (reading.seconds == kUnknown) return;
    if (reading.rate) pane->ShowRate(window::ConvertTransRate(*reading.rate, fConfig.linkingText));
    pane->ShowTimeLeft(window::ConvertTimeLeft(static_cast<std::uint16_t>(reading.seconds)));
}

void EngineMessageSink::SetName(const QString& name, DocumentPane* pane) { pane->ShowItemName(name, fConfig.leftLabel); }

void EngineMessageSink::SegmentsResponseHandler(std::int32_t id, const plat::Data* data, DocumentPane* pane) {
    // The switch below sends ids it does not name to SegmentProgress, so ids outside the segment
    // range must be turned away first.
    if (id < std::int32_t{kMsgSegmentsIndeterminate} || id > std::int32_t{kMsgSegmentProgress} || !pane) return;
    SegmentBars* bars = pane->SegmentManager();
    if (!bars) return;
    switch (id) {
        case kMsgSegmentsIndeterminate: bars->SetAllProgressIndicatorState(true); return;
        case kMsgSegmentsRemoveAll:
            fUpdateMiniTitle = true;
            bars->RemoveControls();
            return;
        case kMsgSegmentsLayout:
            // With the flag off, progress that SegmentProgress feeds back still moves the tab but
            // leaves the title alone, until a remove-all message or SetUpdateMiniTitle turns it on
            // again.
            fUpdateMiniTitle = false;
            bars->ModifyProgressbar();
            return;
        default: SegmentProgress(data, pane); return;
    }
}

// The index decides what the value means: for 1 to 4 it is a number of bytes to add to the totals,
// for 0 the percentage of the joining phase; higher indexes change no totals. The caller has
// already checked that the pane has segment bars.
void EngineMessageSink::SegmentProgress(const plat::Data* data, DocumentPane* pane) {
    std::uint32_t segment = 0;
    double value = 0;
    if (!data || !PortPayload::ReadSegmentProgress(data, &segment, &value)) return;
    SegmentBars* bars = pane->SegmentManager();
    const bool changed = bars->UpdateProgress(static_cast<int>(segment), value);
    SegmentJobStats* stats = bars->Stats();
    if (!stats) return;
    const double now = Now();
    if (segment >= 1 && segment <= kLastSegment) {
        // An infinite or NaN value added once would spoil the running totals for good.
        if (!std::isfinite(value)) return;
        stats->jobBytes += value;
        stats->fileBytes += value;
        bars->SetAltBytes(stats->sizeCounted ? stats->resumeBase + stats->jobBytes : stats->jobBytes);
        // The bytes are counted before this return, so a skipped report loses nothing. After a
        // send at 10.0 s, reports at 10.3 and 10.5 just add up and one at 10.6 is sent; `changed`
        // skips the wait.
        if (!changed && now - stats->lastSend <= kProgressInterval) return;
        const segmentprogress::Report report = segmentprogress::ForBytes(*stats, changed, now);
        const plat::Data payload = report.id == kMsgProgressRate || report.id == kMsgJobProgressRate
                                       ? PortPayload::Words(report.word, report.rate)
                                       : PortPayload::Words(report.word);
        SetProgress(report.id, payload.data(), payload.size(), pane);
        stats->lastSend = now;
    } else if (segment == 0) {
        const plat::Data payload = PortPayload::Words(segmentprogress::ForJoining(*stats, value));
        SetProgress(fConfig.preCalcSize ? kMsgJobProgress : kMsgProgress, payload.data(), payload.size(), pane);
    }
}

namespace segmentprogress {

namespace {

// Share of the job that is in, 0 to 1; a job without a total counts as done.
double JobFraction(const SegmentJobStats& stats) {
    // Bytes from an earlier run count as well: with a total of 1000, a resume base of 200 and 300
    // new bytes the fraction is 0.5. The negated test also catches NaN.
    if (!(stats.jobTotal > 0)) return 1.0;
    return std::clamp((stats.resumeBase + stats.jobBytes) / stats.jobTotal, 0.0, 1.0);
}

int FilePercent(const SegmentJobStats& stats) {
    if (!(stats.fileSize > 0)) return 100;
    // A known size shows at least 1 percent: 5 bytes of 1000 would round down to 0.
    return std::clamp(static_cast<int>(stats.fileBytes / stats.fileSize * 100.0), 1, 100);
}

}  // namespace

// Besides building the report this moves lastRate and lastRateSend on whenever a rate is included,
// so call it once per message that is really sent. Between rates the shorter message without one
// is chosen.
Report ForBytes(SegmentJobStats& stats, bool changed, double now) {
    Report report;
    const int filePercent = FilePercent(stats);
    const bool rateDue = changed || now - stats.lastRateSend > EngineMessageSink::kRateInterval;
    if (stats.sizeCounted) {
        const double fraction = JobFraction(stats);
        // The part kept for joining grows with the job. With a combineShare of 20, half the job
        // gives (100 - 10) * 0.5 = 45 percent and the whole job 80, which leaves 20 for joining.
        const int jobPercent = ClampPercent((100.0 - stats.combineShare * fraction) * fraction);
        const double speed = PortProgress::RateAtLeastMinimum(stats.jobBytes, now - stats.etaStart);
        const std::uint32_t left = SecondsField((stats.jobTotal - stats.jobBytes) / speed);
        // Seconds fill the upper half, then one byte each for the job's and the file's percentage:
        // 90 seconds, 45 and 30 percent make 0x005A2D1E.
        report.word = left << 16 | ((static_cast<std::uint32_t>(jobPercent) << 8 | filePercent) & 0xFFFF);
        if (rateDue) {
            stats.lastRate = PortProgress::RateAtLeastMinimum(stats.jobBytes, now - stats.rateStart);
            report.rate = PortProgress::RateWord(stats.lastRate);
            report.id = kMsgJobProgressRate;
            stats.lastRateSend = now;
        } else {
            report.id = kMsgJobProgress;
        }
    } else {
        // Without a counted total the estimate covers the current file, though the speed is still
        // that of the job's bytes. The job's byte in the word stays 0.
        const double speed = PortProgress::RateAtLeastMinimum(stats.jobBytes, now - stats.rateStart);
        const std::uint32_t left = SecondsField((stats.fileSize - stats.fileBytes) / speed);
        report.word = left << 16 | static_cast<std::uint32_t>(filePercent);
        if (rateDue) {
            stats.lastRate = speed;
            report.rate = PortProgress::RateWord(speed);
            report.id = kMsgProgressRate;
            stats.lastRateSend = now;
        } else {
            report.id = kMsgProgress;
        }
    }
    return report;
}

std::uint32_t ForJoining(const SegmentJobStats& stats, double percent) {
    const int joined = ClampPercent(percent);
    int jobPercent = 0;
    if (stats.sizeCounted) {
        const double fraction = JobFraction(stats);
        // This starts from the same job percentage that ForBytes gives and adds the joined part.
        // With a combineShare of 20 and the whole job in, 50 percent joined adds 50 / (100 / 20) =
        // 10 to 80, so the bar stands at 90.
        const double share = stats.combineShare * fraction;
        // No share kept for joining: the downloaded part is the whole bar.
        const int joiningPart = share > 0 ? static_cast<int>((joined & 0xFF) / (100.0 / share)) : 0;
        jobPercent = static_cast<int>((100.0 - share) * fraction) + joiningPart;
    } else {
        const int share = static_cast<int>(stats.combineShare);
        const int divisor = share > 0 ? 100 / share : 0;
        jobPercent = (100 - std::max(share, 0)) + (divisor > 0 ? joined / divisor : 0);
    }
    // The whole-number divisor above can overshoot: a share of 30 gives 100 / 30 = 3, and 100
    // percent joined then adds 33 to 70. The clamp brings 103 back to 100.
    jobPercent = ClampPercent(jobPercent);
    // The upper half says that no time left is known; 90 percent of the job and 50 percent joined
    // make 0xFFFF5A32.
    return 0xFFFF0000u | ((static_cast<std::uint32_t>(jobPercent) << 8) & 0xFFFF) |
           static_cast<std::uint32_t>(joined);
}

}  // namespace segmentprogress

// ---- Timers

void EngineMessageSink::StartTimer(PaneTimers& timers, DocumentPane* pane, seams::Scheduler::Duration interval,
                                   void (EngineMessageSink::*step)(DocumentPane*)) {
    // A pane whose timer already runs keeps it with its old interval, so a new keep-alive period
    // takes effect only after DropKeepAlive. An interval of zero or less starts nothing.
    if (!pane || interval.count() <= 0 || timers.count(pane)) return;
    timers[pane] = fScheduler.every(interval, [this, pane, step] { (this->*step)(pane); });
}

void EngineMessageSink::StopTimer(PaneTimers& timers, DocumentPane* pane) {
    const auto found = timers.find(pane);
    if (found == timers.end()) return;
    // TimerCounter comes here from inside its own callback, so cancel has to cope with the timer
    // that is firing.
    fScheduler.cancel(found->second);
    timers.erase(found);
}

void EngineMessageSink::ArmKeepAlive(DocumentPane* pane, int seconds) {
    StartTimer(fKeepAlive, pane, std::chrono::seconds(seconds), &EngineMessageSink::NoopTimer);
}

void EngineMessageSink::DropKeepAlive(DocumentPane* pane) { StopTimer(fKeepAlive, pane); }

bool EngineMessageSink::KeepAliveArmed(DocumentPane* pane) const { return fKeepAlive.count(pane) != 0; }

void EngineMessageSink::NoopTimer(DocumentPane* pane) {
    if (fWindow.WindowIsClosing() || !pane) return;
    const CServerInfo* record = pane->Record();
    if (!record || !pane->HasEngine()) return;
    // Only the protocols with a session of their own keep it alive with a NOOP.
    if (!ProtocolFacts(record->protocol).keepsAlive) return;
    // The result can be ignored: if the pane is busy nothing is sent, and the timer tries again at
    // its next tick.
    fCommands.BeginAsyncCommand(kCmdNoop, pane);
}

void EngineMessageSink::StartCounterTimer(DocumentPane* pane) {
    StartTimer(fCounters, pane, kCounterPeriod, &EngineMessageSink::TimerCounter);
}

void EngineMessageSink::StopCounterTimer(DocumentPane* pane) { StopTimer(fCounters, pane); }

bool EngineMessageSink::CounterTimerRunning(DocumentPane* pane) const { return fCounters.count(pane) != 0; }

// Each tick handles at most one finished folder: it leaves the queue, its size is shown, and the
// next calculation starts. With two folders waiting, the first result keeps the timer running and
// the second sorts the list and stops it. Ticks before a result do nothing.
void EngineMessageSink::TimerCounter(DocumentPane* pane) {
    if (fWindow.WindowIsClosing() || !pane) return;
    FolderSizer* sizer = pane->Sizer();
    if (!sizer) {
        StopCounterTimer(pane);
        return;
    }
    if (!sizer->TakeFinished()) return;
    if (sizer->WaitingCount() == 0) {
        StopCounterTimer(pane);
        return;
    }
    // The folder must leave the queue first, since the calls below show the size of the one just
    // removed.
    sizer->RemoveFirstWaiting();
    if (sizer->StopRequested() || sizer->Result() == FolderSizer::kNoResult)
        sizer->ShowUnknownSizeOfRemoved();
    else
        sizer->ShowSizeOfRemoved(sizer->Result());
    if (sizer->WaitingCount() == 0) {
        sizer->ReSortIfSortedBySize();
        StopCounterTimer(pane);
    } else if (!sizer->StopRequested()) {
        if (auto next = sizer->FirstWaiting()) sizer->CalculateSize(*next);
    } else {
        sizer->ShowUnknownSizeOfWaiting();
        sizer->ReSortIfSortedBySize();
        StopCounterTimer(pane);
    }
}

// Call this while the pane still exists: the maps and the callbacks keep its bare pointer, and a
// later tick would use it.
void EngineMessageSink::ForgetPane(DocumentPane* pane) {
    DropKeepAlive(pane);
    StopCounterTimer(pane);
}
