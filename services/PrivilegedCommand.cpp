#include "services/PrivilegedCommand.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string PathForTool(const std::string& tool) {
    const std::string folder = ProgramFolder();
    if (folder.empty() || tool.empty() || tool.find('/') != std::string::npos) return std::string();
    const std::string path = folder + "/" + tool;
    return IsExecutableFile(path) ? path : std::string();
}

int PerformSuperCommand(const std::vector<std::string>& arguments, SuperCommandEnded ended,
                        const std::string& toolPath) {
    const std::string tool = toolPath.empty() ? PathForTool(kAuthToolName) : toolPath;
    if (tool.empty() || !IsExecutableFile(tool)) return -1;
    // A text with a NUL would reach the tool cut short: another path than the one meant.
    for (const std::string& argument : arguments)
        if (argument.find('\0') != std::string::npos) return -1;
    std::vector<std::string> argv;
    if (geteuid() != 0) argv.push_back(kRightsHelper);
    argv.push_back(tool);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& text : argv) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    pid_t child = 0;
    // pkexec is found through the search path; the tool is named by its full path.
    const int started = posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ);
    if (started != 0) return -1;
    // The tool is reaped on a worker; the caller never waits for it.
    std::thread([child, ended = std::move(ended)] {
        int status = 0;
        pid_t reaped = -1;
        do reaped = waitpid(child, &status, 0);
        while (reaped < 0 && errno == EINTR);
        const int code = reaped == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (ended) ended(code);
    }).detach();
    return 0;
}
