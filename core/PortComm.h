// The channel from a worker thread to the main thread and back.
//
// Forth: numbered messages with a small binary payload, sent to a named local
// message port that the receiving object created on the main thread; its
// callback runs on the main run loop. Back: when a worker needs a decision it
// sends a question (message 1) and blocks until the main thread writes an
// answer code into the worker's pipe (Signal).
//
// Payloads, in the machine's byte order (64-bit: addresses are 8 bytes):
//   1  kMsgQuestion            20 bytes: sender (CPortComm*), request pointer,
//                              u32 question number (handed back to Signal)
//   4  kMsgEndOfJob             8 bytes: sender (CPortComm*)
//   5  kMsgProgress             4 bytes: word A
//   6  kMsgJobProgress          4 bytes: word B
//   7  kMsgProgressRate         8 bytes: word A, u32 rate
//   8  kMsgJobProgressRate      8 bytes: word B, u32 rate
//   9  kMsgItemName             the name in UTF-8, no terminating zero
//   10 kMsgTranscript           the text's bytes, no terminating zero
//   11 kMsgSegmentQuery         the caller's payload
//   12 kMsgRateAndTimeLeft      8 bytes: word C, u32 rate
//   13-15 segment bar messages  the segment manager's payloads
//   16 kMsgSegmentProgress     12 bytes, packed: u32 segment, double value
//   17 kMsgItemsReady           8 bytes: sender (CPortComm*); found items wait
//                              in the sender for its owner to take them
// Progress words (u32): A = seconds left (low 16 bits) << 16 | item percent
// (16 bits); B = seconds left << 16 | job percent (8 bits) << 8 | item percent
// (8 bits); C = seconds left << 16 | 0xFFFF. Rates are bytes per second,
// truncated, low 32 bits.
//
// Answers in the pipe: u32 code, u32 length, then `length` payload bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/StopEvent.h"
#include "platform/MessagePort.h"
#include "platform/UString.h"

class CPortComm;

// Which kind of sender an end-of-job message comes from.
enum EPortCommKind {
    kPortCommLocalWorker = 1,  // local copier, finder
    kPortCommEngine = 2,       // engine connection
    kPortCommArchive = 3,      // archive port
};

enum EPortMessage : unsigned {
    kMsgQuestion = 1,
    kMsgEndOfJob = 4,
    kMsgProgress = 5,
    kMsgJobProgress = 6,
    kMsgProgressRate = 7,
    kMsgJobProgressRate = 8,
    kMsgItemName = 9,
    kMsgTranscript = 10,
    kMsgSegmentQuery = 11,
    kMsgRateAndTimeLeft = 12,
    kMsgSegmentsIndeterminate = 13,
    kMsgSegmentsRemoveAll = 14,
    kMsgSegmentsLayout = 15,
    kMsgSegmentProgress = 16,
    kMsgItemsReady = 17,
};

// Answer codes written back through the pipe.
enum EAnswerCode : unsigned {
    kAnswerYes = 1,  // also "replace"
    kAnswerCancel = 2,  // also produced locally for stopped or failed waits
    kAnswerAskAgain = 3,  // the receiver cannot take the question now
    kAnswerYesToAll = 4,
    kAnswerNo = 8,  // also "skip"
    kAnswerNoToAll = 16,
    kAnswerNewName = 47,  // payload: the new name in UTF-8
    kAnswerResume = 64,
    kAnswerResumeAll = 128,
};

// Results of the send operations.
enum ESendOutcome : int { kNotSent = 0, kSent = 1, kNoRemotePort = 2 };

// Waits and throttles of the channel, in seconds unless named otherwise.
inline constexpr double kPortSendTimeout = 0.1;
inline constexpr double kTranscriptSendTimeout = 0.2;
// Transcript lines, item names and progress wait up to this long for the ones
// that follow, so the main thread wakes once for a batch rather than for each
// (a small file's transfer writes six lines). Questions and the end of a job go
// at once and take what waits before them along, in order.
inline constexpr double kMessageBatchDelay = 0.025;
inline constexpr double kProgressInterval = 0.5;      // messages 5, 6, 16
inline constexpr double kRateMessageInterval = 4.0;   // messages 7, 8
inline constexpr double kJobProgressInterval = 0.1;   // message 6, additionally
inline constexpr double kItemNameInterval = 0.1;      // message 9
inline constexpr double kAnswerWaitSlice = 0.5;       // stop checks while waiting for an answer
inline constexpr unsigned long kAskAgainDelayMicros = 1000;
inline constexpr double kMinimumRate = 0.1;           // a rate of 0 counts as this
// The time left is only estimated once bytes have flowed this long: the first
// moments (a connection still opening, a first short read) give a rate that
// says nothing of the transfer, and hours left for a transfer of seconds.
inline constexpr double kEstimateWarmup = 1.0;
inline constexpr std::uint32_t kNoPercentMarker = 0xFFFF;  // word C: seconds left only
// Largest answer payload accepted from the pipe; answers are codes and names.
inline constexpr std::uint32_t kMaxAnswerLength = 1u << 20;

struct SPortCommTimings {
    double sendTimeout = kPortSendTimeout;
    double transcriptSendTimeout = kTranscriptSendTimeout;
    double messageBatchDelay = kMessageBatchDelay;
    double progressInterval = kProgressInterval;
    double rateMessageInterval = kRateMessageInterval;
    double jobProgressInterval = kJobProgressInterval;
    double itemNameInterval = kItemNameInterval;
    double estimateWarmup = kEstimateWarmup;
    double answerWaitSlice = kAnswerWaitSlice;
    unsigned long askAgainDelayMicros = kAskAgainDelayMicros;
};

// The computations behind the progress messages, kept pure so they can be
// checked without a clock.
namespace PortProgress {
// Truncates a non-negative count; NaN, infinities and negatives give 0.
std::uint64_t Truncate(double value);
std::uint32_t WordA(std::uint64_t secondsLeft, std::uint64_t itemPercent);
std::uint32_t WordB(std::uint64_t secondsLeft, std::uint64_t jobPercent, std::uint64_t itemPercent);
std::uint32_t WordC(std::uint64_t secondsLeft);
std::uint32_t RateWord(double bytesPerSecond);
// Item percent, at least 1 so a started item never shows 0.
std::uint64_t ItemPercent(double itemBytes, double total);
// Job percent; 0 while the job total is unknown (0).
std::uint64_t JobPercent(double jobBytes, double jobTotal);
// bytes / seconds; 0 when nothing moved or no time passed.
double Rate(double bytes, double seconds);
// Rate with 0 taken as kMinimumRate (messages 5 to 8).
double RateAtLeastMinimum(double bytes, double seconds);
// remaining / rate truncated; 0 when the rate is 0.
std::uint64_t SecondsLeft(double remainingBytes, double bytesPerSecond);
}  // namespace PortProgress

// Building and reading the fixed payloads.
namespace PortPayload {
// With a question number (not CPortComm::kNoQuestion) the payload carries it after the two addresses.
plat::Data Question(const CPortComm* sender, const void* request, std::uint32_t question = 0);
// `question` (when given) receives the question's number for Signal, or kNoQuestion.
bool ReadQuestion(const plat::Data* payload, CPortComm** sender, void** request,
                  std::uint32_t* question = nullptr);
plat::Data EndOfJob(const CPortComm* sender);
bool ReadEndOfJob(const plat::Data* payload, CPortComm** sender);
plat::Data Words(std::uint32_t first);
plat::Data Words(std::uint32_t first, std::uint32_t second);
// The u32 word at `index` (0 or 1) of a progress payload.
bool ReadWord(const plat::Data* payload, std::size_t index, std::uint32_t* word);
plat::Data SegmentProgress(std::uint32_t segment, double value);
bool ReadSegmentProgress(const plat::Data* payload, std::uint32_t* segment, double* value);
}  // namespace PortPayload

class CPortComm {
public:
    using PortRef = std::shared_ptr<plat::LocalPort>;
    using CommCallback = plat::LocalPort::Callback;
    // An answer payload: the bytes plus a terminating zero; the caller owns it.
    using AnswerBuffer = std::unique_ptr<char[]>;
    using Clock = std::function<double()>;

    // ---- Receiving side (main thread)

    // Creates the local port `portName` on the calling thread's run loop. The
    // callback's info is a cell holding `target` (read it with GetDestObject).
    // A name another port holds gives null and sets *nameTaken (when given):
    // sharing that port would hand its owner's messages to this target too.
    static PortRef CreateCommPort(void* target, const plat::UString& portName,
                                  CommCallback callback, bool* nameTaken = nullptr);
    // The same under a name of `makeName`'s that no other port holds: a taken
    // one is passed over for the next, up to kPortNameTries names. `name`
    // gets the port's name; null when every name was taken.
    static constexpr int kPortNameTries = 4;
    static PortRef CreateCommPort(void* target, const std::function<plat::UString()>& makeName,
                                  CommCallback callback, plat::UString* name);
    // The target in the callback's info cell; null once the port was released.
    static void* GetDestObject(void* info);
    // Clears the target, invalidates and lets go of the port; `port` becomes null.
    static void ReleaseCommPort(PortRef& port);
    // Questions are numbered from 1; kNoQuestion stands for none.
    static constexpr std::uint32_t kNoQuestion = 0;
    // Writes an answer into this worker's pipe (one write of code, length,
    // payload). `question` is the number the question's payload carried: an
    // answer to a question the worker no longer waits for is dropped, so it
    // can never answer a later one. kNoQuestion writes the answer whatever waits.
    void Signal(unsigned code, unsigned length, const void* payload, std::uint32_t question = kNoQuestion);
    // True while the worker still waits for the answer to `question` (it
    // gives up on a stop): its request may be read only then.
    bool IsAsking(std::uint32_t question) const;

    // ---- Sending side (worker)

    explicit CPortComm(int kind);
    virtual ~CPortComm();
    CPortComm(const CPortComm&) = delete;
    CPortComm& operator=(const CPortComm&) = delete;

    // True when a send or a wait is to give up.
    virtual bool UserStopRequest() = 0;
    // The events of the requests UserStopRequest() answers from: the wait for
    // an answer ends as soon as one of them is raised. None by default; the
    // wait then looks at UserStopRequest() after each slice.
    virtual SStopEvents StopEvents() { return {}; }

    void SetPortName(const plat::UString& portName);
    void InstallPortHandler();
    // Returns the pipe() result: 0 on success.
    int OpenPipe();
    void ClosePipe();

    int ForwardMsg(unsigned id, const void* data, unsigned length, bool retry);
    int ForwardEotMsg();
    // Tells the owner that items wait for it to take (message 17); repeated on time-out.
    int ForwardItemsReady();
    int ForwardName(unsigned id, const char* text);
    int ForwardName(unsigned id, const plat::UString& text);
    void ForwardProgress(int bytes, std::uint64_t total, bool multi);
    void ForwardSegmentProgress(int bytes, int segment);
    // Asks the main thread (message 1) and waits for the answer code; answer 3
    // asks again. 2 when stopped, failed or without a port.
    int ForwardMsgAndWait(const void* request, unsigned* length, AnswerBuffer* data);
    // Reads one answer. `data` (when given) is null unless a payload arrived
    // whole; `length` is set only with a payload.
    int WaitForSignal(unsigned* length, AnswerBuffer* data);

    int GetKind() const { return fKind; }
    bool HasRemotePort() const;
    plat::UString PortName() const;

    // What the owner of a job does at its start.
    void ResetJobCounters(double jobTotal);

    void SetTimings(const SPortCommTimings& timings) { fTimings = timings; }
    const SPortCommTimings& Timings() const { return fTimings; }
    // Replaces PreciseTime for throttles and rates (tests).
    void SetClock(Clock clock) { fClock = std::move(clock); }

    // Statistics: touched by the worker thread, and by the owner before a job.
    double JobBytes() const { return fStats.jobBytes; }
    void SetJobBytes(double bytes) { fStats.jobBytes = bytes; }
    double ItemBytes() const { return fStats.itemBytes; }
    double SegmentedJobBytes() const { return fStats.segmentedJobBytes; }
    void SetSegmentedJobBytes(double bytes) { fStats.segmentedJobBytes = bytes; }
    double RateStartTime() const { return fStats.rateStartTime; }
    void SetRateStartTime(double time) { fStats.rateStartTime = time; }
    double JobTotal() const { return fStats.jobTotal; }
    void SetJobTotal(double bytes) { fStats.jobTotal = bytes; }
    double LastProgressTime() const { return fStats.lastProgressTime; }
    double EstimateStartTime() const { return fStats.estimateStartTime; }
    void SetEstimateStartTime(double time) { fStats.estimateStartTime = time; }
    double LastRate() const { return fStats.lastRate; }
    bool SegmentMode() const { return fStats.segmentMode; }
    void SetSegmentMode(bool on) { fStats.segmentMode = on; }

protected:
    // The engine's helpers that move a job's bytes reach the statistics too.
    friend class EngineAccess;
    struct SJobStatistics {
        double jobBytes = 0;
        double itemBytes = 0;
        double segmentedJobBytes = 0;  // in place of job bytes in segment mode
        double rateStartTime = 0;
        double jobTotal = 0;
        double lastProgressTime = 0;
        double lastRateMsgTime = 0;  // messages 7 and 8
        double lastJobProgressTime = 0;  // message 6
        double lastNameTime = 0;  // message 9
        double estimateStartTime = 0;
        double estimateBaseBytes = -1;  // the bytes moved when the estimate began; -1: none yet
        double lastRate = 0;
        bool segmentMode = false;
    };
    SJobStatistics fStats;

    // The answer pipe's ends; -1 when there is no pipe.
    int PipeReadEnd() const { return fPipeRead.load(); }
    int PipeWriteEnd() const { return fPipeWrite.load(); }

private:
    double Now() const;
    std::shared_ptr<plat::RemotePort> CurrentRemotePort() const;
    // Sends, repeating on time-out while `retry` and no stop request; with a
    // `batchDelay` the message may wait that long for others to join it.
    int Send(unsigned id, const plat::Data* payload, double timeout, bool retry,
             plat::SendResult* lastResult = nullptr, double batchDelay = 0);
    // The same for a message that may wait for others (messageBatchDelay).
    int SendBatched(unsigned id, const plat::Data* payload, double timeout, bool retry);
    void SendRateAndTimeLeft(double now);
    // Seconds left for `remaining` bytes at the pace since bytes began to move,
    // or kNoSecondsLeft before they have moved for the warm-up.
    std::uint64_t EstimateSecondsLeft(double remaining, double moved, double now);
    void SendItemProgress(double now, std::uint64_t total);
    void SendJobProgress(double now, std::uint64_t total);
    bool WaitReadable();
    void AddWaitTime(double start);

    const int fKind;
    SPortCommTimings fTimings;
    Clock fClock;

    mutable std::mutex fPortMutex;  // the name and remote port are set from other threads
    plat::UString fPortName;
    std::shared_ptr<plat::RemotePort> fRemotePort;

    std::atomic<int> fPipeRead{-1};  // -1: no pipe
    std::atomic<int> fPipeWrite{-1};

    // Ends the wait for the current question; one given up on takes what
    // reached the pipe for it.
    void EndQuestion(bool givenUp);
    static constexpr std::size_t kDrainPiece = 256;
    mutable std::mutex fAnswerMutex;                    // Signal's check and write against EndQuestion
    std::uint32_t fQuestionWaiting = kNoQuestion;  // under fAnswerMutex
    std::uint32_t fQuestionCounter = 0;         // the worker's own
};

// Result codes told to the widget launcher process.
enum WidgetResultCode : short {
    kWidgetRefused = 0,        // the upload request was incomplete
    kWidgetConnectFailed = 1,
    kWidgetFailed = 2,
    kWidgetSucceeded = 3,
    kWidgetWindowsClosed = 4,  // the last document window closed
};

// Tells the launcher that started the program for a widget upload how it
// ended. There is no inter-process event service here yet: the reply is only
// recorded, so callers and tests see what would have been sent.
class WidgetCommunicator {
public:
    // The launcher's process number; 0 or below: none waits.
    static std::atomic<int> sWidgetKWELLauncherPID;

    // Replies once per launch: clears the process number.
    static void SendReplyCode(WidgetResultCode code);

    // The last code "sent" and to whom; -1 and 0 while none was.
    static int LastSentCode();
    static int LastSentPID();
    static void ClearRecord();
};
