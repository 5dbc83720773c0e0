// Connect and log in: the ssh child is started with its argument list, its
// questions (the server's host key, the password) are answered through the
// prompt helper, and the protocol's greeting is exchanged once ssh has logged
// in. The dialogue waits on all of the child's channels at once (its error
// output, the prompt socket and the stream), so a key log-in that asks
// nothing goes straight on to the greeting.
#include <poll.h>
#include <regex.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/OtherClasses.h"
#include "engine/LoginSupport.h"
#include "engine/Questions.h"
#include "protocols/sftp/SCFtpClient.h"
#include "protocols/sftp/SftpArgs.h"
#include "protocols/sftp/SftpSshChild.h"

namespace {

constexpr const char* kSystemSsh = "/usr/bin/ssh";
constexpr const char* kOwnSshName = "ssh";
constexpr const char* kUrlScheme = "sftp://";
constexpr int kSshProtocol = 2;
// A key fingerprint in a host-key question: sixteen hexadecimal pairs, or
// the SHA256 form in base64 that current ssh shows.
constexpr const char* kFingerprintPattern =
    "([[:xdigit:]]{2}:){15}[[:xdigit:]]{2}|SHA256:[A-Za-z0-9+/]{43}";
constexpr const char* kHostKeyYes = "yes";
constexpr const char* kHostKeyNo = "no\n";
// Each refused password restarts ssh; after this many the log-in fails.
constexpr int kMaxRestarts = 3;
// A prompt connection of the helper is read for at most this long.
constexpr int kPromptReadMillis = 5000;

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Reads the helper's question until it half-closes its side.
bool ReadPrompt(int fd, std::string* prompt) {
    prompt->clear();
    char block[SCFtpClient::kPromptCapacity];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, kPromptReadMillis);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return !prompt->empty();
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return true;
        if (prompt->size() + static_cast<std::size_t>(got) > SCFtpClient::kPromptCapacity) return true;
        prompt->append(block, static_cast<std::size_t>(got));
    }
}

void WriteAnswer(int fd, const std::string& answer) {
    // A helper that went away has nobody to answer: ssh then ends on its own.
    (void)sftp::AtomicWrite(fd, answer.data(), answer.size());
}

}  // namespace

// One log-in: the attempts of the dialogue, restarted after a refused password.
class CSftpLogin {
public:
    explicit CSftpLogin(SCFtpClient& client) : c(client) {}
    ~CSftpLogin() {
        if (fPatternReady) regfree(&fPattern);
    }
    bool Run();

private:
    enum class EAttempt { kLoggedIn, kFailed, kRestart };
    EAttempt Attempt();
    bool StartChild();
    EAttempt Dialogue();
    // Handles one question of the helper; kLoggedIn means go on waiting.
    EAttempt Answer(int connection, const std::string& prompt);
    EAttempt AnswerHostKey(int connection, const std::string& prompt, regmatch_t match);
    EAttempt AnswerPassword(int connection, const std::string& prompt);
    bool AskPassword(const std::string& prompt);
    EAttempt Fail(ZOvaError error);
    bool AfterGreeting();

    SCFtpClient& c;
    regex_t fPattern{};
    bool fPatternReady = false;
    int fPasswordPrompts = 0;
};

bool CSftpLogin::Run() {
    fPatternReady = regcomp(&fPattern, kFingerprintPattern, REG_EXTENDED) == 0;
    c.fRestartProbe = c.fPretProbe = ZIziClient::kProbeUnsupported;
    for (int restart = 0;; ++restart) {
        const EAttempt result = Attempt();
        if (result == EAttempt::kLoggedIn) return AfterGreeting();
        c.CloseConnection();
        if (result == EAttempt::kFailed) return false;
        if (restart + 1 >= kMaxRestarts) {
            c.fError = FtpLogErr;
            return false;
        }
    }
}

bool CSftpLogin::StartChild() {
    std::string host;
    const unsigned short port = SCFtpClient::PortOf(c.fAddress.str(), &host);
    // A host that reads as an option would change what ssh does.
    if (host.empty() || host[0] == '-') {
        c.fError = FtpHostNameErr;
        return false;
    }
    sftp::SPromptChannel channel;
    std::string why;
    const bool made = sftp::MakePromptChannel(&channel, &why);
    c.fPromptFolder = channel.folder;
    c.fPromptListen = channel.listen;
    if (!made) {
        c.SendToTranscript((why + "\r").c_str(), kRTFWarning);
        c.fError = FtpSockErr;
        return false;
    }
    sftp::ArgList args;
    args.Add("%s", SCFtpClient::PathForSSH().c_str());
    args.Add("-oPreferredAuthentications password,hostbased,publickey,keyboard-interactive");
    args.Add("-oNumberOfPasswordPrompts 2");
    args.Add("-oForwardX11 no");
    args.Add("-oForwardAgent no");
    args.Add("-oClearAllForwardings yes");
    args.Add("-l%s", c.fUserName.c_str());
    args.Add("-oProtocol %d", kSshProtocol);
    args.Add("-p %d", port);
    args.Add("-s");
    args.Add("%s", host.c_str());
    args.Add("sftp");
    std::vector<std::string> argv;
    for (std::size_t i = 0; i < args.Count(); ++i) argv.push_back(args[i]);
    const std::vector<std::string> environment = {
        "SSH_ASKPASS_REQUIRE=force",
        "DISPLAY=localhost",
        std::string(sftp::kPromptWriteVariable) + "=" + channel.socketPath,
        std::string(sftp::kPromptReadVariable) + "=" + channel.socketPath,
    };
    sftp::SSshChild child;
    if (!sftp::StartSsh(argv, environment, &child, &why)) {
        c.SendToTranscript((why + "\r").c_str(), kRTFWarning);
        c.fError = FtpConnErr;
        return false;
    }
    c.fChildPid = child.pid;
    c.fStream = child.stream;
    c.fErrorRead = child.errorRead;
    return true;
}

CSftpLogin::EAttempt CSftpLogin::Attempt() {
    c.fError = FtpNoErr;
    c.fDisconnectRequest.Set(false);
    c.ConnectionAttempt();
    fPasswordPrompts = 0;
    if (!StartChild()) return EAttempt::kFailed;
    // ssh keeps the greeting until the log-in is done; the server answers it then.
    if (!sftp::SendInit(c.fStream, &c)) return Fail(FtpClosedErr);
    return Dialogue();
}

CSftpLogin::EAttempt CSftpLogin::Fail(ZOvaError error) {
    c.fError = error;
    c.fConnected.Set(false);
    return EAttempt::kFailed;
}

CSftpLogin::EAttempt CSftpLogin::Dialogue() {
    double lastEvent = PreciseTime();
    for (;;) {
        if (c.UserStopRequest()) return Fail(FtpClosedErr);
        pollfd fds[3] = {{c.fStream, POLLIN, 0}, {c.fPromptListen, POLLIN, 0}, {c.fErrorRead, POLLIN, 0}};
        const nfds_t count = c.fChildErrorsEnded ? 2 : 3;
        const int ready = poll(fds, count, c.fLoginTimings.pollMillis);
        if (ready < 0 && errno != EINTR) return Fail(FtpClosedErr);
        if (ready <= 0) {
            if (PreciseTime() - lastEvent > c.fLoginTimings.silenceSeconds) return Fail(FtpClosedErr);
            continue;
        }
        lastEvent = PreciseTime();
        if (count == 3 && fds[2].revents) c.ReadChildErrors();
        if (fds[1].revents & POLLIN) {
            const int connection = accept4(c.fPromptListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                std::string prompt;
                EAttempt result = EAttempt::kLoggedIn;
                if (ReadPrompt(connection, &prompt)) result = Answer(connection, prompt);
                close(connection);
                if (result != EAttempt::kLoggedIn) return result;
            }
        }
        if (fds[0].revents) {
            c.ReadChildErrors();
            c.fConn = sftp::ReceiveVersion(c.fStream, c.fStream, sftp::kDefaultTransferLength,
                                           sftp::kDefaultRequests, &c);
            if (c.fConn) return EAttempt::kLoggedIn;
            // ssh ended without a log-in: what it said stands in the transcript.
            c.ReadChildErrors();
            c.fScan.clear();
            return Fail(FtpLogErr);
        }
    }
}

CSftpLogin::EAttempt CSftpLogin::Answer(int connection, const std::string& prompt) {
    regmatch_t match[1];
    if (fPatternReady && regexec(&fPattern, prompt.c_str(), 1, match, 0) == 0)
        return AnswerHostKey(connection, prompt, match[0]);
    return AnswerPassword(connection, prompt);
}

CSftpLogin::EAttempt CSftpLogin::AnswerHostKey(int connection, const std::string& prompt, regmatch_t match) {
    std::string question = prompt.substr(0, static_cast<std::size_t>(match.rm_eo));
    if (match.rm_so > 0) {
        const unsigned char before = static_cast<unsigned char>(question[match.rm_so - 1]);
        if (before == ' ' || before < ' ') question[match.rm_so - 1] = '\n';
    }
    const plat::UString request = question::TextRequest(question);
    const int answer = question::Ask(c, FtpSftpIntro, question::kMaskOkCancel, &request);
    if (answer == kAnswerYes) {
        WriteAnswer(connection, kHostKeyYes);
    } else if (answer == kAnswerCancel) {
        WriteAnswer(connection, kHostKeyNo);
        return Fail(FtpConnErr);
    }
    c.fError = FtpNoErr;
    return EAttempt::kLoggedIn;
}

bool CSftpLogin::AskPassword(const std::string& prompt) {
    const XString account = c.fParam3;
    c.fParam3 = prompt.c_str();
    const bool answered = c.GetLoggingParam(c.fPassword, FtpUserPassSshErr);
    c.fParam3 = account;
    return answered;
}

CSftpLogin::EAttempt CSftpLogin::AnswerPassword(int connection, const std::string& prompt) {
    if (++fPasswordPrompts > 1) {
        // A second question: the password was refused. A new one is asked
        // for and ssh starts again with it.
        c.fPassword = "";
        if (!AskPassword(prompt)) return Fail(c.fError == FtpNoErr ? FtpUserErr : c.fError);
        return EAttempt::kRestart;
    }
    if (c.fPassword.IsEmpty() && !AskPassword(prompt)) return Fail(c.fError == FtpNoErr ? FtpUserErr : c.fError);
    WriteAnswer(connection, c.fPassword.str() + "\n");
    return EAttempt::kLoggedIn;
}

bool CSftpLogin::AfterGreeting() {
    // The prompt channel has served: nothing asks after the log-in.
    CloseFd(c.fPromptListen);
    std::error_code ignored;
    std::filesystem::remove_all(c.fPromptFolder, ignored);
    c.fPromptFolder.clear();
    c.fScan.clear();
    c.ReadChildErrors();
    c.fScan.clear();
    c.fError = FtpNoErr;
    c.fConnected.Set(true);
    if (!c.fURLPath.IsEmpty() && !c.Cwd(c.fURLPath.c_str())) return false;
    c.TurnOffCWDPWDOptimization();
    if (!c.Pwd(nullptr)) return false;
    c.fError = FtpNoErr;
    c.fConnected.Set(true);
    return true;
}

bool SCFtpClient::Connect(int) {
    // Opening the answer pipe fails only without descriptors; the questions then answer Cancel.
    (void)OpenPipe();
    std::string address = fParam1.str();
    if (address.rfind(kUrlScheme, 0) == 0) address.erase(0, std::strlen(kUrlScheme));
    const std::size_t slash = address.find('/');
    if (slash != std::string::npos) address.erase(slash);
    fAddress = address.c_str();
    fError = FtpNoErr;
    fRestartProbe = kProbeUnsupported;
    fDisconnectRequest.Set(false);
    fFolder = ".";
    fConnected.Set(false);
    return true;
}

bool SCFtpClient::Login() {
    fUserName = fParam1;
    fPassword = fParam2;
    if (fUserName.IsEmpty()) {
        if (!GetLoggingParam(fParam1, FtpUserNameErr)) return false;
        fUserName = fParam1;
        fPassword = fParam2;
    }
    if (fPassword == "\n") fPassword = "";
    CloseConnection();
    CSftpLogin login(*this);
    return login.Run();
}

std::string SCFtpClient::PathForSSH() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        const std::filesystem::path own = std::filesystem::path(self).parent_path() / kOwnSshName;
        if (access(own.c_str(), X_OK) == 0) return own.string();
    }
    return kSystemSsh;
}

unsigned short SCFtpClient::PortOf(const std::string& address, std::string* host) {
    std::string name = address;
    std::string portText;
    if (!name.empty() && name[0] == '[') {
        const std::size_t close = name.find(']');
        if (close != std::string::npos) {
            if (close + 1 < name.size() && name[close + 1] == ':') portText = name.substr(close + 2);
            name = name.substr(1, close - 1);
        }
    } else if (const std::size_t colon = name.rfind(':'); colon != std::string::npos &&
                                                          name.find(':') == colon) {
        portText = name.substr(colon + 1);
        name.erase(colon);
    }
    if (host) *host = name;
    char* end = nullptr;
    const long port = std::strtol(portText.c_str(), &end, 10);
    if (portText.empty() || *end != '\0' || port < 1 || port > kHighestPort) return kDefaultSshPort;
    return static_cast<unsigned short>(port);
}

bool SCFtpClient::AttachStream(int stream) {
    CloseConnection();
    fStream = stream;
    fError = FtpNoErr;
    fDisconnectRequest.Set(false);
    fConn = sftp::DoInit(fStream, fStream, sftp::kDefaultTransferLength, sftp::kDefaultRequests, this);
    if (!fConn) {
        FailWith(FtpLogErr);
        return false;
    }
    fConnected.Set(true);
    return Pwd(nullptr);
}
