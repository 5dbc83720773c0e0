// A loopback FTP server for tests that plays a fixed script: it checks each
// command line the client sends, answers with canned replies (multi-line, late
// or malformed ones included) and moves bytes over passive or active data
// connections. It runs on its own thread and every wait is bounded, so a
// misbehaving client fails the test instead of hanging it.
//
// Typical use:
//   ScriptedFtpPeer peer;
//   peer.Send("220 ready").Expect("USER x").Send("331 password").Start();
//   ... connect the client to 127.0.0.1:peer.Port() ...
//   EXPECT_PEER_OK(peer);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ScriptedFtpPeer {
public:
    using Millis = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;

    // A blocking step (accepting, reading a command, writing, connecting) gives up after this.
    static constexpr Millis kStepTimeout{5000};
    // Finish() and Wait() wait this long for the script to end.
    static constexpr Millis kFinishTimeout{5000};
    // How often a dropping data connection checks that its bytes have left.
    static constexpr Millis kSendQueuePoll{1};
    // Telnet IAC IP IAC DM: the bytes an abort puts before its command.
    static constexpr std::size_t kAbortPrefixLength = 4;

    // What the peer does when a command differs from the script (the script stops either way).
    enum class OnMismatch {
        Reply500,  // answer "500 unexpected" to this and every later command
        Close,     // close the control connection
    };

    struct Options {
        OnMismatch onMismatch = OnMismatch::Reply500;
        Millis stepTimeout = kStepTimeout;
    };

    // Builds the PASV reply text for the port the peer listens on.
    using PasvText = std::function<std::string(std::uint16_t port)>;

    // The bytes one ReadUrgent step consumed, each flagged when it arrived as urgent data.
    struct UrgentRead {
        std::string bytes;
        std::vector<bool> urgent;
    };

    ScriptedFtpPeer();
    explicit ScriptedFtpPeer(Options options);
    ~ScriptedFtpPeer();
    ScriptedFtpPeer(const ScriptedFtpPeer&) = delete;
    ScriptedFtpPeer& operator=(const ScriptedFtpPeer&) = delete;

    // The control port on 127.0.0.1; 0 when the peer could not listen (a failure is recorded).
    std::uint16_t Port() const { return port_; }

    // Script steps, added before Start(). A step that needs the control
    // connection accepts the next client first when none is open, so a script
    // can serve several connections one after another (Close, then Send...).

    // A reply: lines split at '\n', each sent with CRLF; sent after `delay`.
    ScriptedFtpPeer& Send(std::string text, Millis delay = Millis{0});
    // Exactly these bytes, for malformed replies.
    ScriptedFtpPeer& SendRaw(std::string bytes);
    // The next command line must be exactly `line` followed by CRLF.
    ScriptedFtpPeer& Expect(std::string line);
    // The next command line must start with `prefix` and end with CRLF.
    ScriptedFtpPeer& ExpectPrefix(std::string prefix);
    // Any next command line.
    ScriptedFtpPeer& ExpectAny();
    // The client must close the control connection without sending more.
    ScriptedFtpPeer& ExpectClosed();
    ScriptedFtpPeer& Delay(Millis delay);
    // Closes the control connection in order (FIN).
    ScriptedFtpPeer& Close();
    // Resets the control connection (RST), as a crashing server or a broken line would.
    ScriptedFtpPeer& Drop();
    // Listens on a new port and answers the PASV reply (default text:
    // "227 Entering Passive Mode (127,0,0,1,p1,p2)"); the client's connection
    // is accepted by the next data step.
    ScriptedFtpPeer& OpenPasv(PasvText reply = {});
    // Connects to the address of the latest "PORT h1,h2,h3,h4,p1,p2" on this
    // connection (127.0.0.1 only); it may come right after PORT or, as real
    // servers do, after the transfer command.
    ScriptedFtpPeer& ConnectPort();
    ScriptedFtpPeer& SendData(std::string bytes);
    // Sends the first `dropAfter` bytes of `bytes`, then resets the data connection.
    ScriptedFtpPeer& SendDataAndDrop(std::string bytes, std::size_t dropAfter);
    // Reads what the client uploads until it closes the data connection (see Uploads()).
    ScriptedFtpPeer& ReceiveData();
    // The same, reading at most `chunk` bytes every `interval`: a slow line.
    // The bytes are counted, not kept.
    ScriptedFtpPeer& ReceiveDataSlowly(std::size_t chunk, Millis interval);
    ScriptedFtpPeer& CloseData();
    // Sends `bytes` again and again, `interval` apart, for as long as the
    // client keeps the control connection: endless or trickling replies. The
    // step ends well when the client closes or shuts down the connection.
    ScriptedFtpPeer& SendForever(std::string bytes, Millis interval = Millis{0});
    // Serves a tree without end: every folder lists one folder `folder`, CWD
    // always succeeds, PASV and LIST work, RMD and DELE succeed, other
    // commands get 200. Ends well at QUIT or when the client closes.
    ScriptedFtpPeer& ServeEndlessTree(std::string folder = "a");
    // Reads the urgent data and Telnet command bytes (0xF0-0xFF) that precede
    // the next command line, at most `maxBytes` of them (see UrgentReads()).
    ScriptedFtpPeer& ReadUrgent(std::size_t maxBytes = kAbortPrefixLength);

    // Runs the script on the peer's thread.
    void Start();
    // Waits for the script to end; true when it ran whole with no failure so far.
    bool Wait(Millis timeout = kFinishTimeout);
    // Waits for the script, then stops the thread and closes every socket.
    // True when the whole script ran and nothing unexpected arrived.
    bool Finish(Millis timeout = kFinishTimeout);

    bool Ok() const;
    std::vector<std::string> Failures() const;
    // The failures and the command lines received, for test messages.
    std::string Report() const;
    // Every command line received, with its line ending, exactly as sent.
    std::vector<std::string> Lines() const;
    std::vector<std::string> Uploads() const;
    std::vector<UrgentRead> UrgentReads() const;
    // How many control connections were accepted.
    std::size_t Connections() const;

    // "227 Entering Passive Mode (HOST,p1,p2)" with p1 and p2 zero-padded to `width` digits.
    static std::string PasvReply(std::uint16_t port, std::string_view host = "127,0,0,1", int width = 0);
    // Bytes quoted for messages: printable ASCII as is, others escaped (\r, \n, \xFF).
    static std::string Escaped(std::string_view bytes);

private:
    enum class StepKind {
        Send, SendRaw, Expect, ExpectPrefix, ExpectAny, ExpectClosed, Delay, Close, Drop,
        OpenPasv, ConnectPort, SendData, SendDataAndDrop, ReceiveData, CloseData, ReadUrgent,
        SendForever, ServeEndlessTree, ReceiveDataSlowly,
    };
    struct Step {
        Step(StepKind k, std::string t = {}, Millis d = Millis{0}, std::size_t c = 0)
            : kind(k), text(std::move(t)), delay(d), count(c) {}
        StepKind kind;
        std::string text;
        Millis delay{0};
        std::size_t count = 0;
        PasvText pasv;
    };
    enum class WaitResult { Ready, TimedOut, Stopped, Failed };
    enum class Fill { Data, Closed, TimedOut, Stopped, Failed };

    ScriptedFtpPeer& Add(Step step);
    static std::string DescribeStep(const Step& step);
    void Run();
    void FinishScript(bool completed);
    void DrainControl();
    bool RunStep(const Step& step);
    bool RunControlStep(const Step& step);
    bool RunDataStep(const Step& step);

    bool DoSend(const Step& step);
    bool DoExpect(const Step& step);
    bool DoExpectClosed();
    bool DoOpenPasv(const Step& step);
    bool DoConnectPort();
    bool DoSendData(const Step& step, bool drop);
    bool DoReceiveData();
    bool DoReceiveDataSlowly(const Step& step);
    bool DoReadUrgent(const Step& step);
    bool DoSendForever(const Step& step);
    bool DoServeEndlessTree(const Step& step);
    bool ServeTreeCommand(const std::string& command, const std::string& folder, bool* quit);
    bool Mismatch(const std::string& wanted, const std::string& got);

    Clock::time_point StepDeadline() const;
    WaitResult WaitFor(int fd, short events, Clock::time_point deadline) const;
    bool CheckWait(WaitResult result, const std::string& what);
    bool Pause(Millis delay);
    int AcceptWithin(int listenFd, const std::string& what);
    bool EnsureControl();
    bool EnsureData();
    bool WriteAll(int fd, std::string_view bytes, const std::string& what);
    Fill FillControl(Clock::time_point deadline);
    Fill ReadLine(std::string& line, Clock::time_point deadline);
    std::string TakePending(std::size_t count);
    bool WaitSendQueueEmpty(int fd);
    void CloseControl(bool reset);
    void CloseData(bool reset);
    void CloseSockets();
    void Stop();

    void Fail(const std::string& what);
    void FailOnFill(Fill fill, const std::string& what);
    void RecordLine(const std::string& line);

    Options options_;
    std::vector<Step> steps_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    int wakeRead_ = -1;   // readable once the peer is told to stop; every wait watches it
    int wakeWrite_ = -1;
    // Owned by the peer's thread while it runs.
    int controlFd_ = -1;
    int pasvFd_ = -1;
    int dataFd_ = -1;
    std::string pending_;              // control bytes received and not yet consumed
    std::vector<bool> pendingUrgent_;  // which of them arrived as urgent data
    std::string lastPortCommand_;      // the latest PORT line, without its line ending
    std::string treePath_;             // the endless tree's current folder ("" is the root)

    std::thread thread_;
    bool started_ = false;

    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool scriptDone_ = false;
    std::size_t currentStep_ = 0;
    std::vector<std::string> failures_;
    std::vector<std::string> lines_;
    std::vector<std::string> uploads_;
    std::vector<UrgentRead> urgentReads_;
    std::size_t connections_ = 0;
};

// Finishes the peer and reports its failures and the lines it received.
::testing::AssertionResult PeerFinishedCleanly(ScriptedFtpPeer& peer);

#define EXPECT_PEER_OK(peer) EXPECT_TRUE(PeerFinishedCleanly(peer))
#define ASSERT_PEER_OK(peer) ASSERT_TRUE(PeerFinishedCleanly(peer))
