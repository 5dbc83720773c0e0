// The password-prompt helper that ssh runs (through SSH_ASKPASS) when it has
// a question: the host-key confirmation or a password. It hands the question
// to the program's SFTP client over the UNIX socket that DESCRYPTOR_WRITE
// names and gives ssh, on standard output, the answer that comes back.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSocketVariable = "DESCRYPTOR_WRITE";
constexpr std::size_t kMaxAnswer = 4096;
constexpr int kFailed = 1;

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv(kSocketVariable);
    if (!path || !*path) return kFailed;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) return kFailed;
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return kFailed;
    const std::string prompt = argc > 1 ? argv[1] : "";
    if (!WriteAll(fd, prompt.data(), prompt.size())) return kFailed;
    // The end of the question: the client reads it to here.
    (void)shutdown(fd, SHUT_WR);
    std::string answer;
    char block[512];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(block, static_cast<std::size_t>(got));
        if (answer.size() > kMaxAnswer) return kFailed;
    }
    close(fd);
    const bool written = WriteAll(STDOUT_FILENO, answer.data(), answer.size());
    // The answer held a password: it does not stay in this process's memory.
    std::fill(answer.begin(), answer.end(), '\0');
    return written ? 0 : kFailed;
}
