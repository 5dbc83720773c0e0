#include "platform/Workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace plat {

namespace {

// How the intermediate child tells that the opener could not be started.
constexpr int kSpawnFailed = 127;

}  // namespace

bool OpenWithDefaultApplication(const std::string& path) {
    if (path.empty()) return false;
    // Prepared before the fork: the child only calls what is safe after a
    // fork in a program with threads.
    std::string program = kDefaultOpener;
    std::string argument = path;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The grandchild runs the opener; the child ends at once so that
        // nobody has to wait for the opener, and it never lingers as a zombie.
        const pid_t opener = fork();
        if (opener < 0) _exit(kSpawnFailed);
        if (opener == 0) {
            execvp(argv[0], argv.data());
            _exit(kSpawnFailed);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace plat
