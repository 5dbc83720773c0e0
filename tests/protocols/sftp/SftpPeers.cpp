/*
 * Gives protocol tests something to talk to over a Unix socket pair: a spawned sftp-server working
 * in a temporary folder, or a thread that answers each request through a test's script. The free
 * functions build and take apart packet bodies without their length prefix, so byte 0 is the type
 * and a request's id starts at byte 1. Both peers own the client's end of the pair and close it
 * when destroyed, so whatever uses Stream() has to be finished by then.
 */
#include "SftpPeers.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace sftptest {

bool SftpServerInstalled() { return access(kSftpServerPath, X_OK) == 0; }

// Every early return leaves fPid at 0, which Started() reports as a failure. A folder made before
// that point is still removed by the destructor.
SftpServerProcess::SftpServerProcess() {
    if (!SftpServerInstalled()) return;
    std::string folder = (std::filesystem::temp_directory_path() / "sftp-peer.XXXXXX").string();
    if (!mkdtemp(folder.data())) return;
    char real[PATH_MAX];
    // Links are resolved because a test compares this name with the path the server itself gives
    // for its start folder.
    fFolder = realpath(folder.c_str(), real) ? real : folder;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both ends are close-on-exec, but the copies that dup2 makes are not, so the child keeps the
    // socket as its standard input and output only.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    std::string start = fFolder;
    char* argv[] = {const_cast<char*>(kSftpServerPath), const_cast<char*>("-d"), start.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, kSftpServerPath, &actions, nullptr, argv, environ) == 0) fPid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // While this copy stayed open, the client would see no end of stream when the server exits.
    close(pair[1]);
    fStream = pair[0];
}

SftpServerProcess::~SftpServerProcess() {
    if (fStream >= 0) close(fStream);
    if (fPid > 0) {
        // The kill comes first so that the wait cannot hang on a server still running, and the
        // folder goes last, when nothing writes to it any more.
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
    std::error_code ignored;
    if (!fFolder.empty()) std::filesystem::remove_all(fFolder, ignored);
}

ScriptedPeer::ScriptedPeer(Script script) : fScript(std::move(script)) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    fClientEnd = pair[0];
    fPeerEnd = pair[1];
    fThread = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    // Serve() may be blocked in a read; the shutdown ends that read so that the join returns. The
    // descriptors are closed only after the join, so the thread never works on a number that has
    // been reused.
    if (fClientEnd >= 0) shutdown(fClientEnd, SHUT_RDWR);
    if (fThread.joinable()) fThread.join();
    if (fClientEnd >= 0) close(fClientEnd);
    if (fPeerEnd >= 0) close(fPeerEnd);
}

std::vector<std::string> ScriptedPeer::Requests() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRequests;
}

void ScriptedPeer::Serve() {
    for (;;) {
        unsigned char prefix[4];
        if (sftp::AtomicRead(fPeerEnd, prefix, 4) != 4) return;
        // The prefix is big-endian: the bytes 0, 0, 1, 2 give 258.
        const std::uint32_t length = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                                     (std::uint32_t{prefix[2]} << 8) | prefix[3];
        std::string request(length, '\0');
        if (length && sftp::AtomicRead(fPeerEnd, request.data(), length) != static_cast<ssize_t>(length)) return;
        {
            // The request is recorded before its replies go out, so a test that has read an answer
            // finds the request in Requests(). The lock is released before the script runs.
            std::lock_guard<std::mutex> lock(fMutex);
            fRequests.push_back(request);
        }
        const std::vector<std::string> replies = fScript(request);
        if (replies.empty()) {
            shutdown(fPeerEnd, SHUT_RDWR);
            return;
        }
        for (const std::string& reply : replies) {
            if (reply == kSilence) continue;
            // A five-byte reply goes out behind the prefix 0, 0, 0, 5. With the marker byte, only
            // the marker is dropped and the rest is sent untouched, which lets a script send a
            // false length.
            const std::string packet = reply.size() > 0 && reply[0] == '\xff' ? reply.substr(1) : U32(static_cast<std::uint32_t>(reply.size())) + reply;
            if (sftp::AtomicWrite(fPeerEnd, packet.data(), packet.size()) < 0) return;
        }
    }
}

std::string U32(std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}
std::string U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v >> 32)) + U32(static_cast<std::uint32_t>(v)); }
std::string Str(const std::string& text) { return U32(static_cast<std::uint32_t>(text.size())) + text; }
std::uint32_t IdOf(const std::string& r) {
    // A request too short to hold a type and an id gives 0.
    if (r.size() < 5) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(r.data()) + 1;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::string Version(std::uint32_t version) { return std::string(1, sftp::kFxpVersion) + U32(version); }
std::string VersionWithLimits() { return Version(3) + Str(sftp::kLimitsExtension) + Str("1"); }
std::string Limits(std::uint32_t id, std::uint64_t packet, std::uint64_t read, std::uint64_t write) {
    return std::string(1, static_cast<char>(sftp::kFxpExtendedReply)) + U32(id) + U64(packet) + U64(read) + U64(write) +
           U64(0);
}
namespace {
std::uint64_t BigEndian(const std::string& r, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    // Stops at the end of a short packet, so the value is then made of the bytes that were there.
    for (int i = 0; i < bytes && at + i < r.size(); ++i) value = (value << 8) | static_cast<unsigned char>(r[at + i]);
    return value;
}
}  // namespace
// type, id, handle (length 1 and one byte), offset, then a READ's length or a WRITE's data.
std::uint64_t OffsetOf(const std::string& r) { return BigEndian(r, 10, 8); }
// Byte 18 follows 1 byte of type, 4 of id, 5 of handle and 8 of offset; a longer handle would
// shift it.
std::uint32_t ReadLengthOf(const std::string& r) { return static_cast<std::uint32_t>(BigEndian(r, 18, 4)); }
std::string WrittenBytes(const std::string& r) {
    const std::uint64_t length = BigEndian(r, 18, 4);
    return r.size() >= 22 + length ? r.substr(22, length) : std::string();
}
std::string Status(std::uint32_t id, std::uint32_t code) {
    return std::string(1, static_cast<char>(sftp::kFxpStatus)) + U32(id) + U32(code) + Str("") + Str("");
}
std::string Handle(std::uint32_t id, const std::string& handle) {
    return std::string(1, static_cast<char>(sftp::kFxpHandle)) + U32(id) + Str(handle);
}
std::string Data(std::uint32_t id, const std::string& data) {
    return std::string(1, static_cast<char>(sftp::kFxpData)) + U32(id) + Str(data);
}
std::string Names(std::uint32_t id, const std::vector<std::string>& names) {
    std::string body = std::string(1, static_cast<char>(sftp::kFxpName)) + U32(id) + U32(static_cast<std::uint32_t>(names.size()));
    // Each name is sent twice, as file name and as long name; the 0 flags say that no attributes
    // follow.
    for (const std::string& name : names) body += Str(name) + Str(name) + U32(0);
    return body;
}
std::string Attrs(std::uint32_t id, std::uint32_t perm, std::uint64_t size) {
    return std::string(1, static_cast<char>(sftp::kFxpAttrs)) + U32(id) + U32(sftp::kAttrSize | sftp::kAttrPermissions) +
           U64(size) + U32(perm);
}

}  // namespace sftptest
