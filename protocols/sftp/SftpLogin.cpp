// Connect and log in: the ssh child is started with its argument list, its
// questions (the server's host key, the password) are answered through the
// prompt helper, and the protocol's greeting is exchanged once ssh has logged
// in. The dialogue waits on all of the child's channels at once (its error
// output, the prompt socket and the stream), so a key log-in that asks
// nothing goes straight on to the greeting.
#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/OtherClasses.h"
#include "engine/EngineAccess.h"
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

// The reply that carries ssh's own words.
constexpr const char* kReplyPrefix = "500 ";
// The most of ssh's words kept for the alert: its last lines say why.
constexpr std::size_t kSshMessageCapacity = 1500;

// ssh's output as lines, each without its line end and trailing blanks.
std::vector<std::string> SshLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// What ssh wrote, without its frames of "@" and its empty lines, as one line
// (a reply holds one), the end kept when it is long.
std::string SshMessage(const std::string& output) {
    std::string message;
    for (std::string line : SshLines(output)) {
        const std::size_t text = line.find_first_not_of("@ \t");
        if (text == std::string::npos) continue;
        line.erase(0, text);
        while (!line.empty() && (line.back() == '@' || line.back() == ' ')) line.pop_back();
        if (!message.empty()) message += ' ';
        message += line;
    }
    if (message.size() > kSshMessageCapacity) message.erase(0, message.size() - kSshMessageCapacity);
    return message;
}

// ssh's own lines for a server it could not reach, the same facts the FTP
// connect reports: "connect to host H port P: reason" and "Could not resolve
// hostname H: reason".
struct SUnreached {
    ZOvaError error = FtpNoErr;
    std::string host;
    unsigned short port = 0;
    std::string reason;
};

constexpr std::string_view kReasonMark = ": ";

// "connect to host H port P: reason".
bool ReadConnectLine(const std::string& line, unsigned short askedPort, SUnreached* found) {
    constexpr std::string_view kConnect = "connect to host ";
    constexpr std::string_view kPort = " port ";
    const std::size_t at = line.find(kConnect);
    if (at == std::string::npos) return false;
    const std::size_t hostAt = at + kConnect.size();
    const std::size_t portAt = line.find(kPort, hostAt);
    const std::size_t reasonAt = portAt == std::string::npos ? portAt : line.find(kReasonMark, portAt);
    if (reasonAt == std::string::npos) return false;
    found->error = FtpConnErr;
    found->host = line.substr(hostAt, portAt - hostAt);
    const long number = std::strtol(line.c_str() + portAt + kPort.size(), nullptr, 10);
    found->port = number > 0 && number <= USHRT_MAX ? static_cast<unsigned short>(number) : askedPort;
    found->reason = line.substr(reasonAt + kReasonMark.size());
    return true;
}

// "Could not resolve hostname H: reason".
bool ReadResolveLine(const std::string& line, unsigned short askedPort, SUnreached* found) {
    constexpr std::string_view kResolve = "Could not resolve hostname ";
    const std::size_t at = line.find(kResolve);
    if (at == std::string::npos) return false;
    const std::size_t hostAt = at + kResolve.size();
    const std::size_t reasonAt = line.find(kReasonMark, hostAt);
    if (reasonAt == std::string::npos) return false;
    found->error = FtpSrvErr;
    found->host = line.substr(hostAt, reasonAt - hostAt);
    found->port = askedPort;
    found->reason = line.substr(reasonAt + kReasonMark.size());
    return true;
}

SUnreached UnreachedIn(const std::string& output, unsigned short askedPort) {
    SUnreached found;
    for (const std::string& line : SshLines(output))
        if (ReadConnectLine(line, askedPort, &found) || ReadResolveLine(line, askedPort, &found)) break;
    return found;
}

// ssh's lines for a server whose host key is not the one trusted for it before: where the
// trusted key is kept ("file, line N" from "Offending ... key in file:N"; the usual file when ssh
// does not say), or nothing when ssh said no such thing.
std::optional<std::string> ChangedHostKeyIn(const std::string& output) {
    constexpr std::string_view kChanged = "REMOTE HOST IDENTIFICATION HAS CHANGED";
    constexpr std::string_view kOffending = "Offending ";
    constexpr std::string_view kKeyIn = " key in ";
    constexpr const char* kUsualFile = "~/.ssh/known_hosts";
    if (output.find(kChanged) == std::string::npos) return std::nullopt;
    for (const std::string& line : SshLines(output)) {
        const std::size_t in = line.find(kKeyIn);
        if (line.rfind(kOffending, 0) != 0 || in == std::string::npos) continue;
        std::string place = line.substr(in + kKeyIn.size());
        const std::size_t colon = place.rfind(':');
        if (colon != std::string::npos && colon + 1 < place.size() &&
            place.find_first_not_of("0123456789", colon + 1) == std::string::npos)
            place = place.substr(0, colon) + ", line " + place.substr(colon + 1);
        return place;
    }
    return std::string(kUsualFile);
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
    // ssh ended without a log-in: its words until its error output ends, else `otherwise`.
    EAttempt EndedWithoutLogIn(ZOvaError otherwise);
    bool AfterGreeting();

    SCFtpClient& c;
    regex_t fPattern{};
    bool fPatternReady = false;
    int fPasswordPrompts = 0;
};

bool CSftpLogin::Run() {
    fPatternReady = regcomp(&fPattern, kFingerprintPattern, REG_EXTENDED) == 0;
    // Every READ and WRITE names its offset: a transfer restarts anywhere.
    EngineAccess::Server(c).restartProbe = ZIziClient::kProbeSupported;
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
    const unsigned short port = SCFtpClient::PortOf(EngineAccess::Conn(c).address.str(), &host);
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
    // A stored password goes first; without one the user's keys do, so a
    // server that takes both lets a key log in without a question.
    args.Add("%s", EngineAccess::Conn(c).password.IsEmpty()
                       ? "-oPreferredAuthentications publickey,hostbased,keyboard-interactive,password"
                       : "-oPreferredAuthentications password,hostbased,publickey,keyboard-interactive");
    args.Add("-oNumberOfPasswordPrompts 2");
    args.Add("-oForwardX11 no");
    args.Add("-oForwardAgent no");
    args.Add("-oClearAllForwardings yes");
    args.Add("-l%s", EngineAccess::Conn(c).userName.c_str());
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
    c.ClearConnectFailure();
    EngineAccess::Conn(c).disconnectRequest.Set(false);
    c.ConnectionAttempt();
    fPasswordPrompts = 0;
    if (!StartChild()) return EAttempt::kFailed;
    // ssh keeps the greeting until the log-in is done; the server answers it then.
    // An ssh that gave up at once (an unknown host) may be gone before it.
    if (!sftp::SendInit(c.fStream, &c)) return EndedWithoutLogIn(FtpClosedErr);
    return Dialogue();
}

CSftpLogin::EAttempt CSftpLogin::Fail(ZOvaError error) {
    c.fError = error;
    EngineAccess::Conn(c).connected.Set(false);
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
            c.fConn = sftp::ReceiveVersion(c.fStream, c.fStream, sftp::kDefaultTransferLength, c.fRequests, &c);
            if (c.fConn) {
                c.fConn->listingBudget = c.NewListingBudget().Bytes();
                return EAttempt::kLoggedIn;
            }
            return EndedWithoutLogIn(FtpLogErr);
        }
    }
}

CSftpLogin::EAttempt CSftpLogin::EndedWithoutLogIn(ZOvaError otherwise) {
    // What ssh said is the reason (a changed host key, a refused key, an
    // unknown host), for the alert too; its last words may still be on their
    // way when its stream has closed.
    const double start = PreciseTime();
    c.ReadChildErrors();
    while (!c.fChildErrorsEnded && c.fErrorRead >= 0 && !c.UserStopRequest() &&
           PreciseTime() - start < c.fLoginTimings.lastWordsSeconds) {
        pollfd errors{c.fErrorRead, POLLIN, 0};
        if (poll(&errors, 1, c.fLoginTimings.pollMillis) < 0 && errno != EINTR) break;
        c.ReadChildErrors();
    }
    const std::string said = SshMessage(c.fScan);
    std::string asked;
    const SUnreached unreached = UnreachedIn(c.fScan, SCFtpClient::PortOf(EngineAccess::Conn(c).address.str(), &asked));
    const std::optional<std::string> changedKeyIn = ChangedHostKeyIn(c.fScan);
    c.fScan.clear();
    c.fReply.Reset();
    if (!said.empty()) c.fReply = (std::string(kReplyPrefix) + said).c_str();
    if (changedKeyIn) {
        // ssh's warning alone leaves the user with "the log-in failed": the alert says the key
        // differs from the trusted one and where that one is kept.
        c.NoteHostKeyChanged(*changedKeyIn);
        return Fail(FtpConnErr);
    }
    if (unreached.error != FtpNoErr) {
        // Nothing was logged in to: the alert says which server could not be reached and why.
        c.NoteConnectFailure(unreached.error, unreached.host, unreached.port, unreached.reason);
        return Fail(unreached.error);
    }
    return Fail(otherwise);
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
        // The alert says the key was refused, not that the server could not be reached.
        c.NoteHostKeyRefused();
        return Fail(FtpConnErr);
    }
    c.fError = FtpNoErr;
    return EAttempt::kLoggedIn;
}

bool CSftpLogin::AskPassword(const std::string& prompt) {
    const XString account = EngineAccess::Cmd(c).param3;
    EngineAccess::Cmd(c).param3 = prompt.c_str();
    const bool answered = c.GetLoggingParam(EngineAccess::Conn(c).password, FtpUserPassSshErr);
    EngineAccess::Cmd(c).param3 = account;
    return answered;
}

CSftpLogin::EAttempt CSftpLogin::AnswerPassword(int connection, const std::string& prompt) {
    if (++fPasswordPrompts > 1) {
        // A second question: the password was refused. A new one is asked
        // for and ssh starts again with it.
        EngineAccess::Conn(c).password = "";
        if (!AskPassword(prompt)) return Fail(c.fError == FtpNoErr ? FtpUserErr : c.fError);
        return EAttempt::kRestart;
    }
    if (EngineAccess::Conn(c).password.IsEmpty() && !AskPassword(prompt)) return Fail(c.fError == FtpNoErr ? FtpUserErr : c.fError);
    WriteAnswer(connection, EngineAccess::Conn(c).password.str() + "\n");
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
    EngineAccess::Conn(c).connected.Set(true);
    if (!EngineAccess::Conn(c).urlPath.IsEmpty() && !c.Cwd(EngineAccess::Conn(c).urlPath.c_str())) return false;
    c.TurnOffCWDPWDOptimization();
    if (!c.Pwd(nullptr)) return false;
    c.fError = FtpNoErr;
    EngineAccess::Conn(c).connected.Set(true);
    return true;
}

bool SCFtpClient::Connect(int socket) {
    // ssh makes its own connection: a socket handed in (a reconnection's) is of no use here.
    if (socket >= 0) close(socket);
    // Opening the answer pipe fails only without descriptors; the questions then answer Cancel.
    (void)OpenPipe();
    std::string address = fCmd.param1.str();
    if (address.rfind(kUrlScheme, 0) == 0) address.erase(0, std::strlen(kUrlScheme));
    const std::size_t slash = address.find('/');
    if (slash != std::string::npos) address.erase(slash);
    fLink.address = address.c_str();
    fError = FtpNoErr;
    fServer.restartProbe = kProbeSupported;
    fLink.disconnectRequest.Set(false);
    fFolder = ".";
    fLink.connected.Set(false);
    return true;
}

bool SCFtpClient::Login() {
    fLink.userName = fCmd.param1;
    fLink.password = fCmd.param2;
    if (fLink.userName.IsEmpty()) {
        if (!GetLoggingParam(fCmd.param1, FtpUserNameErr)) return false;
        fLink.userName = fCmd.param1;
        fLink.password = fCmd.param2;
    }
    if (fLink.password == "\n") fLink.password = "";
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
    // As Connect does: the questions of later commands need the answer pipe.
    (void)OpenPipe();
    CloseConnection();
    fStream = stream;
    fError = FtpNoErr;
    fLink.disconnectRequest.Set(false);
    // Every wait on the stream watches the stop and disconnect requests.
    const int flags = fcntl(fStream, F_GETFL);
    if (flags >= 0) (void)fcntl(fStream, F_SETFL, flags | O_NONBLOCK);
    fConn = sftp::DoInit(fStream, fStream, sftp::kDefaultTransferLength, fRequests, this);
    if (!fConn) {
        FailWith(FtpLogErr);
        return false;
    }
    fConn->listingBudget = NewListingBudget().Bytes();
    fServer.restartProbe = kProbeSupported;
    fLink.connected.Set(true);
    return Pwd(nullptr);
}
