// Peers for the protocol-layer tests: OpenSSH's sftp-server run directly on a
// socket pair in a folder of its own, and a scripted peer that answers with
// exactly the packets a test gives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocols/sftp/SftpProtocol.h"
#include "support/TestServers.h"

namespace sftptest {

inline constexpr const char* kSftpServerPath = "/usr/lib/openssh/sftp-server";

// Records what the layer reports.
class RecordingSink : public sftp::SftpSink {
public:
    void Transcript(const char* text, ERTFFormat style) override {
        transcript.emplace_back(text);
        styles.push_back(style);
    }
    void LogLine(const std::string& line) override { log.push_back(line); }
    void StreamClosed() override { closed = true; }
    bool Logged(const std::string& part) const {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> transcript;
    std::vector<ERTFFormat> styles;
    std::vector<std::string> log;
    bool closed = false;
};

// sftp-server with its start folder a new temporary folder; stopped and
// reaped by its process id, the folder removed.
class SftpServerProcess {
public:
    SftpServerProcess();
    ~SftpServerProcess();
    bool Started() const { return fPid > 0; }
    int Stream() const { return fStream; }
    // The folder, with links resolved (as the server names it).
    const std::string& Folder() const { return fFolder; }

private:
    int fStream = -1;
    pid_t fPid = 0;
    std::string fFolder;
};

// A reply that sends nothing: the request stays unanswered.
inline const std::string kSilence = std::string("\xfe");

// A thread that reads request packets from its end of a socket pair and
// answers each through `script` (given the packet, it returns the replies,
// each without its length prefix; an empty list ends the peer, kSilence
// answers nothing; a reply starting with "\xff" goes as it is, its length
// prefix included).
class ScriptedPeer {
public:
    using Script = std::function<std::vector<std::string>(const std::string& request)>;
    explicit ScriptedPeer(Script script);
    ~ScriptedPeer();
    int Stream() const { return fClientEnd; }
    std::vector<std::string> Requests();

private:
    void Serve();
    Script fScript;
    int fClientEnd = -1;
    int fPeerEnd = -1;
    std::thread fThread;
    std::mutex fMutex;
    std::vector<std::string> fRequests;
};

// Packet bodies for scripts.
std::string U32(std::uint32_t value);
std::string U64(std::uint64_t value);
std::string Str(const std::string& text);
std::uint32_t IdOf(const std::string& request);
std::string Version(std::uint32_t version);
// VERSION 3 offering the limits extension, and its EXTENDED_REPLY.
std::string VersionWithLimits();
std::string Limits(std::uint32_t id, std::uint64_t packet, std::uint64_t read, std::uint64_t write);
// The offset and length of a READ, the offset and data of a WRITE (handles of one byte).
std::uint64_t OffsetOf(const std::string& request);
std::uint32_t ReadLengthOf(const std::string& request);
std::string WrittenBytes(const std::string& request);
std::string Status(std::uint32_t id, std::uint32_t code);
std::string Handle(std::uint32_t id, const std::string& handle);
std::string Data(std::uint32_t id, const std::string& data);
// NAME with the entries' names (long names and empty attributes).
std::string Names(std::uint32_t id, const std::vector<std::string>& names);
std::string Attrs(std::uint32_t id, std::uint32_t perm, std::uint64_t size);

// Skips (or fails under CI) when sftp-server is not installed.
bool SftpServerInstalled();

}  // namespace sftptest

#define OSTREL_REQUIRE_SFTP_SERVER()                                                       \
    do {                                                                                   \
        if (!::sftptest::SftpServerInstalled()) {                                          \
            if (::testsupport::RunningUnderCi()) FAIL() << "sftp-server is not installed"; \
            GTEST_SKIP() << "sftp-server is not installed (openssh-sftp-server)";          \
        }                                                                                  \
    } while (false)
