// The main-thread receiver of everything the workers of a window's panes
// report, the one route of a pane's messages (1 to 16): questions and ends of
// commands go to the command layer, progress, names, transcript lines, the
// hourglass and the segment bars to the pane (and the minimised window's
// title to the window); and the two pane timers it runs, the keep-alive and
// the folder-size poll.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

#include "seams/AnswerToken.h"
#include "core/ProgressWord.h"
#include "seams/DocumentPane.h"
#include "seams/Scheduler.h"
#include "platform/Value.h"

// The window side: its titles and the droplet window's whole progress.
class SinkWindow {
public:
    virtual ~SinkWindow() = default;
    // The title of the window while it is minimised.
    virtual void SetMiniTitle(const QString& title) = 0;
    // The window's ordinary title, "%@ (%d)".
    virtual QString PlainTitle() const = 0;
    virtual bool IsDroplet() const = 0;
    // The droplet window's whole progress (percent).
    virtual void SetTotalProgress(double percent) = 0;
    virtual bool WindowIsClosing() const = 0;
};

// The command layer, which the sink hands questions and ends of commands to.
class SinkCommands {
public:
    virtual ~SinkCommands() = default;
    // A worker's question: shown or answered through the token, which
    // answers 2 (cancel) when it is dropped unanswered.
    virtual void ShowFtpClientMessage(DocumentPane* pane, int senderKind, const void* request,
                                      seams::AnswerTokenPtr answer) = 0;
    virtual void FinishAsyncCommand(DocumentPane* pane) = 0;
    virtual void StopLocalCopier(DocumentPane* pane) = 0;
    virtual void ZipProcessFinished(DocumentPane* pane) = 0;
    // The keep-alive's command; false (nothing sent) while the pane runs one.
    virtual bool BeginAsyncCommand(int command, DocumentPane* pane) = 0;
};

class EngineMessageSink {
public:
    // The folder-size poll's period.
    static constexpr seams::Scheduler::Duration kCounterPeriod{200};
    // Command numbers the sink knows.
    static constexpr int kCmdLogin = 3;
    static constexpr int kCmdConnect = 1;
    static constexpr int kCmdNoop = 28;
    // A rate message goes out at least this often (seconds) during segments.
    static constexpr double kRateInterval = 4.0;
    static constexpr double kProgressInterval = 0.5;
    static constexpr const char* kHourglassImage = "Aklepsydra";

    struct Config {
        // The label before the time left (the preference "LeftStr").
        QString leftLabel;
        // What a rate shows while the engine follows a link ("LinkingStr").
        QString linkingText;
        // "MainTitle", localized.
        QString mainTitle;
        // The preference that counts a job's size before it runs.
        bool preCalcSize = true;
        // Seconds on a high-resolution clock, for segment progress.
        std::function<double()> clock;
    };

    EngineMessageSink(SinkWindow& window, SinkCommands& commands, seams::Scheduler& scheduler, Config config);
    ~EngineMessageSink();
    EngineMessageSink(const EngineMessageSink&) = delete;
    EngineMessageSink& operator=(const EngineMessageSink&) = delete;

    // One message from a pane's port (or its archive tool's).
    void MainThreadResponseHandler(std::int32_t id, const plat::Data* data, DocumentPane* pane);
    void SegmentsResponseHandler(std::int32_t id, const plat::Data* data, DocumentPane* pane);
    void SetProgress(unsigned id, const std::uint8_t* bytes, std::size_t length, DocumentPane* pane);
    // A progress word as the one reader read it, from the pane's port or another client of the pane.
    void ShowProgress(const SProgressReading& reading, DocumentPane* pane);
    void SetName(const QString& name, DocumentPane* pane);

    // The minimised window's title follows transfer progress.
    void SetUpdateMiniTitle(bool follow) { fUpdateMiniTitle = follow; }
    bool UpdateMiniTitle() const { return fUpdateMiniTitle; }

    // ---- Timers of a pane
    // A repeating keep-alive every `seconds`; one at a time per pane.
    void ArmKeepAlive(DocumentPane* pane, int seconds);
    void DropKeepAlive(DocumentPane* pane);
    bool KeepAliveArmed(DocumentPane* pane) const;
    void NoopTimer(DocumentPane* pane);
    // The folder-size poll, every kCounterPeriod while folders wait.
    void StartCounterTimer(DocumentPane* pane);
    void StopCounterTimer(DocumentPane* pane);
    bool CounterTimerRunning(DocumentPane* pane) const;
    void TimerCounter(DocumentPane* pane);
    // The pane goes away: its timers stop.
    void ForgetPane(DocumentPane* pane);

    // Commands during which message 12 (rate and time left) counts.
    static bool IsTransferCommand(int command);

private:
    class PaneEvents;
    void EndOfJob(CPortComm& sender, DocumentPane* pane);
    void Question(CPortComm& sender, void* request, std::uint32_t question, DocumentPane* pane);
    void RateAndTimeLeft(std::uint32_t word, std::uint32_t rate, DocumentPane* pane);
    void SegmentProgress(const plat::Data* data, DocumentPane* pane);
    void ShowMiniTitleOf(DocumentPane* pane, const QString& text);
    double Now() const;

    SinkWindow& fWindow;
    SinkCommands& fCommands;
    seams::Scheduler& fScheduler;
    Config fConfig;
    bool fUpdateMiniTitle = false;
    using PaneTimers = std::map<DocumentPane*, seams::Scheduler::TimerId>;
    // A repeating step for the pane, one at a time.
    void StartTimer(PaneTimers& timers, DocumentPane* pane, seams::Scheduler::Duration interval,
                    void (EngineMessageSink::*step)(DocumentPane*));
    void StopTimer(PaneTimers& timers, DocumentPane* pane);
    PaneTimers fKeepAlive;
    PaneTimers fCounters;
};

// The percentages and progress word of a segment report, kept pure so the
// joining arithmetic can be checked by a table.
namespace segmentprogress {
// A byte report of segments 1 to 4: the word for messages 5 to 8.
struct Report {
    std::uint32_t word = 0;
    std::uint32_t rate = 0;
    unsigned id = 0;  // 5, 6, 7 or 8
};
Report ForBytes(SegmentJobStats& stats, bool changed, double now);
// The joining phase (index 0) at `percent`: the word for message 5 or 6.
std::uint32_t ForJoining(const SegmentJobStats& stats, double percent);
}  // namespace segmentprogress
