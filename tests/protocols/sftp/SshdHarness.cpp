/*
 * Finds the sshd of the test run and drives an SFTP client through its questions. FindSshd reads
 * ports and key files from the servers file, and SshConfig turns them into a temporary ssh
 * configuration named in the environment. It must therefore exist before a client starts ssh and
 * outlive that use. SftpHarness runs the client's work on a worker thread, while Answer records
 * each question and replies from the table the test filled. TreeOf gives tests a comparable
 * picture of a folder.
 */
#include "SshdHarness.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/FtpErrors.h"
#include "engine/FtpTestHarness.h"
#include "support/CommandParams.h"

namespace sftptest {

namespace {

constexpr const char* kConfigVariable = "OSTREL_TEST_SSH_CONFIG";
constexpr double kWorkLimitSeconds = 300;

// A file that cannot be opened reads as an empty string. FindSshd leans on this when the variable
// is unset and it passes an empty path.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<SshdServer> FindSshd() {
    const std::optional<testsupport::TestServer> server = testsupport::FindTestServer("sshd");
    if (!server) return std::nullopt;
    const char* envFile = std::getenv(testsupport::kServersEnvVariable);
    const auto values = testsupport::ParseServersEnv(ReadFile(envFile ? envFile : ""));
    // A missing key gives an empty string, which atoi below turns into key port 0.
    auto value = [&values](const char* key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    SshdServer sshd;
    sshd.server = *server;
    sshd.keyPort = std::atoi(value("OSTREL_SSHD_KEYPORT").c_str());
    sshd.clientKey = value("OSTREL_SSHD_CLIENTKEY");
    sshd.hostKey = value("OSTREL_SSHD_HOSTKEY");
    sshd.fingerprint = value("OSTREL_SSHD_FINGERPRINT");
    return sshd;
}

SshConfig::SshConfig(const SshdServer& sshd, bool trustHost, bool withKey) {
    std::string folder = (std::filesystem::temp_directory_path() / "sftp-ssh.XXXXXX").string();
    // mkdtemp writes the final name over the six X in place. On failure fFolder stays empty, which
    // tells the destructor that there is nothing to remove.
    if (!mkdtemp(folder.data())) return;
    fFolder = folder;
    fKnownHosts = folder + "/known_hosts";
    {
        // The inner block closes this file before the configuration names it. Without trustHost it
        // exists but is empty, so ssh finds the host unknown.
        std::ofstream known(fKnownHosts);
        if (trustHost) {
            const std::string key = ReadFile(sshd.hostKey);
            // A public key file reads "type body comment". The type ends at the first space and
            // the body at the next, so the comment is dropped.
            const std::string type = key.substr(0, key.find(' '));
            const std::string body = key.substr(key.find(' ') + 1);
            for (const int port : {sshd.server.port, sshd.keyPort})
                known << "[127.0.0.1]:" << port << " " << type << " " << body.substr(0, body.find(' ')) << "\n";
        }
    }
    std::ofstream config(folder + "/config");
    // The machine's own known hosts and the user's other keys are shut out, so a login depends on
    // this folder alone. "ask" turns an unknown host into a question.
    config << "Host *\n"
           << "    UserKnownHostsFile " << fKnownHosts << "\n"
           << "    GlobalKnownHostsFile /dev/null\n"
           << "    IdentityFile " << (withKey ? sshd.clientKey : std::string("none")) << "\n"
           << "    IdentitiesOnly yes\n"
           << "    StrictHostKeyChecking ask\n";
    setenv(kConfigVariable, (folder + "/config").c_str(), 1);
    // As the program does at start: ssh asks through the prompt helper.
    setenv("SSH_ASKPASS", OSTREL_PASSFETCH, 1);
}

SshConfig::~SshConfig() {
    unsetenv(kConfigVariable);
    // The error_code form does not throw on a file system error, as a destructor must not.
    std::error_code ignored;
    if (!fFolder.empty()) std::filesystem::remove_all(fFolder, ignored);
}

SftpHarness::SftpHarness()
    : fChannel("sftptest", kWorkLimitSeconds, [this](const void* request) { return Answer(request); }) {
    client = std::make_shared<SCFtpClient>();
    client->SetPortName(fChannel.PortName());
    client->SetSendToTranscript(kTraceAll);
}

SftpHarness::~SftpHarness() {
    // Disconnecting comes first, while the channel that the client reports to is still open.
    if (client) client->Disconnect();
    client.reset();
    fChannel.Close();
}

ftptest::SReply SftpHarness::Answer(const void* request) {
    SAsked question;
    question.code = client->fError;
    if (request && question.code != FtpSetSize && question.code != FtpSetSize2 && question.code != FtpRmvFiles)
        question.text = ftptest::QuestionRequestText(question.code, request);
    asked.push_back(question);
    // Size questions get Yes before the table is looked at, so a test cannot override them, though
    // they are recorded.
    if (question.code == FtpSetSize || question.code == FtpSetSize2) return {kAnswerYes, ""};
    const auto found = answers.find(question.code);
    return found == answers.end() ? ftptest::SReply{kAnswerCancel, ""} : found->second;
}

int SftpHarness::Count(int code) const {
    int n = 0;
    for (const SAsked& question : asked) n += question.code == code;
    return n;
}

bool SftpHarness::Connect(const std::string& address) {
    bool ok = false;
    Run([&] {
        testsupport::LoadTexts(*client, cmdConnect, address, "");
        ok = client->Connect(-1);
    });
    return ok;
}

bool SftpHarness::Login(const std::string& user, const std::string& password) {
    bool ok = false;
    Run([&] {
        testsupport::LoadTexts(*client, cmdLogin, user, password);
        ok = client->Login();
    });
    return ok;
}

bool SftpHarness::Open(const SshdServer& sshd, bool keyPort, const std::string& password) {
    const int port = keyPort ? sshd.keyPort : sshd.server.port;
    // Login is tried only after Connect succeeded.
    return Connect("127.0.0.1:" + std::to_string(port)) && Login(sshd.server.user, password);
}

std::map<std::string, std::string> TreeOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        // The slash keeps an empty folder "a/" apart from an empty file "a", as both map to an
        // empty string.
        if (entry.is_directory()) tree[relative + "/"] = "";
        else tree[relative] = ReadFile(entry.path().string());
    }
    return tree;
}

}  // namespace sftptest
