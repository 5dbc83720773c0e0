// One child program of the archive and compare tools: started from an
// argument list (never through a shell), by the full path the search path
// gives, in a session of its own (so it can never ask on a terminal: unzip
// then reports a missing password instead of waiting for one), with pipes on
// the standard streams the caller asks for and /dev/null on the others.
// A child may also get a pseudo-terminal as its controlling terminal: what
// it reads from /dev/tty (unzip's password) is then written to TerminalFd(),
// so a secret never travels in an argument list or the environment.
//
// The parent's pipe ends are non-blocking and closed on exec. Kill may be
// called from any thread while another waits: the child is reaped under the
// same lock, so a signal never reaches a process that took over its number.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "tools/ToolEnvironment.h"

class CChildProcess {
public:
    struct SPipes {
        bool input = false;
        bool output = false;
        bool error = false;
        bool terminal = false;  // a pseudo-terminal as the controlling terminal
    };
    // Exit code of a child that was killed or never ran.
    static constexpr int kNoExitCode = -1;

    CChildProcess() = default;
    // Closes the pipes; a child that still runs is killed and reaped.
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // `argv[0]` is looked up in the environment's search path; `folder`
    // (when not empty) becomes the child's working folder. False when the
    // program is not found or cannot be started.
    bool Start(const std::vector<std::string>& argv, const SToolEnvironment& environment,
               const std::string& folder, SPipes pipes);
    bool Started() const { return fPid > 0; }

    int InputFd() const { return fInput; }
    int OutputFd() const { return fOutput; }
    int ErrorFd() const { return fError; }
    int TerminalFd() const { return fTerminal; }
    // Whether the terminal echoes what is typed: a program turns echo off
    // (flushing what was typed before) just before it reads a password.
    bool TerminalEchoes() const;
    void CloseInput();
    void CloseOutput();
    void CloseError();
    void CloseTerminal();

    // True once the child has ended (it is not reaped yet).
    bool HasEnded();
    // Waits for the end and reaps the child: its exit code, or kNoExitCode.
    int Wait();
    // Sends SIGKILL to the child and what it started, unless the child was
    // reaped already. Any thread.
    void Kill();
    // The same with SIGTERM, for a program that shuts down on its own when
    // asked (the disc recorder releases its drive first).
    void Terminate();

private:
    void ClosePipes();
    void SignalGroup(int signal);

    pid_t fPid = 0;
    int fInput = -1;
    int fOutput = -1;
    int fError = -1;
    int fTerminal = -1;  // the pseudo-terminal's master side
    std::mutex fReapMutex;
    bool fReaped = false;
    int fExitCode = kNoExitCode;
};

// Reading and writing the non-blocking pipe ends.
namespace childio {

enum class EIo { kData, kNothingYet, kEnd };

// Waits up to `timeoutMillis` until one of the descriptors (-1 entries are
// left out) can be read, or written for `writeFd`. False on a time-out.
bool WaitFor(int readFd1, int readFd2, int writeFd, int timeoutMillis);
// One read into `buffer`; `length` gets the bytes read.
EIo ReadSome(int fd, char* buffer, std::size_t capacity, std::size_t* length);
// One write; `written` gets what went. kEnd when the reader has gone.
EIo WriteSome(int fd, const char* bytes, std::size_t length, std::size_t* written);
// Blocks SIGPIPE on the calling thread, so that a write to a child that
// went away fails instead of ending the program. Threads that feed a
// child's input call it first.
void BlockPipeSignal();

}  // namespace childio
