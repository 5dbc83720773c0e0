/*
 * Plays the server side of an FTP conversation from a list of steps, run in order on a thread of
 * its own until one fails. The sockets are non-blocking, and the waits poll a wake-up pipe as
 * well, so Finish and the destructor can interrupt a step. Control bytes gather in `pending_`,
 * with a parallel list of urgent flags, and both line reading and urgent reading take them from
 * there. After the script the thread keeps answering commands until the client leaves. Results are
 * shared under a mutex, but the steps are not, so they must all be added before Start.
 */
#include "support/ScriptedFtpPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

using Clock = ScriptedFtpPeer::Clock;

constexpr int kListenBacklog = 4;
constexpr std::size_t kReadChunk = 4096;
// Telnet command codes lie between 0xF0 and 0xFF, outside ASCII, which lets DoReadUrgent tell them
// from the start of a command line.
constexpr unsigned char kFirstTelnetCommand = 0xF0;
// Carries its own CRLF because it goes straight to WriteAll, without passing through ReplyBytes.
constexpr char kUnexpectedReply[] = "500 unexpected\r\n";
constexpr char kLineEnd[] = "\r\n";
constexpr int kPortFields = 6;
constexpr int kMaxByte = 255;
constexpr int kByteBits = 8;

// Reads errno at the moment of the call, so it must come before any cleanup, such as a close, that
// could overwrite it.
std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The line without its terminator (CRLF, or a bare LF).
std::string WithoutLineEnd(std::string line) {
    // The LF goes first because it stands last: "PWD\r\n" becomes "PWD\r" and then "PWD".
    if (EndsWith(line, "\n")) line.pop_back();
    if (EndsWith(line, "\r")) line.pop_back();
    return line;
}

// Each '\n'-separated line of a reply ends with CRLF, whatever the caller wrote.
std::string ReplyBytes(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A caller's own CR is dropped before CRLF is added, so "220 a\r\n" does not end in two
        // CRs, and "220-a\n220 b" becomes two proper lines.
        if (EndsWith(line, "\r")) line.pop_back();
        out += line + kLineEnd;
    }
    // An empty text yields no line at all, so it is sent as one bare CRLF.
    if (out.empty()) out = kLineEnd;
    return out;
}

// Sets the caller's variable to -1, so a second close does nothing; the old number could by then
// belong to another descriptor.
void CloseFd(int& fd) {
    // Closing a socket we own cannot fail in a way a test could act on.
    if (fd >= 0) (void)close(fd);
    fd = -1;
}

// Each reply and data write leaves at once, so a late reply is late only by its
// scripted delay and tests do not wait for delayed acknowledgements.
void SendAtOnce(int fd) {
    int on = 1;
    // Without it every byte still arrives, only later; nothing to report.
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Closes so that the other side sees RST, not FIN.
void ResetFd(int& fd) {
    if (fd < 0) return;
    // A linger time of zero makes the close drop unsent bytes and send RST. Callers that need
    // earlier bytes delivered wait for the send queue first.
    linger hard{1, 0};
    // Without the option the close still ends the connection, only with FIN.
    (void)setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    CloseFd(fd);
}

// Orderly close: FIN after everything written.
void ShutdownFd(int& fd) {
    // A peer that already went away makes shutdown fail; the close follows anyway.
    if (fd >= 0) (void)shutdown(fd, SHUT_WR);
    CloseFd(fd);
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A non-blocking listener on 127.0.0.1 on an ephemeral port; -1 on failure.
int MakeListener(std::uint16_t& port, std::string& error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = ErrnoText("socket");
        return -1;
    }
    // Binding to port 0 lets the system choose a free port; getsockname then reads the chosen one
    // back into `address`.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, kListenBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = ErrnoText("listen on 127.0.0.1");
        CloseFd(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Reads "PORT h1,h2,h3,h4,p1,p2"; false with the reason when it is not one.
constexpr std::string_view kPortVerb = "PORT ";

// Case does not matter, and the space is part of what is compared, so "port 127,0,0,1,4,1" matches
// while "PORTAL" does not.
bool IsPortCommand(const std::string& line) {
    return line.size() >= kPortVerb.size() && strncasecmp(line.c_str(), kPortVerb.data(), kPortVerb.size()) == 0;
}

bool ParsePortCommand(const std::string& line, sockaddr_in& address, std::string& error) {
    if (!IsPortCommand(line)) {
        error = "ConnectPort needs a PORT command before it on this connection";
        return false;
    }
    // Starts as zeros, so the range check below reads defined values even when sscanf stops early.
    std::array<int, kPortFields> field{};
    int used = 0;
    std::string arguments = line.substr(kPortVerb.size());
    // The closing %n stores how many characters were used and is not counted in the result. For
    // "127,0,0,1,195,80x" six fields are found but only 16 of 17 characters are used, so the
    // command is rejected.
    int found = std::sscanf(arguments.c_str(), "%d,%d,%d,%d,%d,%d%n", &field[0], &field[1],
                            &field[2], &field[3], &field[4], &field[5], &used);
    bool inRange = std::all_of(field.begin(), field.end(), [](int v) { return v >= 0 && v <= kMaxByte; });
    if (found != kPortFields || !inRange || static_cast<std::size_t>(used) != arguments.size()) {
        error = "malformed PORT command " + ScriptedFtpPeer::Escaped(line);
        return false;
    }
    // Any other host fails the step, so a wrong PORT cannot make a test connect to another
    // machine.
    if (field[0] != 127 || field[1] != 0 || field[2] != 0 || field[3] != 1) {
        error = "PORT names " + std::to_string(field[0]) + "." + std::to_string(field[1]) + "." +
                std::to_string(field[2]) + "." + std::to_string(field[3]) +
                "; the peer connects only to 127.0.0.1";
        return false;
    }
    // The two port fields are the high and the low byte: 195,80 gives 195 * 256 + 80 = 50000.
    address = Loopback(static_cast<std::uint16_t>((field[4] << kByteBits) | field[5]));
    return true;
}

}  // namespace

// ---- construction and script building ----

ScriptedFtpPeer::ScriptedFtpPeer() : ScriptedFtpPeer(Options{}) {}

// The listener is open before Start, so the port is known at once and an early client waits in the
// backlog until a step accepts it. Nothing is thrown: a failure is recorded as "setup" and shows
// up in the results.
ScriptedFtpPeer::ScriptedFtpPeer(Options options) : options_(options) {
    int wake[2];
    // Non-blocking, so that Stop cannot hang on a full pipe.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        Fail(ErrnoText("pipe"));
        return;
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    std::string error;
    listenFd_ = MakeListener(port_, error);
    if (listenFd_ < 0) Fail(error);
}

ScriptedFtpPeer::~ScriptedFtpPeer() {
    // The thread uses the sockets and the pipe, so it is woken and joined before any of them is
    // closed.
    Stop();
    if (thread_.joinable()) thread_.join();
    CloseSockets();
    CloseFd(listenFd_);
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
}

// Returns the peer so that a script can be written as one chain. Adding may move the stored steps,
// and a running step is held by reference.
ScriptedFtpPeer& ScriptedFtpPeer::Add(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedFtpPeer& ScriptedFtpPeer::Send(std::string text, Millis delay) {
    return Add({StepKind::Send, std::move(text), delay});
}
// Unlike Send, the bytes go out exactly as given, so a script can send half a line or a wrong line
// end.
ScriptedFtpPeer& ScriptedFtpPeer::SendRaw(std::string bytes) {
    return Add({StepKind::SendRaw, std::move(bytes)});
}
// The line is given without its CRLF, which DoExpect adds before it compares.
ScriptedFtpPeer& ScriptedFtpPeer::Expect(std::string line) {
    return Add({StepKind::Expect, std::move(line)});
}
ScriptedFtpPeer& ScriptedFtpPeer::ExpectPrefix(std::string prefix) {
    return Add({StepKind::ExpectPrefix, std::move(prefix)});
}
ScriptedFtpPeer& ScriptedFtpPeer::ExpectAny() { return Add({StepKind::ExpectAny}); }
ScriptedFtpPeer& ScriptedFtpPeer::ExpectClosed() { return Add({StepKind::ExpectClosed}); }
ScriptedFtpPeer& ScriptedFtpPeer::Delay(Millis delay) { return Add({StepKind::Delay, {}, delay}); }
ScriptedFtpPeer& ScriptedFtpPeer::Close() { return Add({StepKind::Close}); }
ScriptedFtpPeer& ScriptedFtpPeer::Drop() { return Add({StepKind::Drop}); }
ScriptedFtpPeer& ScriptedFtpPeer::OpenPasv(PasvText reply) {
    Step step{StepKind::OpenPasv};
    step.pasv = std::move(reply);
    return Add(std::move(step));
}
ScriptedFtpPeer& ScriptedFtpPeer::ConnectPort() { return Add({StepKind::ConnectPort}); }
ScriptedFtpPeer& ScriptedFtpPeer::SendData(std::string bytes) {
    return Add({StepKind::SendData, std::move(bytes)});
}
// Steps share their fields: `count` is the number of bytes before the reset here, the read size
// for ReceiveDataSlowly and the upper limit for ReadUrgent. Likewise `delay` is a pause or an
// interval, depending on the kind.
ScriptedFtpPeer& ScriptedFtpPeer::SendDataAndDrop(std::string bytes, std::size_t dropAfter) {
    return Add({StepKind::SendDataAndDrop, std::move(bytes), Millis{0}, dropAfter});
}
ScriptedFtpPeer& ScriptedFtpPeer::ReceiveData() { return Add({StepKind::ReceiveData}); }
ScriptedFtpPeer& ScriptedFtpPeer::ReceiveDataSlowly(std::size_t chunk, Millis interval) {
    return Add({StepKind::ReceiveDataSlowly, {}, interval, chunk});
}
ScriptedFtpPeer& ScriptedFtpPeer::SendForever(std::string bytes, Millis interval) {
    return Add({StepKind::SendForever, std::move(bytes), interval});
}
ScriptedFtpPeer& ScriptedFtpPeer::ServeEndlessTree(std::string folder) {
    return Add({StepKind::ServeEndlessTree, std::move(folder)});
}
ScriptedFtpPeer& ScriptedFtpPeer::CloseData() { return Add({StepKind::CloseData}); }
ScriptedFtpPeer& ScriptedFtpPeer::ReadUrgent(std::size_t maxBytes) {
    return Add({StepKind::ReadUrgent, {}, Millis{0}, maxBytes});
}

// Fail and Wait call this with the mutex held, so it must not lock it.
std::string ScriptedFtpPeer::DescribeStep(const Step& step) {
    switch (step.kind) {
        case StepKind::Send: return "Send " + Escaped(step.text);
        case StepKind::SendRaw: return "SendRaw " + Escaped(step.text);
        case StepKind::Expect: return "Expect " + Escaped(step.text);
        case StepKind::ExpectPrefix: return "ExpectPrefix " + Escaped(step.text);
        case StepKind::ExpectAny: return "ExpectAny";
        case StepKind::ExpectClosed: return "ExpectClosed";
        case StepKind::Delay: return "Delay " + std::to_string(step.delay.count()) + " ms";
        case StepKind::Close: return "Close";
        case StepKind::Drop: return "Drop";
        case StepKind::OpenPasv: return "OpenPasv";
        case StepKind::ConnectPort: return "ConnectPort";
        case StepKind::SendData: return "SendData of " + std::to_string(step.text.size()) + " bytes";
        case StepKind::SendDataAndDrop: return "SendDataAndDrop after " + std::to_string(step.count) + " bytes";
        case StepKind::ReceiveData: return "ReceiveData";
        case StepKind::CloseData: return "CloseData";
        case StepKind::ReadUrgent: return "ReadUrgent";
        case StepKind::SendForever: return "SendForever " + Escaped(step.text);
        case StepKind::ReceiveDataSlowly: return "ReceiveDataSlowly " + std::to_string(step.count) + " bytes at a time";
        case StepKind::ServeEndlessTree: return "ServeEndlessTree of " + Escaped(step.text);
    }
    return "unknown step";
}

// ---- running and finishing ----

void ScriptedFtpPeer::Start() {
    // A second call must not reach the assignment below, because assigning to a thread that is
    // still joinable ends the program.
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void ScriptedFtpPeer::Run() {
    bool completed = true;
    for (std::size_t i = 0; i < steps_.size() && completed; ++i) {
        {
            // The lock covers just the index. The step runs without it, since steps call Fail and
            // RecordLine, which take the same mutex.
            std::lock_guard lock(mutex_);
            currentStep_ = i;
        }
        completed = RunStep(steps_[i]);
    }
    // Waiters are released here, before the draining, so Wait returns at the end of the script
    // while the thread still listens to the client.
    FinishScript(completed);
    DrainControl();
}

void ScriptedFtpPeer::FinishScript(bool completed) {
    {
        std::lock_guard lock(mutex_);
        scriptDone_ = true;
        // An index equal to the number of steps means the script ran through. After a failure it
        // stays at the failed step, which is how DrainControl tells the two apart.
        if (completed) currentStep_ = steps_.size();
    }
    doneChanged_.notify_all();
}

// After the script (or after a mismatch), every further command is answered
// per the mismatch rule; after a complete script it is also a failure.
void ScriptedFtpPeer::DrainControl() {
    while (controlFd_ >= 0) {
        // There is no deadline here: the loop lasts until the client goes away, a write fails, the
        // connection is closed or Stop is called.
        std::string line;
        // The client may close or reset now; only commands it sends matter here.
        if (ReadLine(line, Clock::time_point::max()) != Fill::Data) break;
        bool completed;
        {
            std::lock_guard lock(mutex_);
            completed = currentStep_ == steps_.size();
        }
        if (completed) Fail("unexpected command " + Escaped(line));
        if (options_.onMismatch == OnMismatch::Close) {
            CloseControl(false);
        } else if (!WriteAll(controlFd_, kUnexpectedReply, "answering an unexpected command")) {
            break;
        }
    }
}

// True means no failure so far. The thread goes on reading commands after the script, so an
// unexpected one can still add a failure later; Finish counts those too.
bool ScriptedFtpPeer::Wait(Millis timeout) {
    std::unique_lock lock(mutex_);
    if (!started_) {
        if (!steps_.empty()) failures_.push_back("the script was never started");
        return failures_.empty();
    }
    // A timeout is recorded but does not stop the thread; a later Wait may still see the script
    // end. Steps are numbered from 1 in the messages.
    if (!doneChanged_.wait_for(lock, timeout, [this] { return scriptDone_; }) && currentStep_ < steps_.size()) {
        failures_.push_back("the script did not end within " + std::to_string(timeout.count()) +
                            " ms; it waits at step " + std::to_string(currentStep_ + 1) + " (" +
                            DescribeStep(steps_[currentStep_]) + ")");
    }
    return failures_.empty();
}

// The script gets its time first; then the thread is stopped and joined, and only after that is
// the result read, so failures from the draining count. A second call finds no thread to join and
// just returns the result.
bool ScriptedFtpPeer::Finish(Millis timeout) {
    if (thread_.joinable()) {
        Wait(timeout);
        Stop();
        thread_.join();
    } else if (!started_) {
        Wait(timeout);
    }
    CloseSockets();
    return Ok();
}

// The byte is never read back, as WaitFor only polls the pipe. The stop is therefore permanent:
// each later wait sees it as well.
void ScriptedFtpPeer::Stop() {
    static constexpr char kWake = 1;
    // A full pipe already holds a wake-up byte; nothing more is needed then.
    if (wakeWrite_ >= 0) (void)write(wakeWrite_, &kWake, 1);
}

// The running thread uses these descriptors without a lock, so Finish and the destructor join it
// before they come here.
void ScriptedFtpPeer::CloseSockets() {
    CloseFd(controlFd_);
    CloseFd(pasvFd_);
    CloseFd(dataFd_);
}

// ---- results ----

void ScriptedFtpPeer::Fail(const std::string& what) {
    // Takes the mutex itself, so a caller must not hold it.
    std::lock_guard lock(mutex_);
    std::string where = "setup";
    if (started_) {
        where = currentStep_ < steps_.size()
                    ? "step " + std::to_string(currentStep_ + 1) + " (" + DescribeStep(steps_[currentStep_]) + ")"
                    : std::string("after the script");
    }
    failures_.push_back(where + ": " + what);
}

void ScriptedFtpPeer::RecordLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    // Kept with its line end, so that a bare LF shows in the report.
    lines_.push_back(line);
}

bool ScriptedFtpPeer::Ok() const {
    std::lock_guard lock(mutex_);
    return failures_.empty();
}

// Returns a copy made under the lock, because the thread may still be adding to the list.
std::vector<std::string> ScriptedFtpPeer::Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

std::string ScriptedFtpPeer::Report() const {
    // Goes through the lists directly: calling Failures() or Lines() here would lock the same
    // mutex a second time.
    std::lock_guard lock(mutex_);
    std::string out = "scripted FTP peer on port " + std::to_string(port_) + ":";
    for (const auto& failure : failures_) out += "\n  failure: " + failure;
    out += "\n  command lines received:";
    for (const auto& line : lines_) out += "\n    " + Escaped(line);
    return out;
}

std::vector<std::string> ScriptedFtpPeer::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> ScriptedFtpPeer::Uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

std::vector<ScriptedFtpPeer::UrgentRead> ScriptedFtpPeer::UrgentReads() const {
    std::lock_guard lock(mutex_);
    return urgentReads_;
}

std::size_t ScriptedFtpPeer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::string ScriptedFtpPeer::PasvReply(std::uint16_t port, std::string_view host, int width) {
    char numbers[32];
    // Splits the port into its high and low byte: 50000 gives ",195,80)", and with a width of 3
    // ",195,080)". The host is put in as the caller wrote it.
    std::snprintf(numbers, sizeof numbers, ",%0*d,%0*d)", width, port >> kByteBits, width, port & kMaxByte);
    return "227 Entering Passive Mode (" + std::string(host) + numbers;
}

std::string ScriptedFtpPeer::Escaped(std::string_view bytes) {
    std::string out = "\"";
    // Taken as unsigned, so that a byte such as 0xFF counts as above 0x7F and prints as \xFF, not
    // as a negative number.
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= ' ' && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

::testing::AssertionResult PeerFinishedCleanly(ScriptedFtpPeer& peer) {
    // Finish ends the peer for good, so this belongs at the end of a test.
    if (peer.Finish()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << peer.Report();
}

// ---- the steps ----

bool ScriptedFtpPeer::RunStep(const Step& step) {
    // The steps named here do not ask for a control connection up front, so a Delay at the start
    // of a script passes without a client. All others go on to RunControlStep.
    switch (step.kind) {
        case StepKind::Delay: return Pause(step.delay);
        case StepKind::OpenPasv: return DoOpenPasv(step);
        case StepKind::ConnectPort: return DoConnectPort();
        case StepKind::SendData: return DoSendData(step, false);
        case StepKind::SendDataAndDrop: return DoSendData(step, true);
        case StepKind::ReceiveData: return DoReceiveData();
        case StepKind::ReceiveDataSlowly: return DoReceiveDataSlowly(step);
        case StepKind::CloseData:
            CloseData(false);
            CloseFd(pasvFd_);  // a passive port nobody connected to goes too
            return true;
        default: return RunControlStep(step);
    }
}

bool ScriptedFtpPeer::RunControlStep(const Step& step) {
    // Accepts a client if none is connected. After a Close or Drop the next control step thus
    // waits for the client to connect again, which lets one script cover several connections.
    if (!EnsureControl()) return false;
    switch (step.kind) {
        case StepKind::Send: return DoSend(step);
        case StepKind::SendRaw: return WriteAll(controlFd_, step.text, "sending raw bytes");
        case StepKind::Expect:
        case StepKind::ExpectPrefix:
        case StepKind::ExpectAny: return DoExpect(step);
        case StepKind::ExpectClosed: return DoExpectClosed();
        case StepKind::Close:
            CloseControl(false);
            return true;
        case StepKind::Drop: {
            // A reset discards bytes still queued, so let earlier replies reach the client first.
            bool sent = WaitSendQueueEmpty(controlFd_);
            // Closes even if the wait failed; the step then reports that failure.
            CloseControl(true);
            return sent;
        }
        case StepKind::ReadUrgent: return DoReadUrgent(step);
        case StepKind::SendForever: return DoSendForever(step);
        case StepKind::ServeEndlessTree: return DoServeEndlessTree(step);
        default: break;
    }
    Fail("step kind not handled");
    return false;
}

bool ScriptedFtpPeer::DoSend(const Step& step) {
    // The delay passes before the first byte. If the peer is stopped meanwhile, Pause returns
    // false and nothing is sent.
    return Pause(step.delay) && WriteAll(controlFd_, ReplyBytes(step.text), "sending the reply");
}

bool ScriptedFtpPeer::DoExpect(const Step& step) {
    std::string line;
    Fill fill = ReadLine(line, StepDeadline());
    if (fill != Fill::Data) {
        FailOnFill(fill, "waiting for a command line");
        return false;
    }
    // ReadLine also accepts a bare LF, so the CRLF is checked here: "NOOP\n" fails Expect and
    // ExpectPrefix, while ExpectAny takes it.
    bool terminated = EndsWith(line, kLineEnd);
    switch (step.kind) {
        case StepKind::Expect:
            if (line != step.text + kLineEnd) return Mismatch(Escaped(step.text + kLineEnd), line);
            break;
        case StepKind::ExpectPrefix:
            if (line.rfind(step.text, 0) != 0 || !terminated) {
                return Mismatch("a line starting with " + Escaped(step.text) + " ending in CRLF", line);
            }
            break;
        default: break;
    }
    return true;
}

// Its result is false in each case, so a step can return it directly and end the script. If the
// connection stays open, DrainControl gives later commands the same 500 reply.
bool ScriptedFtpPeer::Mismatch(const std::string& wanted, const std::string& got) {
    Fail("expected " + wanted + ", got " + Escaped(got));
    if (options_.onMismatch == OnMismatch::Close) {
        CloseControl(false);
    } else {
        // The failure is recorded already; a failed answer adds nothing the test needs.
        (void)WriteAll(controlFd_, kUnexpectedReply, "answering the mismatch");
    }
    return false;
}

bool ScriptedFtpPeer::DoExpectClosed() {
    Clock::time_point deadline = StepDeadline();
    for (;;) {
        // Looked at before the socket, because bytes that came along with an earlier command
        // already sit in the buffer and count as the client still talking.
        if (!pending_.empty()) {
            Fail("expected the client to close, got " + Escaped(pending_));
            return false;
        }
        Fill fill = FillControl(deadline);
        // Only an orderly end passes. A reset comes back as Failed and fails the step.
        if (fill == Fill::Closed) {
            CloseControl(false);
            return true;
        }
        if (fill != Fill::Data) {
            FailOnFill(fill, "waiting for the client to close");
            return false;
        }
    }
}

bool ScriptedFtpPeer::DoReadUrgent(const Step& step) {
    UrgentRead read;
    Clock::time_point deadline = StepDeadline();
    while (read.bytes.size() < step.count) {
        if (pending_.empty()) {
            // One deadline covers the whole step, however many reads it takes.
            if (FillControl(deadline) == Fill::Data) continue;
            break;  // closed, timed out or stopped: keep what arrived
        }
        // The byte stays in the buffer for ReadLine. For FF F4 FF F2 followed by "ABOR", four
        // bytes are taken and the "A" ends the step.
        if (static_cast<unsigned char>(pending_.front()) < kFirstTelnetCommand && !pendingUrgent_.front()) {
            break;  // the next command line starts
        }
        // Flag and byte are taken together, as TakePending drops both from their buffers.
        read.urgent.push_back(pendingUrgent_.front());
        read.bytes += TakePending(1);
    }
    // Reported before the lock below is taken, since Fail locks the same mutex.
    if (read.bytes.empty()) Fail("no urgent data or Telnet bytes arrived");
    std::lock_guard lock(mutex_);
    urgentReads_.push_back(std::move(read));
    return !urgentReads_.back().bytes.empty();
}

bool ScriptedFtpPeer::DoSendForever(const Step& step) {
    for (;;) {
        std::string_view bytes = step.text;
        while (!bytes.empty()) {
            // Without MSG_NOSIGNAL, writing to a client that has left would raise SIGPIPE and end
            // the test program.
            ssize_t n = send(controlFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            // The client leaving is the way this step succeeds, whether it is noticed by a send or
            // by a read.
            if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return true;  // the client gave up
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                Fail(ErrnoText("sending endlessly"));
                return false;
            }
            // A full send queue: the client reads no more, and must close.
            switch (FillControl(StepDeadline())) {
                case Fill::Data: break;
                case Fill::Closed: return true;
                case Fill::Stopped: return false;
                case Fill::TimedOut: Fail("the client neither reads nor closes"); return false;
                // FillControl returns straight after the failed call, so errno still tells a
                // reset, which counts as giving up, from other errors.
                case Fill::Failed: return errno == ECONNRESET;
            }
        }
        // Between two sends, watch for the client closing.
        if (step.delay > Millis{0} || !pending_.empty()) {
            const Clock::time_point next = Clock::now() + step.delay;
            while (Clock::now() < next) {
                const Fill fill = FillControl(next);
                // Running into the deadline is the normal case here: the interval is over and the
                // next send is due.
                if (fill == Fill::TimedOut) break;
                if (fill == Fill::Closed) return true;
                if (fill == Fill::Stopped) return false;
                if (fill == Fill::Failed) return errno == ECONNRESET;
            }
        } else {
            // With no interval to wait out, a poll with a zero timeout looks for a close without
            // slowing the sending.
            pollfd watched{controlFd_, POLLIN, 0};
            if (poll(&watched, 1, 0) > 0) {
                const Fill fill = FillControl(Clock::now());
                if (fill == Fill::Closed) return true;
                if (fill == Fill::Failed) return errno == ECONNRESET;
            }
        }
    }
}

// Each command gets a deadline of its own, so a long session passes as long as the client does not
// fall silent. QUIT and a plain close both end it with success.
bool ScriptedFtpPeer::DoServeEndlessTree(const Step& step) {
    for (;;) {
        std::string line;
        const Fill fill = ReadLine(line, StepDeadline());
        if (fill == Fill::Closed) return true;
        if (fill != Fill::Data) {
            FailOnFill(fill, "serving the endless tree");
            return false;
        }
        bool quit = false;
        if (!ServeTreeCommand(WithoutLineEnd(line), step.text, &quit)) return false;
        if (quit) return true;
    }
}

bool ScriptedFtpPeer::ServeTreeCommand(const std::string& command, const std::string& folder, bool* quit) {
    // A command without a space is the verb as a whole, because substr takes everything when find
    // returns npos. "CWD pub" gives the verb "CWD" and the argument "pub". Verbs are matched in
    // upper case only.
    const std::string verb = command.substr(0, command.find(' '));
    auto reply = [this](const std::string& text) { return WriteAll(controlFd_, ReplyBytes(text), "answering"); };
    if (verb == "QUIT") {
        *quit = true;
        return reply("221 bye");
    }
    const std::string argument = command.size() > verb.size() ? command.substr(verb.size() + 1) : std::string();
    // The root is kept as an empty string, so that adding "/" and a name gives "/a" and not "//a";
    // it is shown as "/" here.
    if (verb == "PWD") return reply("257 \"" + (treePath_.empty() ? std::string("/") : treePath_) + "\" is the current folder");
    if (verb == "CDUP" || (verb == "CWD" && argument == "..")) {
        // Cuts the last name off: "/a/b" becomes "/a", and "/a" becomes the empty root. At the
        // root rfind finds nothing and the path stays empty.
        treePath_ = treePath_.substr(0, treePath_.rfind('/'));
        return reply("250 ok");
    }
    if (verb == "CWD") {
        // Every folder exists: the path grows with every name entered.
        if (!argument.empty() && argument[0] == '/')
            treePath_ = argument == "/" ? std::string() : argument;
        else
            treePath_ += "/" + argument;
        return reply("250 ok");
    }
    // Deleting is reported as done, yet the next listing shows the folder again, so a client that
    // removes a tree recursively finds no end.
    if (verb == "RMD" || verb == "DELE") return reply("250 ok");
    if (verb == "SYST") return reply("215 UNIX Type: L8");
    if (verb == "USER") return reply("331 password please");
    if (verb == "PASS") return reply("230 logged in");
    if (verb == "SIZE" || verb == "MDTM") return reply("550 not a plain file");
    if (verb == "PASV") {
        // A step without a reply function of its own, so DoOpenPasv sends the standard 227 reply.
        Step pasv{StepKind::OpenPasv};
        return DoOpenPasv(pasv);
    }
    if (verb == "LIST" || verb == "NLST") {
        if (!reply("150 here it comes")) return false;
        // After PASV the listener is open and DoSendData accepts from it. With neither a listener
        // nor a data connection, the peer connects to the address of the last PORT.
        if (pasvFd_ < 0 && dataFd_ < 0 && !DoConnectPort()) return false;  // after PORT
        Step data{StepKind::SendData, "drwxr-xr-x   2 u        g            4096 Jan  1  2024 " + folder + "\r\n"};
        if (!DoSendData(data, false)) return false;
        // The close tells the client that the listing is complete, so it comes before the 226.
        CloseData(false);
        return reply("226 done");
    }
    // Covers the other verbs, such as TYPE, NOOP and PORT. The PORT address has already been kept
    // by ReadLine.
    return reply("200 ok");
}

bool ScriptedFtpPeer::DoOpenPasv(const Step& step) {
    if (!EnsureControl()) return false;
    // A new PASV replaces whatever data connection or listener was left from the previous one.
    CloseData(false);
    CloseFd(pasvFd_);
    std::uint16_t port = 0;
    std::string error;
    pasvFd_ = MakeListener(port, error);
    if (pasvFd_ < 0) {
        Fail(error);
        return false;
    }
    // The listener is already open when the reply goes out, so the client can connect at once.
    // Accepting is left to EnsureData, when a later step needs the connection.
    std::string reply = step.pasv ? step.pasv(port) : PasvReply(port);
    return WriteAll(controlFd_, ReplyBytes(reply), "sending the PASV reply");
}

bool ScriptedFtpPeer::DoConnectPort() {
    sockaddr_in address{};
    std::string error;
    if (!ParsePortCommand(lastPortCommand_, address, error)) {
        Fail(error);
        return false;
    }
    CloseData(false);
    CloseFd(pasvFd_);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Fail(ErrnoText("socket"));
        return false;
    }
    // The socket does not block, so EINPROGRESS is the usual answer and the outcome is fetched
    // below.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        Fail(ErrnoText("connecting to the PORT address"));
        CloseFd(fd);
        return false;
    }
    int error_code = 0;
    socklen_t length = sizeof error_code;
    // A failed connect also ends the wait, so being ready proves nothing by itself; SO_ERROR tells
    // whether the connection was made.
    if (!CheckWait(WaitFor(fd, POLLOUT, StepDeadline()), "connecting to the PORT address") ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error_code, &length) != 0 || error_code != 0) {
        // When the wait itself failed, CheckWait has dealt with it and the code is still 0, so
        // nothing is reported twice.
        if (error_code != 0) Fail("connecting to the PORT address: " + std::string(std::strerror(error_code)));
        CloseFd(fd);
        return false;
    }
    SendAtOnce(fd);
    dataFd_ = fd;
    return true;
}

bool ScriptedFtpPeer::DoSendData(const Step& step, bool drop) {
    if (!EnsureData()) return false;
    std::string_view bytes = step.text;
    // Capped at the data there is: a drop after 10 bytes with only 4 given sends the 4 and then
    // resets.
    if (drop) bytes = bytes.substr(0, std::min(step.count, bytes.size()));
    if (!WriteAll(dataFd_, bytes, "sending data")) return false;
    // The connection stays open, so several SendData steps can follow each other until CloseData
    // ends the transfer.
    if (!drop) return true;
    // A reset discards bytes still queued, so let them reach the client first.
    bool sent = WaitSendQueueEmpty(dataFd_);
    CloseData(true);
    return sent;
}

bool ScriptedFtpPeer::DoReceiveData() {
    if (!EnsureData()) return false;
    std::string received;
    char buffer[kReadChunk];
    for (;;) {
        // The deadline starts anew for each read, so a large upload may take long as long as bytes
        // keep coming.
        if (!CheckWait(WaitFor(dataFd_, POLLIN, StepDeadline()), "waiting for uploaded data")) return false;
        ssize_t n = recv(dataFd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            // The client closing the connection marks the end of the upload. A reset is an error
            // here, and nothing is recorded for it.
            break;
        } else if (errno != EAGAIN && errno != EINTR) {
            Fail(ErrnoText("reading uploaded data"));
            return false;
        }
    }
    CloseData(false);
    std::lock_guard lock(mutex_);
    uploads_.push_back(std::move(received));
    return true;
}

bool ScriptedFtpPeer::DoReceiveDataSlowly(const Step& step) {
    if (!EnsureData()) return false;
    // At least one byte, because recv into an empty buffer returns 0, which would look like the
    // client's close.
    std::vector<char> buffer(std::max<std::size_t>(step.count, 1));
    std::size_t total = 0;
    for (;;) {
        if (!CheckWait(WaitFor(dataFd_, POLLIN, StepDeadline()), "waiting for uploaded data")) return false;
        ssize_t n = recv(dataFd_, buffer.data(), buffer.size(), 0);
        // Unlike in DoReceiveData, a reset also ends the step well, so a client may abort a slow
        // upload.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) break;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            Fail(ErrnoText("reading uploaded data"));
            return false;
        }
        if (n > 0) total += static_cast<std::size_t>(n);
        if (!Pause(step.delay)) return false;
    }
    CloseData(false);
    std::lock_guard lock(mutex_);
    // Records the size instead of the content: an upload of 5000 bytes appears as "5000 bytes".
    uploads_.push_back(std::to_string(total) + " bytes");
    return true;
}

// ---- sockets and waits ----

Clock::time_point ScriptedFtpPeer::StepDeadline() const { return Clock::now() + options_.stepTimeout; }

ScriptedFtpPeer::WaitResult ScriptedFtpPeer::WaitFor(int fd, short events, Clock::time_point deadline) const {
    for (;;) {
        // A negative timeout makes poll wait without limit, which is what the largest time point
        // stands for.
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of timing out early. A deadline
            // already past becomes 0, which still checks the socket once.
            auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
        }
        // Poll ignores a descriptor of -1, so callers can pass it to get a sleep that Stop can
        // interrupt.
        pollfd fds[2] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}};
        int n = poll(fds, 2, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return WaitResult::Failed;
        // Checked before the socket, so a stop wins even while the client keeps sending.
        if (fds[1].revents != 0) return WaitResult::Stopped;
        return n == 0 ? WaitResult::TimedOut : WaitResult::Ready;
    }
}

bool ScriptedFtpPeer::CheckWait(WaitResult result, const std::string& what) {
    switch (result) {
        case WaitResult::Ready: return true;
        case WaitResult::TimedOut: Fail("timed out " + what); break;
        case WaitResult::Failed: Fail(ErrnoText(what)); break;
        case WaitResult::Stopped: break;  // Finish() or the destructor stopped the peer and says why
    }
    return false;
}

bool ScriptedFtpPeer::Pause(Millis delay) {
    if (delay <= Millis{0}) return true;
    // There is no socket to become ready, so running out of time is the success; false means
    // stopped or failed.
    return WaitFor(-1, 0, Clock::now() + delay) == WaitResult::TimedOut;
}

int ScriptedFtpPeer::AcceptWithin(int listenFd, const std::string& what) {
    Clock::time_point deadline = StepDeadline();
    for (;;) {
        if (!CheckWait(WaitFor(listenFd, POLLIN, deadline), "waiting for " + what)) return -1;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            SendAtOnce(fd);
            return fd;
        }
        // A client that gave up between poll and accept is no failure; the loop waits for the next
        // one within the same deadline.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
            Fail(ErrnoText("accepting " + what));
            return -1;
        }
    }
}

bool ScriptedFtpPeer::EnsureControl() {
    if (controlFd_ >= 0) return true;
    if (listenFd_ < 0) return false;  // the constructor recorded why
    int fd = AcceptWithin(listenFd_, "the control connection");
    if (fd < 0) return false;
    // Urgent bytes stay in the stream, so none is lost when a second one
    // overtakes the first; the mark still shows which byte was urgent.
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on) != 0) {
        Fail(ErrnoText("SO_OOBINLINE"));
        CloseFd(fd);
        return false;
    }
    controlFd_ = fd;
    // Half a line or a PORT address from the previous client must not be taken for this one's.
    lastPortCommand_.clear();
    pending_.clear();
    pendingUrgent_.clear();
    std::lock_guard lock(mutex_);
    ++connections_;
    return true;
}

bool ScriptedFtpPeer::EnsureData() {
    // An open connection is used again, so a transfer may span several steps.
    if (dataFd_ >= 0) return true;
    if (pasvFd_ < 0) {
        Fail("no data connection: no PASV or PORT opened one");
        return false;
    }
    dataFd_ = AcceptWithin(pasvFd_, "the passive data connection");
    CloseFd(pasvFd_);  // one connection per PASV, as servers do
    return dataFd_ >= 0;
}

bool ScriptedFtpPeer::WriteAll(int fd, std::string_view bytes, const std::string& what) {
    // One deadline for all the bytes: a client that reads too slowly fails the step even if some
    // are still moving.
    Clock::time_point deadline = StepDeadline();
    while (!bytes.empty()) {
        ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!CheckWait(WaitFor(fd, POLLOUT, deadline), what)) return false;
        } else {
            Fail(ErrnoText(what));
            return false;
        }
    }
    return true;
}

bool ScriptedFtpPeer::WaitSendQueueEmpty(int fd) {
    Clock::time_point deadline = StepDeadline();
    for (;;) {
        int queued = 0;
        // Counts the bytes the other side has not acknowledged yet. Zero means they reached the
        // client's system, not that the client has read them.
        if (ioctl(fd, SIOCOUTQ, &queued) != 0) {
            Fail(ErrnoText("SIOCOUTQ"));
            return false;
        }
        if (queued == 0) return true;
        if (Clock::now() >= deadline) {
            Fail("timed out: the client does not read the data");
            return false;
        }
        // The queue is checked at intervals, with a sleep that Stop can cut short.
        if (WaitFor(-1, 0, Clock::now() + kSendQueuePoll) == WaitResult::Stopped) return false;
    }
}

ScriptedFtpPeer::Fill ScriptedFtpPeer::FillControl(Clock::time_point deadline) {
    switch (WaitFor(controlFd_, POLLIN | POLLPRI, deadline)) {
        case WaitResult::Ready: break;
        case WaitResult::TimedOut: return Fill::TimedOut;
        case WaitResult::Stopped: return Fill::Stopped;
        case WaitResult::Failed: return Fill::Failed;
    }
    // Reads stop short of the urgent mark, so a byte at the mark is the first of a read.
    bool atMark = sockatmark(controlFd_) == 1;
    char buffer[kReadChunk];
    ssize_t n = recv(controlFd_, buffer, sizeof buffer, 0);
    if (n == 0) return Fill::Closed;
    // When nothing was there after all, Data is returned with the buffer unchanged, so callers
    // must look at `pending_` again and not assume new bytes.
    if (n < 0) return errno == EAGAIN || errno == EINTR ? Fill::Data : Fill::Failed;
    std::size_t first = pending_.size();
    pending_.append(buffer, static_cast<std::size_t>(n));
    pendingUrgent_.resize(pending_.size(), false);
    // The new bytes are marked as not urgent, then the first gets its real flag: with 3 bytes
    // waiting and 4 read, the flag at index 3 is set from `atMark`.
    pendingUrgent_[first] = atMark;
    return Fill::Data;
}

ScriptedFtpPeer::Fill ScriptedFtpPeer::ReadLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
        // The buffer is searched before the socket is read, since a client may send two commands
        // at once and the second would otherwise wait for more bytes.
        std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = TakePending(end + 1);
            std::string command = WithoutLineEnd(line);
            // Remembered here because the line is gone from the buffer by the time ConnectPort
            // needs the address.
            if (IsPortCommand(command)) lastPortCommand_ = command;
            RecordLine(line);
            return Fill::Data;
        }
        Fill fill = FillControl(deadline);
        // An unfinished line stays in the buffer, where FailOnFill quotes it.
        if (fill != Fill::Data) return fill;
    }
}

std::string ScriptedFtpPeer::TakePending(std::size_t count) {
    std::string taken = pending_.substr(0, count);
    pending_.erase(0, count);
    // Text and flags must lose the same number of entries, or the urgent marks would slide onto
    // other bytes. The count must not exceed what is waiting.
    pendingUrgent_.erase(pendingUrgent_.begin(), pendingUrgent_.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

void ScriptedFtpPeer::FailOnFill(Fill fill, const std::string& what) {
    std::string partial = pending_.empty() ? "" : " (partial line " + Escaped(pending_) + ")";
    switch (fill) {
        case Fill::Data: return;
        case Fill::Stopped: return;  // Finish() or the destructor says why
        case Fill::Closed: Fail("the client closed the connection while " + what + partial); break;
        case Fill::TimedOut: Fail("timed out " + what + partial); break;
        case Fill::Failed: Fail(ErrnoText(what) + partial); break;
    }
}

void ScriptedFtpPeer::CloseControl(bool reset) {
    if (reset) {
        ResetFd(controlFd_);
    } else {
        ShutdownFd(controlFd_);
    }
    // Unread bytes go with the connection, so the next client starts with an empty buffer.
    pending_.clear();
    pendingUrgent_.clear();
}

// Leaves the passive listener alone; callers that are done with it close `pasvFd_` themselves.
void ScriptedFtpPeer::CloseData(bool reset) {
    if (reset) {
        ResetFd(dataFd_);
    } else {
        ShutdownFd(dataFd_);
    }
}
