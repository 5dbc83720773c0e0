#include "protocols/sftp/SftpSpawner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sftp {

namespace {

struct SRequest {
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int input = -1;
    int output = -1;
    int error = -1;
    pid_t pid = 0;
    int result = 0;
    bool done = false;
};

// Between fork and exec only calls that are safe after a fork in a process
// with threads: no allocation, no lock.
[[noreturn]] void RunChild(const SRequest& request, pid_t parent, int report) {
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent ended before the line above: nobody would be there to stop this child.
    if (getppid() != parent) _exit(127);
    (void)setsid();
    if (dup2(request.input, STDIN_FILENO) < 0 || dup2(request.output, STDOUT_FILENO) < 0 ||
        dup2(request.error, STDERR_FILENO) < 0) {
        const int err = errno;
        (void)!write(report, &err, sizeof err);
        _exit(127);
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) (void)sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(request.argv[0], request.argv, request.envp);
    const int err = errno;
    (void)!write(report, &err, sizeof err);
    _exit(127);
}

void Start(SRequest& request) {
    // A close-on-exec pipe: nothing arrives when exec worked, its errno when it did not.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        request.result = errno;
        return;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) RunChild(request, parent, report[1]);
    close(report[1]);
    if (pid < 0) {
        request.result = errno;
        close(report[0]);
        return;
    }
    int err = 0;
    ssize_t got;
    do {
        got = read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof err)) {
        // The child ends at once; it is reaped here so that no zombie stays.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        request.result = err;
        return;
    }
    request.pid = pid;
}

// The one thread that starts children; it waits for requests as long as the process lives.
class CSpawner {
public:
    static CSpawner& Instance() {
        // Never destroyed: its thread outlives every static object.
        static CSpawner* const spawner = new CSpawner();
        return *spawner;
    }
    void Run(SRequest& request) {
        std::unique_lock<std::mutex> lock(fMutex);
        fFree.wait(lock, [this] { return fPending == nullptr; });
        fPending = &request;
        fWork.notify_one();
        fDone.wait(lock, [&request] { return request.done; });
        fPending = nullptr;
        fFree.notify_one();
    }

private:
    CSpawner() { std::thread([this] { Serve(); }).detach(); }
    [[noreturn]] void Serve() {
        std::unique_lock<std::mutex> lock(fMutex);
        for (;;) {
            fWork.wait(lock, [this] { return fPending != nullptr && !fPending->done; });
            Start(*fPending);
            fPending->done = true;
            fDone.notify_all();
        }
    }

    std::mutex fMutex;
    std::condition_variable fWork;
    std::condition_variable fDone;
    std::condition_variable fFree;
    SRequest* fPending = nullptr;
};

}  // namespace

int SpawnTiedToProcess(char* const argv[], char* const envp[], int input, int output, int error, pid_t* pid) {
    SRequest request;
    request.argv = argv;
    request.envp = envp;
    request.input = input;
    request.output = output;
    request.error = error;
    CSpawner::Instance().Run(request);
    if (request.result == 0) *pid = request.pid;
    return request.result;
}

}  // namespace sftp
