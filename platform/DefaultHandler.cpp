/*
 * Asks an external helper program which desktop entry handles a type and returns the trimmed name.
 * DefaultHandlerOf goes through RunMimeProgram, which starts the helper with its output on a pipe,
 * has ReadAnswer collect that output, then reaps the child. A failed start, a timeout, oversized
 * output or a nonzero exit all end as an empty optional.
 */
#include "platform/DefaultHandler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

extern char** environ;

namespace plat {

namespace {

// A desktop entry name is short; more output than this is no answer.
constexpr std::size_t kAnswerLimit = 4096;

// Reads the child's output until it closes it, the limit passes or too much comes.
bool ReadAnswer(int fd, std::string* answer) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so trickling output or interrupted calls cannot stretch the wait: after 1200 ms
    // of the 5000, the next poll gets 3800.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kMimeQueryLimitMillis);
    char buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        answer->append(buffer, static_cast<std::size_t>(n));
        // Checked after the append, so exactly 4096 bytes still pass and the string never exceeds
        // 4096 + 512.
        if (answer->size() > kAnswerLimit) return false;
    }
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

int RunMimeProgram(const std::vector<std::string>& arguments, std::string* output) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the dup2 copy on its standard output
    // lacks that flag and survives.
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back(kMimeQueryProgram);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer into `words`, which must stay unchanged until the spawn returns.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, kMimeQueryProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While our copy of the write end is open, the read end never reports end of file and
    // ReadAnswer would run to its deadline.
    close(out[1]);
    if (spawned != 0) {  // no such program: no answer, never a failure of the caller
        close(out[0]);
        return -1;
    }
    std::string answer;
    const bool complete = ReadAnswer(out[0], &answer);
    close(out[0]);
    if (!complete) kill(child, SIGKILL);  // our own child, by its id
    int status = 0;
    // Waited for even after a kill, so no zombie remains.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // Partial output is handed over even when -1 follows, so check the result first.
    if (output) *output = answer;
    if (!complete || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::optional<std::string> DefaultHandlerOf(const std::string& mimeType) {
    std::string answer;
    // The type is passed as it stands.
    if (RunMimeProgram({"query", "default", mimeType}, &answer) != 0) return std::nullopt;
    std::string name = Trimmed(answer);
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace plat
