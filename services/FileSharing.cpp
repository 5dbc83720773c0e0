/*
 * Builds the file server's command line, starts it as a child and takes early output as a failed
 * start. StartCtCServer drives this: Launch forks, listens on a pipe and returns the first line
 * heard, which is logged. Launch also sets pid_, and puts it back to -1 when the server spoke.
 */
#include "services/FileSharing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr std::size_t kFirstWordsBytes = 100;

}  // namespace

std::vector<std::string> CtCServerArguments(const SCtCServerFiles& files, const SCtCSettings& settings,
                                            std::uint16_t port, bool passiveRange) {
    std::vector<std::string> arguments{files.program, "-S" + std::to_string(port), "-E",
                                       "-lpuredb:" + files.userDatabase};
    if (settings.ssl) arguments.push_back("-Y2");
    if (!files.certificate.empty()) arguments.push_back("-2" + files.certificate);
    if (settings.chroot) arguments.push_back("-A");
    arguments.push_back("-fnone");
    if (passiveRange && settings.firstPassivePort > 0) {
        // The range is one port wide: 50000 gives "-p50000:50000".
        const std::string first = std::to_string(settings.firstPassivePort);
        arguments.push_back("-p" + first + ":" + first);
    }
    if (!settings.announcedIP.empty()) arguments.push_back("-P" + settings.announcedIP);
    return arguments;
}

std::string CFileSharing::Launch(const std::vector<std::string>& arguments) {
    int words[2];
    // Both ends close on exec, while the copies on stdout and stderr stay open for the server. A
    // failure here returns its text like the server's own words, so it is logged and retried the
    // same way.
    if (::pipe2(words, O_CLOEXEC) != 0) return "pipe error";
    std::vector<char*> argv;
    // Built before the fork, as the child of a threaded program must not allocate memory. The
    // pointers lead into `arguments`, which has to outlive the execv.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(words[0]);
        ::close(words[1]);
        return "fork error";
    }
    if (pid == 0) {
        ::dup2(words[1], STDOUT_FILENO);
        ::dup2(words[1], STDERR_FILENO);
        ::setpgid(0, 0);
        errno = 0;
        ::execv(argv[0], argv.data());
        // Reached only when execv fails. The text goes through the pipe, so the parent treats it
        // like a server that spoke.
        const char failed[] = "execv error\n";
        [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, failed, sizeof failed - 1);
        ::_exit(1);
    }
    pid_ = pid;
    ::close(words[1]);
    std::string said;
    pollfd wait{words[0], POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(startWait_.count())) == 1) {
        char buffer[kFirstWordsBytes];
        const ssize_t got = ::read(words[0], buffer, sizeof buffer);
        if (got > 0) said.assign(buffer, static_cast<std::size_t>(got));
    }
    ::close(words[0]);
    if (said.empty()) return said;
    // A server that spoke did not start: it is ended and no longer counts.
    ::kill(-pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid_ = -1;
    const std::size_t end = said.find_first_of("\r\n");
    // Only the first line is kept: "bind failed\r\nbye" gives "bind failed".
    return end == std::string::npos ? said : said.substr(0, end);
}

void CFileSharing::StartCtCServer(const SCtCServerFiles& files, const SCtCSettings& settings, std::uint16_t port) {
    bool passiveRange = settings.firstPassivePort > 0;
    // Two passes at most: `again` needs the first pass and a passive range, and the range is
    // dropped before the second.
    for (bool first = true;; first = false) {
        const std::string said = Launch(CtCServerArguments(files, settings, port, passiveRange));
        if (said.empty()) {
            if (log_) log_("CtC server has started successfully.");
            return;
        }
        const bool again = first && passiveRange;
        if (log_)
            log_(again ? "CtC server error: " + said + ". Will try with automatic port assignment."
                       : "CtC server error: " + said + ".");
        if (!again) return;
        passiveRange = false;
    }
}
