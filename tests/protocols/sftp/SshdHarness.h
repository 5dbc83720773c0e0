// An SFTP client under test against the sshd of the test command: ssh is
// pointed at a configuration of the test's own (known-hosts file, key)
// through the ssh stand-in beside the test program, the questions are
// recorded and answered per code, and each test gets a folder of its own
// under the sshd user's home.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ChannelReceiver.h"
#include "protocols/sftp/SCFtpClient.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace sftptest {

// The sshd entry of servers.env with its key port and client key.
struct SshdServer {
    testsupport::TestServer server;
    int keyPort = 0;
    std::string clientKey;
    std::string hostKey;      // the public host key file
    std::string fingerprint;  // "SHA256:..."
};
std::optional<SshdServer> FindSshd();

// A private ssh configuration: a known-hosts file (empty, or holding the
// server's key) and the client key (left out with `withKey` false, so that
// only a password logs in). OSTREL_TEST_SSH_CONFIG names it while the object
// lives (each test runs in a process of its own).
class SshConfig {
public:
    SshConfig(const SshdServer& sshd, bool trustHost, bool withKey = true);
    ~SshConfig();
    const std::string& KnownHosts() const { return fKnownHosts; }
    const std::string& Folder() const { return fFolder; }

private:
    std::string fFolder;
    std::string fKnownHosts;
};

struct SAsked {
    int code = 0;
    std::string text;
};

class SftpHarness {
public:
    SftpHarness();
    ~SftpHarness();
    bool Connect(const std::string& address);
    bool Login(const std::string& user, const std::string& password);
    // Connect and Login against the password port (or the key port).
    bool Open(const SshdServer& sshd, bool keyPort, const std::string& password);
    // Runs `work` on a worker thread while the test thread answers.
    // As DoCommand does, the client takes the preferences here, on the test
    // thread, before the work starts.
    void Run(const std::function<void()>& work) {
        client->TakePreferences();
        fChannel.Run(work);
    }
    int Count(int code) const;
    std::string TranscriptText() { return fChannel.TranscriptText(); }

    std::shared_ptr<SCFtpClient> client;
    std::map<int, ftptest::SReply> answers;  // by question code; others: Cancel
    std::vector<SAsked> asked;

private:
    ftptest::SReply Answer(const void* request);
    ftptest::ChannelReceiver fChannel;
};

// Every file and folder below `root`, relative, with its bytes (folders "/").
std::map<std::string, std::string> TreeOf(const std::string& root);

}  // namespace sftptest

#define OSTREL_REQUIRE_SSHD()                                                  \
    OSTREL_REQUIRE_SERVER("sshd");                                             \
    const ::sftptest::SshdServer sshd = *::sftptest::FindSshd()
