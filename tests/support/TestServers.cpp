/*
 * Turns the KEY=VALUE file named by an environment variable into server descriptions, and makes
 * tests take turns at a server. Each lookup reads and parses the file afresh, then picks the keys
 * that share one prefix built from the server's name. An unset variable or unreadable file gives
 * an empty map, which callers see as no server or an empty CA path. ServerTurn uses the same
 * variable and prefix, but only to place its lock file.
 */
#include "support/TestServers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

constexpr std::string_view kCaKey = "OSTREL_TEST_CA";

std::string EnvPrefix(std::string_view name) {
    std::string prefix = "OSTREL_";
    for (char c : name) {
        // The cast matters for bytes above 0x7F: a negative char is undefined behaviour in isalnum
        // and toupper.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            prefix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return prefix + "_";
}

std::string ValueOr(const std::map<std::string, std::string>& values, const std::string& key,
                    std::string fallback = {}) {
    // The fallback covers absent keys only; a key present with nothing after '=' gives an empty
    // string.
    const auto found = values.find(key);
    return found == values.end() ? fallback : found->second;
}

// A port number, or 0 when the text is not one.
int PortFrom(const std::string& text) {
    constexpr int kHighestPort = 65535;
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that does not fit, so the end check rejects "21x".
    // "-1" and "70000" parse as int and fall to the range check below.
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return port > 0 && port <= kHighestPort ? port : 0;
}

std::map<std::string, std::string> ReadServersEnv() {
    const char* path = std::getenv(kServersEnvVariable);
    if (path == nullptr || *path == '\0') return {};
    std::ifstream file(path);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return ParseServersEnv(text.str());
}

}  // namespace

std::map<std::string, std::string> ParseServersEnv(std::string_view text) {
    std::map<std::string, std::string> values;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line without a newline empties `text`, which ends the loop.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos || equals == 0) {
            continue;
        }
        // The split is at the first '=', so "A=b=c" stores "b=c" under "A". Spaces are kept, and a
        // repeated key keeps its last value.
        values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return values;
}

std::optional<TestServer> ServerFromEnv(const std::map<std::string, std::string>& values,
                                        std::string_view name) {
    const std::string prefix = EnvPrefix(name);
    TestServer server;
    server.port = PortFrom(ValueOr(values, prefix + "PORT"));
    // The port alone decides whether the server exists; a malformed or out-of-range one counts as
    // missing. Other absent keys leave empty, false or zero fields.
    if (server.port == 0) return std::nullopt;
    server.name = std::string(name);
    // Passing the current value as the fallback keeps the default host when there is no HOST line.
    server.host = ValueOr(values, prefix + "HOST", server.host);
    server.user = ValueOr(values, prefix + "USER");
    server.password = ValueOr(values, prefix + "PASS");
    server.root = ValueOr(values, prefix + "ROOT");
    server.path = ValueOr(values, prefix + "PATH");
    server.log = ValueOr(values, prefix + "LOG");
    server.tls = ValueOr(values, prefix + "TLS") == "1";
    server.trusted = ValueOr(values, prefix + "TRUSTED") == "1";
    server.certificate = ValueOr(values, prefix + "CERT");
    server.fingerprint = ValueOr(values, prefix + "FINGERPRINT");
    server.passiveLow = PortFrom(ValueOr(values, prefix + "PASV_MIN"));
    server.passiveHigh = PortFrom(ValueOr(values, prefix + "PASV_MAX"));
    return server;
}

std::optional<TestServer> FindTestServer(std::string_view name) {
    return ServerFromEnv(ReadServersEnv(), name);
}

std::string TestCaFile() {
    return ValueOr(ReadServersEnv(), std::string(kCaKey));
}

bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

std::string MissingServerMessage(std::string_view name) {
    return std::string(name) + " test server not started; run ./scripts/test.sh";
}

// Blocks until the lock is free. flock belongs to each separate open of the file, so a second turn
// for the same server inside one process waits too, and nesting two on one thread would never
// return.
ServerTurn::ServerTurn(std::string_view name) {
    const char* env = std::getenv(kServersEnvVariable);
    if (env == nullptr || *env == '\0') return;
    std::string path = env;
    const std::size_t slash = path.rfind('/');
    // "/tmp/x/servers.env" and "perip" give "/tmp/x/OSTREL_PERIP_turn"; a bare file name uses the
    // current folder.
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + EnvPrefix(name) + "turn";
    // O_CLOEXEC keeps programs the test executes from inheriting the descriptor, which would hold
    // the lock after this object closes it.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without the file the tests still run, only not one after the other.
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

ServerTurn::~ServerTurn() {
    if (fd_ >= 0) close(fd_);  // the lock goes with the file
}

}  // namespace testsupport
