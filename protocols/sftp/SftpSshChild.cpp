/*
 * Sets up the prompt socket and launches ssh with its descriptors wired up. MakePromptChannel and
 * StartSsh share no state: the caller has to pass the socket's path on to the child through
 * `environment`. StartSsh copies arguments and environment, leaves fork and exec to
 * SpawnTiedToProcess, and keeps the parent's ends of the stream and the error pipe. Both put a
 * reason in `why` when they return false, and the descriptors they hand out are the caller's to
 * close.
 */
#include "protocols/sftp/SftpSshChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "protocols/sftp/SftpSpawner.h"

extern char** environ;

namespace sftp {

namespace {

constexpr const char* kFolderTemplate = "ostrel-sftp.XXXXXX";
constexpr int kListenBacklog = 4;

// Reads errno, so call it before anything else, such as close, can change it.
std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        // The "=" is part of the comparison: "PATH=/x" in `extra` drops an inherited "PATH=/bin"
        // but leaves "PATHS=1".
        for (const std::string& mine : extra)
            if (mine.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used; execve
// finds the end of the list by the null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool MakePromptChannel(SPromptChannel* channel, std::string* why) {
    std::string folder = (std::filesystem::temp_directory_path() / kFolderTemplate).string();
    // mkdtemp makes the folder with mode 0700.
    if (!mkdtemp(folder.data())) {
        *why = SystemError("mkdtemp");
        return false;
    }
    // Filled in before the steps that can still fail, so that on false the caller knows the folder
    // to remove.
    channel->folder = folder;
    channel->socketPath = folder + "/" + kPromptSocketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The test leaves a byte for the closing zero: with Linux's 108 bytes the longest path has
    // 107.
    if (channel->socketPath.size() >= sizeof address.sun_path) {
        *why = "the prompt socket's path is too long";
        return false;
    }
    std::memcpy(address.sun_path, channel->socketPath.c_str(), channel->socketPath.size() + 1);
    channel->listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel->listen < 0 || bind(channel->listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(channel->listen, kListenBacklog) != 0) {
        *why = SystemError("prompt socket");
        return false;
    }
    return true;
}

bool StartSsh(const std::vector<std::string>& argv, const std::vector<std::string>& environment, SSshChild* child,
              std::string* why) {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *why = SystemError("socketpair");
        return false;
    }
    int errors[2] = {-1, -1};
    if (pipe2(errors, O_CLOEXEC) != 0) {
        *why = SystemError("pipe");
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    pid_t pid = 0;
    const int spawned = SpawnTiedToProcess(argp.data(), envp.data(), pair[1], pair[1], errors[1], &pid);
    // The child has its own copies. Kept open here, these would hide the end of the child's output
    // from the reading ends.
    close(pair[1]);
    close(errors[1]);
    if (spawned != 0) {
        // The error comes back as a value, while SystemError reads errno.
        errno = spawned;
        *why = SystemError("spawn");
        close(pair[0]);
        close(errors[0]);
        return false;
    }
    (void)SetNonBlocking(errors[0]);
    // Every wait on the stream goes through the client, which watches its requests.
    (void)SetNonBlocking(pair[0]);
    child->pid = pid;
    child->stream = pair[0];
    child->errorRead = errors[0];
    return true;
}

}  // namespace sftp
