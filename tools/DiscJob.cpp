/*
 * Runs the recorder program as a child process and reads both its output streams on a detached
 * thread until they have ended. Start fills a fresh SState, shared by the owner and the thread,
 * and hands it to Run. There CLineReader cuts the bytes into lines and gathers what they tell in
 * one SResult, and OutcomeOf judges the exit code. While a run is under way, owner and thread meet
 * through the two atomic flags and through the handlers, which the mutex guards.
 */
#include "tools/DiscJob.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "tools/ChildProcess.h"

using discreport::EChannel;
using discreport::ESeverity;

// Held by the job and by its thread, so it lives until the later of the two lets go. A new run
// gets a new one, so a thread that is just finishing keeps its own flags and handlers.
struct CDiscJob::SState {
    std::mutex mutex;
    SHandlers handlers;  // cleared when the owner goes
    CChildProcess child;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
};

namespace {

// The lines of one run, read as they come.
class CLineReader {
public:
    CLineReader(CDiscJob::EKind kind, CDiscJob::SResult& result, std::function<void(double)> progress)
        : fKind(kind), fResult(result), fProgress(std::move(progress)) {}

    // An unfinished line stays in `pending` for the next call: "R:1: ab" and then "c\nR" hand on
    // "R:1: abc" and keep "R".
    void Take(const char* bytes, std::size_t length, std::string& pending) {
        pending.append(bytes, length);
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            Line(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    void Line(const std::string& raw) {
        const discreport::SLine line = discreport::ReadLine(raw);
        if (auto percent = discreport::ProgressPercent(line.text); percent && fProgress) fProgress(*percent);
        // A progress line ("origin : UPDATE : ...") has the shape of a problem too; the kSorry
        // floor keeps it out.
        if (auto problem = discreport::Problem(line.text);
            problem && problem->severity >= ESeverity::kSorry && fResult.problem.empty() &&
            !(fKind == CDiscJob::EKind::kDevices && IsNoDrives(problem->text)))
            fResult.problem = problem->text;
        if (fKind == CDiscJob::EKind::kDevices && line.channel == EChannel::kResult)
            if (auto recorder = discreport::Recorder(line.text)) fResult.recorders.push_back(*recorder);
        if (fKind == CDiscJob::EKind::kMedium) discreport::ReadMediumLine(line.text, fResult.medium);
    }

private:
    // No recorder at all is an answer, not a failure.
    static bool IsNoDrives(const std::string& text) { return text.rfind("No drives found", 0) == 0; }

    CDiscJob::EKind fKind;
    CDiscJob::SResult& fResult;
    std::function<void(double)> fProgress;
};

// The order decides: code 0 is kDone even after a stop request, because the run got to its end.
// Code 32 from a search for recorders is kDone, but kStopped when a stop was asked for, and
// kFailed for a burn.
CDiscJob::EOutcome OutcomeOf(CDiscJob::EKind kind, int exitCode, bool stopped) {
    constexpr int kRefusalCode = 32;  // what "-return_with SORRY 32" gives
    if (exitCode == 0) return CDiscJob::EOutcome::kDone;
    if (stopped) return CDiscJob::EOutcome::kStopped;
    if (kind == CDiscJob::EKind::kDevices && exitCode == kRefusalCode) return CDiscJob::EOutcome::kDone;
    return CDiscJob::EOutcome::kFailed;
}

void Run(std::shared_ptr<CDiscJob::SState> state, CDiscJob::EKind kind, std::chrono::milliseconds grace) {
    CDiscJob::SResult result;
    auto progress = [state](double percent) {
        std::lock_guard lock(state->mutex);
        if (state->handlers.progress) state->handlers.progress(percent);
    };
    CLineReader reader(kind, result, progress);
    CChildProcess& child = state->child;
    std::string outPending, errPending;
    bool outOpen = true, errOpen = true;
    std::chrono::steady_clock::time_point stopAt{};
    bool terminated = false, killed = false;
    char buffer[8192];
    while (outOpen || errOpen) {
        if (state->stopRequested && !terminated) {
            child.Terminate();
            terminated = true;
            stopAt = std::chrono::steady_clock::now();
        }
        // The grace time counts from the Terminate call, and reading goes on meanwhile, so a
        // program that is shutting down does not block on a full pipe.
        if (terminated && !killed && std::chrono::steady_clock::now() - stopAt >= grace) {
            child.Kill();
            killed = true;
        }
        childio::WaitFor(outOpen ? child.OutputFd() : -1, errOpen ? child.ErrorFd() : -1, -1,
                         CDiscJob::kPollMillis);
        // Each stream has its own pending text, or half a line of one would be joined to the
        // other's.
        for (auto [fd, open, pending] : {std::tuple{child.OutputFd(), &outOpen, &outPending},
                                         std::tuple{child.ErrorFd(), &errOpen, &errPending}}) {
            if (!*open) continue;
            std::size_t length = 0;
            childio::EIo io;
            while ((io = childio::ReadSome(fd, buffer, sizeof buffer, &length)) == childio::EIo::kData)
                reader.Take(buffer, length, *pending);
            if (io == childio::EIo::kEnd) *open = false;
        }
    }
    // A last line that came without a line feed is still waiting here.
    for (std::string* pending : {&outPending, &errPending})
        if (!pending->empty()) reader.Line(*pending);
    result.exitCode = child.Wait();
    result.outcome = OutcomeOf(kind, result.exitCode, state->stopRequested);
    // Cleared before `ended` is called, so a job asked from that handler no longer counts as
    // running.
    state->running = false;
    std::lock_guard lock(state->mutex);
    if (state->handlers.ended) state->handlers.ended(result);
    state->handlers = {};
}

}  // namespace

CDiscJob::CDiscJob(SToolEnvironment environment, std::chrono::milliseconds stopGrace)
    : fEnvironment(std::move(environment)), fStopGrace(stopGrace) {}

CDiscJob::~CDiscJob() {
    if (!fState) return;
    {
        // The thread calls handlers with this mutex held, so once it is released here none is
        // running and none will be called.
        std::lock_guard lock(fState->mutex);
        fState->handlers = {};
    }
    Stop();
}

bool CDiscJob::Running() const { return fState && fState->running; }

bool CDiscJob::Start(EKind kind, std::vector<std::string> arguments, SHandlers handlers) {
    if (Running()) return false;
    fState = std::make_shared<SState>();
    if (!fState->child.Start(arguments, fEnvironment, std::string(), {false, true, true})) {
        SResult result;
        result.outcome = EOutcome::kNotStarted;
        if (handlers.ended) handlers.ended(result);
        return true;
    }
    fState->handlers = std::move(handlers);
    // Set before the thread exists, so a second Start right after this one is refused.
    fState->running = true;
    std::thread(Run, fState, kind, fStopGrace).detach();
    return true;
}

void CDiscJob::Stop() {
    if (fState && fState->running) fState->stopRequested = true;
}
