/*
 * Spawns a program with posix_spawn and keeps the parent's non-blocking pipe ends and, on request,
 * a pseudo-terminal's master. Start prepares descriptors, file actions and attributes in that
 * order; the childio functions then move the data, and Wait collects the exit code. Wait, HasEnded
 * and the signalling methods share fReaped under fReapMutex, so a process number is not used once
 * it was given back. An object runs one child at most.
 */
#include "tools/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr const char* kNullDevice = "/dev/null";

struct SPipe {
    int read = -1;
    int write = -1;
};

bool MakePipe(SPipe& pipe) {
    int ends[2];
    // Close-on-exec keeps these ends out of children spawned by other threads, where a stray write
    // end would hold back the end of file. The dup2 in the spawn clears the flag on the child's
    // own copy.
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    pipe.read = ends[0];
    pipe.write = ends[1];
    return true;
}

// Leaves -1 behind, so a second close does nothing and cannot hit a number that was reused since.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void MakeNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The child's stream: the pipe's end, or /dev/null.
void ConnectStream(posix_spawn_file_actions_t& actions, int childEnd, int stream, int nullMode) {
    if (childEnd >= 0)
        posix_spawn_file_actions_adddup2(&actions, childEnd, stream);
    else
        posix_spawn_file_actions_addopen(&actions, stream, kNullDevice, nullMode, 0);
}

// A child starts with no blocked signals and with the default handling of
// those the program's own threads ignore or block (SIGPIPE above all, so a
// tool whose reader went away ends as it would in a shell).
void PrepareAttributes(posix_spawnattr_t& attributes) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The new session also makes the child the leader of its own process group, which is what
    // SignalGroup addresses with -fPid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// The master side of a new pseudo-terminal (the program's password prompt is
// answered there), and the slave's path.
int OpenTerminal(std::string* slavePath) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return -1;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return -1;
    }
    *slavePath = name;
    return master;
}

// A descriptor the child opens its terminal on and closes again: the child leads a
// session of its own, so the first terminal it opens stays its controlling one.
constexpr int kTerminalSlot = 3;

// The pointers reach into `texts`, which must outlive them unchanged; the null at the end is the
// end mark posix_spawn looks for.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

// Blocks until the child is gone. When Wait has already reaped it, both calls below return without
// touching the process number.
CChildProcess::~CChildProcess() {
    ClosePipes();
    if (Started()) {
        Kill();
        Wait();
    }
}

bool CChildProcess::Start(const std::vector<std::string>& argv, const SToolEnvironment& environment,
                          const std::string& folder, SPipes pipes) {
    // fPid is not reset after the end, so an object whose child was reaped also refuses to start
    // another.
    if (Started() || argv.empty()) return false;
    const std::optional<std::string> program = environment.Find(argv[0]);
    if (!program) return false;

    SPipe input, output, error;
    if ((pipes.input && !MakePipe(input)) || (pipes.output && !MakePipe(output)) ||
        (pipes.error && !MakePipe(error))) {
        for (SPipe* pipe : {&input, &output, &error}) {
            CloseFd(pipe->read);
            CloseFd(pipe->write);
        }
        return false;
    }

    std::string slavePath;
    int terminal = -1;
    if (pipes.terminal && (terminal = OpenTerminal(&slavePath)) < 0) {
        for (SPipe* pipe : {&input, &output, &error}) {
            CloseFd(pipe->read);
            CloseFd(pipe->write);
        }
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    ConnectStream(actions, input.read, STDIN_FILENO, O_RDONLY);
    ConnectStream(actions, output.write, STDOUT_FILENO, O_WRONLY);
    ConnectStream(actions, error.write, STDERR_FILENO, O_WRONLY);
    if (terminal >= 0) {
        // Queued after the three streams: a pipe end that happens to have number 3 is copied to
        // its stream before this slot replaces it.
        posix_spawn_file_actions_addopen(&actions, kTerminalSlot, slavePath.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_addclose(&actions, kTerminalSlot);
    }
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    PrepareAttributes(attributes);

    // Copied because posix_spawn takes pointers to mutable characters, while `argv` is const.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = environment.ChildVariables();
    std::vector<char*> argPointers = Pointers(arguments);
    std::vector<char*> variablePointers = Pointers(variables);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program->c_str(), &actions, &attributes, argPointers.data(),
                                    variablePointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    // The child's ends belong to the child alone.
    CloseFd(input.read);
    // With a copy of this write end still open here, reading the output would never come to its
    // end.
    CloseFd(output.write);
    CloseFd(error.write);
    if (spawned != 0) {
        CloseFd(input.write);
        CloseFd(output.read);
        CloseFd(error.read);
        CloseFd(terminal);
        return false;
    }
    fPid = pid;
    fTerminal = terminal;
    fInput = input.write;
    fOutput = output.read;
    fError = error.read;
    // The two ends of a pipe carry separate status flags, so the child still sees ordinary
    // blocking streams.
    for (int fd : {fInput, fOutput, fError, fTerminal})
        if (fd >= 0) MakeNonBlocking(fd);
    return true;
}

void CChildProcess::CloseInput() { CloseFd(fInput); }
void CChildProcess::CloseOutput() { CloseFd(fOutput); }
void CChildProcess::CloseError() { CloseFd(fError); }
void CChildProcess::CloseTerminal() { CloseFd(fTerminal); }

bool CChildProcess::TerminalEchoes() const {
    termios modes{};
    // The master shares the slave's modes.
    return fTerminal >= 0 && tcgetattr(fTerminal, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

void CChildProcess::ClosePipes() {
    CloseInput();
    CloseOutput();
    CloseError();
    CloseTerminal();
}

bool CChildProcess::HasEnded() {
    if (!Started()) return true;
    std::lock_guard lock(fReapMutex);
    if (fReaped) return true;
    siginfo_t info{};
    // With WNOHANG a child that still runs gives 0 too; only si_pid, zeroed beforehand, tells the
    // cases apart. WNOWAIT leaves the reaping to Wait.
    return waitid(P_PID, static_cast<id_t>(fPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

int CChildProcess::Wait() {
    if (!Started()) return kNoExitCode;
    {
        std::lock_guard lock(fReapMutex);
        if (fReaped) return fExitCode;
    }
    // Waits for the end without reaping, so Kill can still tell the child by its number.
    siginfo_t info{};
    // Done without the lock: holding it here would make Kill on another thread wait for the very
    // end it should bring about.
    while (waitid(P_PID, static_cast<id_t>(fPid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(fReapMutex);
    int status = 0;
    // Of two threads waiting together, the second finds fReaped set and returns the code the first
    // one stored. A child ended by a signal has no exit status and gives kNoExitCode.
    if (!fReaped && waitpid(fPid, &status, 0) == fPid)
        fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kNoExitCode;
    fReaped = true;
    return fExitCode;
}

void CChildProcess::Kill() { SignalGroup(SIGKILL); }

void CChildProcess::Terminate() { SignalGroup(SIGTERM); }

void CChildProcess::SignalGroup(int signal) {
    // Needed beyond saving a call: with fPid 0, kill would signal this program's own process
    // group.
    if (!Started()) return;
    std::lock_guard lock(fReapMutex);
    // The child leads a session of its own: its group also holds what it started (tar's gzip).
    if (!fReaped) kill(-fPid, signal);
}

namespace childio {

bool WaitFor(int readFd1, int readFd2, int writeFd, int timeoutMillis) {
    pollfd fds[3];
    nfds_t count = 0;
    for (int fd : {readFd1, readFd2})
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    if (writeFd >= 0) fds[count++] = pollfd{writeFd, POLLOUT, 0};
    // Sleeping here keeps a caller that loops with all its streams closed from spinning.
    if (count == 0) {
        usleep(static_cast<useconds_t>(timeoutMillis) * 1000);
        return false;
    }
    int ready;
    do ready = poll(fds, count, timeoutMillis);
    while (ready < 0 && errno == EINTR);
    // poll also counts a hang-up or an error as ready, so after true the next read or write may
    // still give kEnd.
    return ready > 0;
}

// A read of 0 bytes is the end of file, and errors other than "nothing yet" end the stream alike.
// `capacity` must not be 0, which would look like the end.
EIo ReadSome(int fd, char* buffer, std::size_t capacity, std::size_t* length) {
    *length = 0;
    if (fd < 0) return EIo::kEnd;
    ssize_t got;
    do got = read(fd, buffer, capacity);
    while (got < 0 && errno == EINTR);
    if (got > 0) {
        *length = static_cast<std::size_t>(got);
        return EIo::kData;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return EIo::kNothingYet;
    return EIo::kEnd;
}

// Expects BlockPipeSignal to have run on this thread; otherwise SIGPIPE with its default handling
// ends the program before EPIPE can be seen. The count may be less than `length`, and the caller
// sends the rest.
EIo WriteSome(int fd, const char* bytes, std::size_t length, std::size_t* written) {
    *written = 0;
    if (fd < 0) return EIo::kEnd;
    ssize_t put;
    do put = write(fd, bytes, length);
    while (put < 0 && errno == EINTR);
    if (put >= 0) {
        *written = static_cast<std::size_t>(put);
        return EIo::kData;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return EIo::kNothingYet;
    if (errno == EPIPE) {
        // The signal of this write waits, blocked, on this thread: taken so it never fires later.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        const timespec noWait{};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    return EIo::kEnd;
}

void BlockPipeSignal() {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}

}  // namespace childio
