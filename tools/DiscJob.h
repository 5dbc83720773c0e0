// One run of the disc recorder program on a thread of its own: the
// recorders found, a medium's information, a burn or an erase. Its progress
// and its one end come to the handlers on that thread; the owner hands them
// on to its own. Stop asks the program to shut down (it releases the drive
// first) and kills it when it has not ended after the grace time.
//
// The thread is detached and keeps its own state: an owner that goes while
// a run is under way stops it and hears nothing more, and never waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/DiscReport.h"
#include "tools/ToolEnvironment.h"

class CDiscJob {
public:
    enum class EKind { kDevices, kMedium, kBurn, kErase };
    enum class EOutcome {
        kDone,
        kFailed,      // the program reported a problem: `problem` tells it
        kStopped,     // stopped by the user before it ended
        kNotStarted,  // the program is not installed or could not start
    };
    struct SResult {
        EOutcome outcome = EOutcome::kNotStarted;
        int exitCode = -1;
        std::string problem;  // the first problem of SORRY or worse the program reported
        std::vector<discreport::SRecorder> recorders;
        discreport::SMedium medium;
    };
    struct SHandlers {
        std::function<void(double percent)> progress;
        std::function<void(const SResult&)> ended;
    };

    // How long a stopped program may take to shut down before it is killed.
    static constexpr std::chrono::milliseconds kStopGrace{15000};
    // The reading loop's look at the stop request and the grace time.
    static constexpr int kPollMillis = 100;

    explicit CDiscJob(SToolEnvironment environment, std::chrono::milliseconds stopGrace = kStopGrace);
    ~CDiscJob();
    CDiscJob(const CDiscJob&) = delete;
    CDiscJob& operator=(const CDiscJob&) = delete;

    // Starts a run with the argument list (DiscArguments); false while one
    // runs. A program that cannot start ends at once, on the caller's thread,
    // with kNotStarted.
    bool Start(EKind kind, std::vector<std::string> arguments, SHandlers handlers);
    bool Running() const;
    // Any thread.
    void Stop();

    struct SState;

private:
    SToolEnvironment fEnvironment;
    std::chrono::milliseconds fStopGrace;
    std::shared_ptr<SState> fState;
};
