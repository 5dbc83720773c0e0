// A minimal FTP peer on 127.0.0.1 for the listing benchmark: it answers
// every log-in, folder change and type with success and sends the bytes of
// one listing file for every LIST, over PASV. A server that lists a million
// entries itself takes seconds to walk its folder; this one shows what the
// client takes for the same bytes.
//
//   bench_listing_peer LISTING-FILE     prints the port on its first line,
//                                        then serves until it is killed; after
//                                        each listing, a line with the time its
//                                        last byte was sent (seconds since 1970)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kBacklog = 8;

int ListenOnLoopback(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, kBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

bool SendAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool Reply(int fd, const std::string& line) { return SendAll(fd, line.data(), line.size()); }

// One command line without its CR LF; false when the connection ended.
bool ReadLine(int fd, std::string& pending, std::string* line) {
    for (;;) {
        const std::size_t end = pending.find("\r\n");
        if (end != std::string::npos) {
            *line = pending.substr(0, end);
            pending.erase(0, end + 2);
            return true;
        }
        char buffer[4096];
        const ssize_t read = recv(fd, buffer, sizeof buffer, 0);
        if (read <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(read));
    }
}

// The bench measures how long the client runs on after the listing's last byte.
void PrintSentTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    std::fflush(stdout);
}

void Serve(int control, const std::string& listing) {
    std::string pending, line;
    int passive = -1;
    Reply(control, "220 listing peer\r\n");
    while (ReadLine(control, pending, &line)) {
        const std::string verb = line.substr(0, line.find(' '));
        if (verb == "USER") Reply(control, "331 password\r\n");
        else if (verb == "PASS") Reply(control, "230 logged in\r\n");
        else if (verb == "SYST") Reply(control, "215 UNIX Type: L8\r\n");
        else if (verb == "PWD") Reply(control, "257 \"/\"\r\n");
        else if (verb == "CWD" || verb == "CDUP") Reply(control, "250 ok\r\n");
        else if (verb == "TYPE" || verb == "NOOP" || verb == "OPTS") Reply(control, "200 ok\r\n");
        else if (verb == "FEAT") Reply(control, "211-Features:\r\n PASV\r\n211 End\r\n");
        else if (verb == "QUIT") {
            Reply(control, "221 bye\r\n");
            break;
        } else if (verb == "PASV") {
            int port = 0;
            if (passive >= 0) close(passive);
            passive = ListenOnLoopback(&port);
            Reply(control, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                               std::to_string(port % 256) + ")\r\n");
        } else if (verb == "LIST" && passive >= 0) {
            Reply(control, "150 listing\r\n");
            const int data = accept(passive, nullptr, nullptr);
            close(passive);
            passive = -1;
            const bool sent = data >= 0 && SendAll(data, listing.data(), listing.size());
            if (data >= 0) close(data);
            if (sent) PrintSentTime();
            Reply(control, sent ? "226 done\r\n" : "426 failed\r\n");
        } else {
            Reply(control, "502 not here\r\n");
        }
    }
    if (passive >= 0) close(passive);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_listing_peer LISTING-FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return 1;
    std::signal(SIGPIPE, SIG_IGN);
    int port = 0;
    const int listener = ListenOnLoopback(&port);
    if (listener < 0) return 1;
    std::printf("%d\n", port);
    std::fflush(stdout);
    for (;;) {
        const int control = accept(listener, nullptr, nullptr);
        if (control < 0) continue;
        Serve(control, listing);
        close(control);
    }
}
