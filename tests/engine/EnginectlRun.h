// Runs of the enginectl binary for the tests: its exit status and output,
// a private settings folder per run, and the test servers' URLs.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/TlsLayer.h"
#include "support/TestServers.h"

extern char** environ;

namespace enginectltest {

// A run of the binary that takes longer than this has hung.
constexpr std::chrono::seconds kRunLimit{180};
constexpr std::chrono::milliseconds kRunPoll{5};

struct SRun {
    int status = -1;  // exit status; -1 when the run did not end normally
    std::string out;
    std::string err;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder per test for the transcript and the child's settings.
class TempFolder {
public:
    TempFolder() {
        std::string folder = (std::filesystem::temp_directory_path() / "enginectl-test.XXXXXX").string();
        if (mkdtemp(folder.data())) path_ = folder;
    }
    ~TempFolder() {
        std::error_code ignored;  // a leftover temporary folder harms no later test
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The child's environment: ours, with the test CA trusted and the settings
// kept in `configFolder` so no run touches the user's own.
inline std::vector<std::string> ChildEnvironment(const std::string& configFolder) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with(std::string(kTlsExtraCAFileVariable) + "=") || text.starts_with("XDG_CONFIG_HOME="))
            continue;
        env.emplace_back(text);
    }
    const std::string ca = testsupport::TestCaFile();
    if (!ca.empty()) env.push_back(std::string(kTlsExtraCAFileVariable) + "=" + ca);
    env.push_back("XDG_CONFIG_HOME=" + configFolder);
    return env;
}

// Starts enginectl without waiting for it, its standard error to /dev/null;
// -1 when it could not be started. `extraEnvironment`: "NAME=value" entries added.
inline pid_t StartEnginectl(const std::vector<std::string>& args, const std::string& settings,
                            const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<std::string> argStrings{OSTREL_ENGINECTL};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = ChildEnvironment(settings);
    envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

inline int WaitForChild(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "enginectl did not end within " << kRunLimit.count() << " s";
            return -1;
        }
        std::this_thread::sleep_for(kRunPoll);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `extraEnvironment`: "NAME=value" entries added, as for StartEnginectl.
inline SRun RunEnginectl(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {}) {
    SRun run;
    TempFolder folder;
    if (folder.Path().empty()) {
        ADD_FAILURE() << "no temporary folder";
        return run;
    }
    const std::string outPath = folder.File("out");
    const std::string errPath = folder.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argStrings{OSTREL_ENGINECTL};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = ChildEnvironment(folder.Path());
    // An added entry replaces ours of its name: the child would read the first.
    for (const std::string& extra : extraEnvironment) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& entry) { return entry.starts_with(name); });
    }
    envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "enginectl could not be started: " << std::strerror(spawned);
        return run;
    }
    run.status = WaitForChild(pid);
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    return run;
}

inline std::string Describe(const SRun& run) {
    return "exit " + std::to_string(run.status) + "\nstdout:\n" + run.out + "\nstderr:\n" + run.err;
}

// "%xx" for every byte: the URL must decode it back.
inline std::string PercentEscaped(const std::string& text) {
    std::string out;
    char piece[4];
    for (const unsigned char c : text) {
        std::snprintf(piece, sizeof piece, "%%%02X", c);
        out += piece;
    }
    return out;
}

inline std::string ServerURL(const testsupport::TestServer& server, bool tls, const std::string& folder = "",
                      const std::string& password = "") {
    return std::string(tls ? "ftps://" : "ftp://") + server.user + ":" +
           (password.empty() ? server.password : password) + "@" + server.host + ":" +
           std::to_string(server.port) + "/" + folder;
}

}  // namespace enginectltest
