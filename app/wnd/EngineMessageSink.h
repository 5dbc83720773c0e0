// The main-thread receiver of everything the workers of a window's panes
// report: questions, ends of commands, progress, names, transcript lines and
// the segment bars of segmented downloads; and the two pane timers it runs,
// the keep-alive and the folder-size poll.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

#include "seams/Scheduler.h"
#include "app/wnd/SinkPane.h"
#include "platform/Value.h"

namespace seams {
class Strings;
}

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
        // "MainTitle", localized.
        QString mainTitle;
        // The preference that counts a job's size before it runs.
        bool preCalcSize = true;
        // Seconds on a high-resolution clock, for segment progress.
        std::function<double()> clock;
    };

    EngineMessageSink(SinkWindow& window, seams::Scheduler& scheduler, Config config);
    ~EngineMessageSink();
    EngineMessageSink(const EngineMessageSink&) = delete;
    EngineMessageSink& operator=(const EngineMessageSink&) = delete;

    // One message from a pane's port (or its archive tool's).
    void MainThreadResponseHandler(std::int32_t id, const plat::Data* data, SinkPane* pane);
    void SegmentsResponseHandler(std::int32_t id, const plat::Data* data, SinkPane* pane);
    void SetProgress(unsigned id, const std::uint8_t* bytes, std::size_t length, SinkPane* pane);
    void SetName(const QString& name, SinkPane* pane);

    // The minimised window's title follows transfer progress.
    void SetUpdateMiniTitle(bool follow) { fUpdateMiniTitle = follow; }
    bool UpdateMiniTitle() const { return fUpdateMiniTitle; }

    // ---- Timers of a pane
    // A repeating keep-alive every `seconds`; one at a time per pane.
    void ArmKeepAlive(SinkPane* pane, int seconds);
    void DropKeepAlive(SinkPane* pane);
    bool KeepAliveArmed(SinkPane* pane) const;
    void NoopTimer(SinkPane* pane);
    // The folder-size poll, every kCounterPeriod while folders wait.
    void StartCounterTimer(SinkPane* pane);
    void StopCounterTimer(SinkPane* pane);
    bool CounterTimerRunning(SinkPane* pane) const;
    void TimerCounter(SinkPane* pane);
    // The pane goes away: its timers stop.
    void ForgetPane(SinkPane* pane);

    // "%u:%02u:%02u" from an hour, "%u:%02u min" from a minute, else "%u sec".
    static QString ConvertTimeLeft(unsigned seconds);
    // "%.1f %s/s" with the largest unit that keeps the figure at 1 or more.
    static QString ConvertTransRate(std::uint32_t bytesPerSecond);

    // Commands during which message 12 (rate and time left) counts.
    static bool IsTransferCommand(int command);

private:
    void EndOfJob(const plat::Data* data, SinkPane* pane);
    void Question(const plat::Data* data, SinkPane* pane);
    void RateAndTimeLeft(const plat::Data* data, SinkPane* pane);
    void SegmentProgress(const plat::Data* data, SinkPane* pane);
    void ShowMiniTitleOf(SinkPane* pane, const QString& text);
    double Now() const;

    SinkWindow& fWindow;
    seams::Scheduler& fScheduler;
    Config fConfig;
    bool fUpdateMiniTitle = false;
    using PaneTimers = std::map<SinkPane*, seams::Scheduler::TimerId>;
    // A repeating step for the pane, one at a time.
    void StartTimer(PaneTimers& timers, SinkPane* pane, seams::Scheduler::Duration interval,
                    void (EngineMessageSink::*step)(SinkPane*));
    void StopTimer(PaneTimers& timers, SinkPane* pane);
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
