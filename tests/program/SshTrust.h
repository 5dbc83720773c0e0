// The ssh beside the test program (the stand-in) trusts the test sshd for
// as long as an SshTrust lives; shared by the program tests on SFTP.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TestServers.h"

namespace programtest {

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The ssh beside the test program (the stand-in) reads a configuration of
// the test's own while this lives: the test server's host key known and the
// client key of the test servers, for their key port (`Port()`).
class SshTrust {
public:
    SshTrust() {
        const char* envFile = std::getenv(testsupport::kServersEnvVariable);
        const auto values = testsupport::ParseServersEnv(ReadWhole(envFile ? envFile : ""));
        const auto value = [&values](const char* key) {
            const auto found = values.find(key);
            return found == values.end() ? std::string() : found->second;
        };
        fPort = std::atoi(value("OSTREL_SSHD_KEYPORT").c_str());
        char pattern[] = "/tmp/ostrel-ssh-XXXXXX";
        if (fPort <= 0 || !mkdtemp(pattern)) return;
        fFolder = pattern;
        std::istringstream key(ReadWhole(value("OSTREL_SSHD_HOSTKEY")));
        std::string type, body;
        key >> type >> body;
        std::ofstream(fFolder + "/known_hosts") << "[127.0.0.1]:" << fPort << " " << type << " " << body << "\n";
        std::ofstream(fFolder + "/config") << "Host *\n"
                                           << "    UserKnownHostsFile " << fFolder << "/known_hosts\n"
                                           << "    GlobalKnownHostsFile /dev/null\n"
                                           << "    IdentityFile " << value("OSTREL_SSHD_CLIENTKEY") << "\n"
                                           << "    IdentitiesOnly yes\n";
        setenv(kConfigVariable, (fFolder + "/config").c_str(), 1);
        fOk = !type.empty() && !body.empty();
    }
    ~SshTrust() {
        unsetenv(kConfigVariable);
        std::error_code ignored;
        if (!fFolder.empty()) std::filesystem::remove_all(fFolder, ignored);
    }
    bool ok() const { return fOk; }
    int Port() const { return fPort; }

private:
    static constexpr const char* kConfigVariable = "OSTREL_TEST_SSH_CONFIG";
    std::string fFolder;
    int fPort = 0;
    bool fOk = false;
};

}  // namespace programtest
