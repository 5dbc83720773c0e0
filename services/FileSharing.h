// Sharing files with another computer through a separate file server,
// Debian's pure-ftpd. File sharing is off in this program: the preference
// "CtCAllow" always reads off, the check that would start the server and the
// stop do nothing, and no action, menu item or message reaches the start
// routine below. It is kept so that the sharing settings, the announcement
// and the preferences window have their counterpart.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* kFileServerProgram = "/usr/sbin/pure-ftpd";
// How long the start waits for the server to say something: silence is a
// server that started.
inline constexpr std::chrono::milliseconds kFileServerStartWait{800};

// The server's files. The one account, with the shared folder as its home,
// lives in the user database (pure-pw's); only the command line is fixed here.
struct SCtCServerFiles {
    std::string program = kFileServerProgram;
    std::string userDatabase;  // "puredb" file
    std::string certificate;   // PEM with the key, for TLS
};

// The sharing settings the command line is built from.
struct SCtCSettings {
    bool ssl = false;                    // "CtCSsl": TLS required
    bool chroot = false;                 // "CtCChroot": users kept in their folder
    std::uint16_t firstPassivePort = 0;  // "CtC1Port": 0 for the server's own choice
    std::string announcedIP;             // "CtCIP": the address passive replies give
};

// The argument list, program first, for the server at `port`; the passive
// port option only when `passiveRange` and a first port is set.
std::vector<std::string> CtCServerArguments(const SCtCServerFiles& files, const SCtCSettings& settings,
                                            std::uint16_t port, bool passiveRange);

class CFileSharing {
public:
    using Logger = std::function<void(const std::string& line)>;
    explicit CFileSharing(Logger log, std::chrono::milliseconds startWait = kFileServerStartWait)
        : log_(std::move(log)), startWait_(startWait) {}

    // Starts the server as a child in a process group of its own; what it
    // says within the start wait is logged as its error, and a first attempt
    // with a passive range is tried once more without it. Blocks for up to
    // twice the start wait: never called from the main thread.
    void StartCtCServer(const SCtCServerFiles& files, const SCtCSettings& settings, std::uint16_t port);
    bool CtCStarted() const { return pid_ != -1; }
    pid_t ServerPid() const { return pid_; }

    // Sharing is off: these do nothing.
    void SenseStartCtCServer() {}
    void StopCtCServer(bool) {}
    void RestartCtCServer() {
        if (CtCStarted()) StopCtCServer(false);
        SenseStartCtCServer();
    }
    int CurrentCtCPort() const { return -1; }

private:
    // The server's first words within the start wait; "" for silence.
    std::string Launch(const std::vector<std::string>& arguments);

    Logger log_;
    std::chrono::milliseconds startWait_;
    pid_t pid_ = -1;
};
