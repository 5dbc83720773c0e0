// The file-sharing start routine: its command line for the settings, and that
// command line starting a real pure-ftpd (the test servers' unpacked copy)
// that a client logs in to with the account of a user database of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "services/FileSharing.h"

namespace {

// Checks a list of arguments built from settings item by item, then has the same start routine
// launch a real server and talks FTP to it over a loopback socket. ServersEnv tells where the
// server's programs are, FreePort picks a port, and Command sends a line and leaves the answer to
// Reply, which reads on until a reply is complete. The live test must make its folder, password
// file and database, in that order, before the start. It ends by signalling the server's whole
// process group and waiting for the server. The log callback collects lines in a vector, so the
// tests can compare the exact messages.
constexpr int kGenerousWaitMs = 30000;
// Long enough for a server under a loaded machine to reach its first error.
constexpr std::chrono::milliseconds kTestStartWait{2000};

// One row of the table below. The arguments are compared as a vector, so their order counts as
// well as their text.
struct SArgumentsCase {
    const char* what;
    SCtCSettings settings;
    bool passiveRange;
    std::vector<std::string> arguments;
};

// Built by a function: GCC 12 at -O3 takes the string of a nested brace list for one it may
// read uninitialised.
SCtCSettings Settings(bool ssl, bool chroot, std::uint16_t firstPassivePort, const char* announcedIP) {
    SCtCSettings settings;
    settings.ssl = ssl;
    settings.chroot = chroot;
    settings.firstPassivePort = firstPassivePort;
    settings.announcedIP = announcedIP;
    return settings;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; a failing row is then shown by its name.
void PrintTo(const SArgumentsCase& c, std::ostream* os) { *os << c.what; }

class ArgumentsFor : public ::testing::TestWithParam<SArgumentsCase> {};

TEST_P(ArgumentsFor, TheSettings) {
    SCtCServerFiles files;
    files.userDatabase = "/data/pureftpd.pdb";
    files.certificate = "/data/pure-ftpd.pem";
    EXPECT_EQ(CtCServerArguments(files, GetParam().settings, 2121, GetParam().passiveRange), GetParam().arguments);
}

// SSL adds "-Y2" and chroot adds "-A". A first passive port of 0 gives no "-p", while 40000 gives
// "-p40000:40000", first and last port alike, unless the row passes false for passiveRange.
INSTANTIATE_TEST_SUITE_P(
    Sharing, ArgumentsFor,
    ::testing::Values(
        SArgumentsCase{"nothing set", Settings(false, false, 0, ""), true,
                       {"/usr/sbin/pure-ftpd", "-S2121", "-E", "-lpuredb:/data/pureftpd.pdb", "-2/data/pure-ftpd.pem",
                        "-fnone"}},
        SArgumentsCase{"everything set",
                       Settings(true, true, 40000, "192.0.2.9"),
                       true,
                       {"/usr/sbin/pure-ftpd", "-S2121", "-E", "-lpuredb:/data/pureftpd.pdb", "-Y2",
                        "-2/data/pure-ftpd.pem", "-A", "-fnone", "-p40000:40000", "-P192.0.2.9"}},
        SArgumentsCase{"the second attempt leaves the passive range out",
                       Settings(false, false, 40000, ""),
                       false,
                       {"/usr/sbin/pure-ftpd", "-S2121", "-E", "-lpuredb:/data/pureftpd.pdb", "-2/data/pure-ftpd.pem",
                        "-fnone"}}));

// Neither call may start a server or log a line before StartCtCServer has been used; the callback
// itself fails the test. Without a server the port reads -1.
TEST(FileSharing, StaysUnreachable) {
    CFileSharing sharing([](const std::string&) { ADD_FAILURE() << "nothing is logged"; });
    sharing.RestartCtCServer();
    sharing.SenseStartCtCServer();
    EXPECT_FALSE(sharing.CtCStarted());
    EXPECT_EQ(sharing.CurrentCtCPort(), -1);
}

// Splits each line at its first '=', so "A=b=c" gives A the value "b=c". Lines without '=' are
// skipped and a repeated key keeps its last value. An unset variable or an unopenable file gives
// an empty map, which the live test takes as no server being there.
std::map<std::string, std::string> ServersEnv() {
    std::map<std::string, std::string> values;
    const char* file = std::getenv("OSTREL_TEST_SERVERS_ENV");
    if (file == nullptr) return values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// The port field stays 0 in the bind, so the kernel chooses a port, and getsockname reads it back.
// The socket is closed before the return because the server has to bind that port itself.
std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The server's reply to the last line sent: its final line's code.
int Reply(int fd) {
    // Holds bytes across reads, since a line may arrive split over two chunks.
    std::string pending;
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        // The limit applies to each wait for data, not to the reply as a whole. A timeout gives
        // -1, which no FTP code equals.
        if (::poll(&wait, 1, kGenerousWaitMs) != 1) return -1;
        char chunk[512];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return -1;
        pending.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            // A multi-line FTP reply has a hyphen after the code in its opening line, as in
            // "220-Welcome", and a space in its last, as in "220 Ready". Bytes after that last
            // line are dropped, so send one command at a time.
            if (line.size() >= 4 && line[3] == ' ') return std::atoi(line.substr(0, 3).c_str());
        }
    }
}

int Command(int fd, const std::string& line) {
    const std::string sent = line + "\r\n";
    // MSG_NOSIGNAL turns a connection the server has closed into an error result; otherwise
    // SIGPIPE would end the whole test program.
    if (::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size())) return -1;
    return Reply(fd);
}

TEST(FileSharing, TheCommandLineStartsARealServerThatTheAccountLogsInTo) {
    // Not const, because operator[] adds an empty value for a missing key; the empty() checks thus
    // cover both missing and blank entries.
    std::map<std::string, std::string> env = ServersEnv();
    if (env["OSTREL_PUREFTPD_PROGRAM"].empty() || env["OSTREL_PUREFTPD_PW"].empty()) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "pure-ftpd is not among the test servers";
        GTEST_SKIP() << "pure-ftpd is not among the test servers (scripts/test-servers.sh)";
    }
    // The result points to storage that a later user lookup may overwrite, so do no other lookup
    // before the password file is written.
    const passwd* user = ::getpwnam(env["OSTREL_PUREFTPD_USER"].c_str());
    ASSERT_NE(user, nullptr) << "the test servers' system user";
    // Must be a writable array: mkdtemp replaces the X's in place, and the folder's name is read
    // from it afterwards.
    char pattern[] = "/tmp/ostrel-sharing-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path shared = folder / "shared";
    std::filesystem::create_directory(shared);
    // The account below carries this user's ids, so the shared folder is made to belong to them.
    ASSERT_EQ(::chown(shared.c_str(), user->pw_uid, user->pw_gid), 0);
    std::ofstream(shared / "hello.txt") << "hello\n";

    // The one account, with the shared folder as its home.
    const std::string account = "sharer";
    const std::string password = "share-Pass-7";
    // "$6$" selects SHA-512 hashing. The text returned lies in a static buffer of crypt, to be
    // used before the next call.
    const char* hash = ::crypt(password.c_str(), "$6$ostrelsalt$");
    ASSERT_NE(hash, nullptr);
    const std::filesystem::path passwdFile = folder / "pureftpd.passwd";
    std::ofstream(passwdFile) << account << ':' << hash << ':' << user->pw_uid << ':' << user->pw_gid << "::"
                              << shared.string() << "/./::::::::::::\n";
    const std::filesystem::path database = folder / "pureftpd.pdb";
    const std::string mkdb = "'" + env["OSTREL_PUREFTPD_PW"] + "' mkdb '" + database.string() + "' -f '" +
                             passwdFile.string() + "' >/dev/null";
    ASSERT_EQ(std::system(mkdb.c_str()), 0);

    std::vector<std::string> log;
    CFileSharing sharing([&](const std::string& line) { log.push_back(line); }, kTestStartWait);
    SCtCServerFiles files{env["OSTREL_PUREFTPD_PROGRAM"], database.string(), ""};
    SCtCSettings settings;
    settings.chroot = true;
    const std::uint16_t port = FreePort();
    sharing.StartCtCServer(files, settings, port);
    // Comparing the whole log also shows that the first attempt worked, as a failed one would have
    // left an error line before this one.
    ASSERT_EQ(log, std::vector<std::string>{"CtC server has started successfully."});
    ASSERT_TRUE(sharing.CtCStarted());

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The server greets without being asked. Leaving this unread would make the USER command below
    // receive the 220.
    EXPECT_EQ(Reply(fd), 220);
    EXPECT_EQ(Command(fd, "USER " + account), 331);
    EXPECT_EQ(Command(fd, "PASS " + password), 230);
    // The size is given only if the file is found under the account's home, which shows that the
    // database's folder is in use.
    EXPECT_EQ(Command(fd, "SIZE hello.txt"), 213);
    Command(fd, "QUIT");
    ::close(fd);

    ::kill(-sharing.ServerPid(), SIGTERM);
    ::waitpid(sharing.ServerPid(), nullptr, 0);
    // Comes after the wait, so the server has ended before its folder goes.
    std::filesystem::remove_all(folder);
}

TEST(FileSharing, AProgramThatCannotStartIsLoggedAndTriedAgainWithoutThePassiveRange) {
    std::vector<std::string> log;
    CFileSharing sharing([&](const std::string& line) { log.push_back(line); }, kTestStartWait);
    SCtCServerFiles files{"/nonexistent/pure-ftpd", "/nonexistent.pdb", ""};
    SCtCSettings settings;
    // A non-zero port gives the first attempt a passive range that the second can leave out.
    // Exactly two log lines are expected, and only the first announces another try.
    settings.firstPassivePort = 40000;
    sharing.StartCtCServer(files, settings, 2121);
    EXPECT_EQ(log, (std::vector<std::string>{"CtC server error: execv error. Will try with automatic port assignment.",
                                             "CtC server error: execv error."}));
    EXPECT_FALSE(sharing.CtCStarted());
}

}  // namespace
