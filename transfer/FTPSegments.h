// The coordinator of a segmented download. The parent client (the one that
// received the download) calls runSegmenting on its command thread: the file
// is split by the minimum segment size into up to four ranges, each fetched
// by a segment client into a part file of its own; the first range runs on
// the parent's own connection. A pass of the state machine every 0.4 s (and
// whenever a segment's command ends) drives each segment through connect,
// log-in, folder change and transfer, retries a failed step after a wait,
// lets a segment that is done take over a failed range or the upper half of
// a slow one, and lays out the window's bars (messages 13 to 15; the
// segments send 16).
//
// The parts are joined into the destination as their bytes arrive, so that
// the end of the download has little left to join; the parts themselves stay
// whole until the download ends, and a join that stops or fails there is
// done again from them, now or at the next start. The ranges stand in the
// segment database from the start and are brought up to date as bytes reach
// the destination, so a later run resumes a download that stopped or was
// killed with the program from what the destination holds. The destination
// is written under a hidden name beside it (segmentparts::WorkingPath) and
// takes its own name only once the join is whole.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/SegmentClient.h"
#include "engine/SegmentCoordinator.h"
#include "transfer/SegmentBarLayout.h"
#include "transfer/SegmentStore.h"

class FTPSegments : public SegmentCoordinatorService {
public:
    // Waits and limits, in seconds; tests shorten them.
    static constexpr double kPollInterval = 0.4;
    // While ranges come in, what arrived is joined at least this often.
    static constexpr double kJoinInterval = 0.1;
    static constexpr double kRetryDelay = 5.0;
    // A running range that would take longer than this is worth splitting.
    static constexpr double kWorthHelpSeconds = 29.0;
    static constexpr double kReconnectDelay = 5.0;
    static constexpr int kReconnectAttempts = 3;
    // How long the segments may take to end their commands after a stop.
    static constexpr double kStopWaitLimit = 30.0;
    // Retries after the first attempt of each step.
    static constexpr int kConnectRetries = 3;
    static constexpr int kLoginRetries = 0;
    static constexpr int kFolderRetries = 0;
    static constexpr int kRetrieveRetries = 2;
    // The segment row is written again each time this many more bytes
    // reached the destination.
    static constexpr std::uint64_t kRowStep = 1u << 20;
    // The part of the file's progress kept for joining, from 201 MiB up.
    static constexpr std::uint32_t kLargestCombineShare = 20;

    struct STimings {
        double pollInterval = kPollInterval;
        double joinInterval = kJoinInterval;
        double retryDelay = kRetryDelay;
        double worthHelpSeconds = kWorthHelpSeconds;
        double reconnectDelay = kReconnectDelay;
        double stopWaitLimit = kStopWaitLimit;
    };
    struct SOptions {
        std::uint64_t minSegmentSize = 0;
        int maxSegments = segmentparts::kMaxSegments;
        STimings timings;
        // Where the part files go; empty: the program's parts folder.
        std::string partsFolder;
    };

    enum EPhase : short { kNotPrepared = 0, kRunning = 14, kFinished = 22 };
    enum EState : int {
        kToConnect = 0,
        kConnecting = 1,
        kLoggingIn = 4,
        kChangingFolder = 5,
        kToRetrieve = 6,
        kRetrieving = 7,
        kRangeDone = 8,
        kFailed = 9,
        kWaitingRetry = 10,
    };
    enum EFailureStage : int { kNoFailure = 0, kConnectStage = 1, kLoginStage = 2, kFolderStage = 3, kLocalStage = 6 };

    FTPSegments();
    ~FTPSegments() override;

    // Set on the thread that owns the coordinator, while no download runs.
    void SetOptions(const SOptions& options) { fOptions = options; }
    const SOptions& Options() const { return fOptions; }
    // The minimum segment size from the preferences ("SegSize6").
    void TakePreferences();

    bool PartsFit(std::uint64_t size, const std::string& folder) override;
    bool runSegmenting(ZIziClient& parent, const SRequest& request) override;

    // The window's bars.
    SSegmentBarLayout& Bars() { return fBars; }

    // ---- What the queue's progress and tests read while a download runs

    std::uint64_t FileSize() const { return fFileSize; }
    // Tests that feed progress without a download give its size here.
    void SetFileSizeForTesting(std::uint64_t size) { fFileSize = size; }
    std::uint64_t ResumeBase() const { return fResumeBase; }
    std::uint32_t CombineShare() const { return fCombineShare; }
    int SegmentCount() const { return fSegmentCount; }
    // Bytes the segments of this download received so far.
    std::uint64_t BytesReceived();
    // Called with the part files just before they are joined (tests look at
    // their records there).
    void SetBeforeJoin(std::function<void(const std::vector<std::string>& parts)> hook) {
        fBeforeJoin = std::move(hook);
    }

private:
    struct SSlot {
        std::shared_ptr<ZIziSegmentClient> client;
        int state = kToConnect;
        int connectTries = kConnectRetries;
        int loginTries = kLoginRetries;
        int folderTries = kFolderRetries;
        int retrieveTries = kRetrieveRetries;
        double retryAt = 0;
        int retryState = kToConnect;
        bool finished = false;
        bool transferActive = false;
        bool connectionLost = false;
        double retrieveStart = 0;
        std::uint64_t retrieveFirstDone = 0;
        std::string partPath;  // kept when the client goes
        int partReader = -1;   // the part file, joined (and punched out) as its bytes arrive
        std::vector<std::uint64_t> joined;  // per record of the part, its bytes joined
    };

    // ---- Set-up (SegmentSetup.cpp)
    bool Begin(ZIziClient& parent, const SRequest& request);
    int prepareAllSegments();
    int readSegmentsInfo();
    int CountFor(std::uint64_t size) const;
    std::shared_ptr<ZIziSegmentClient> MakeClient(int slot, bool onParent, std::uint64_t start, std::uint64_t length);
    bool MakePartFile(int slot);
    void GiveParentConnection(int slot);
    void LayOutBars();

    // ---- The passes (SegmentProc.cpp)
    bool segmentProc();
    // Until a segment's command ends, a retry falls due or the poll interval passed.
    void WaitForWork();
    double NextRetry() const;
    bool ActOn(int slot);
    bool IssueCommand(int slot, ECommands command, void* param);
    void StepFailed(int slot, int* tries, int nextState);
    void RetrieveEnded(int slot);
    bool StepSucceeded(int slot, ECommands command);
    bool checkIfAllFinished();
    bool checkIfAllBytesHasRead();
    bool ParentStopping();
    void Fail(EFailureStage stage, ZOvaError error, std::uint32_t mask);

    // ---- Help from idle segments (SegmentHelp.cpp)
    void checkIfCanHelp(int slot);
    bool TakeOver(int slot, int from);
    bool Split(int slot, int from);
    bool checkIfWorthHelp(int slot);
    void SplitBars(int slot, int from, double keptFraction);

    // ---- The end (SegmentFinish.cpp)
    void FinishSegmentProc();
    void RemoveAllSegments();
    bool WaitForCommands();
    bool reconnectParentFtp();
    bool End();
    int JoinParts();
    // Joins what arrived in the part of `slot` since the last time.
    void JoinArrived(int slot);
    void JoinAllArrived();
    void CloseJoinFiles();
    void StoreResumeRow();
    // The row as the destination has it: per range what reached it from its
    // start on. Written at the first pass and then per kRowStep joined.
    void StoreJoinedRow();
    void NoteJoined(std::uint64_t start, std::uint64_t length);
    // The bytes from `start` on that reached the destination without a gap.
    std::uint64_t JoinedFrom(std::uint64_t start) const;
    std::vector<std::string> PartPaths() const;
    void ForwardBarMessage(unsigned id);

    SOptions fOptions;
    SSegmentBarLayout fBars;
    std::function<void(const std::vector<std::string>&)> fBeforeJoin;

    // The running download; valid from Begin to the end of runSegmenting.
    ZIziClient* fParent = nullptr;
    std::mutex fSlotMutex;  // the clients against their removal while their flags are read
    std::array<SSlot, segmentparts::kMaxSegments> fSlots;
    CSegmentResumeInfo fResumeInfo;
    std::shared_ptr<CSegmentFileManager> fFileManager;
    std::unique_ptr<SegmentStore> fStore;
    std::optional<CServerInfo> fStoredServer;  // marked for the segment row
    std::atomic<int> fSegmentCount{0};
    std::atomic<std::uint64_t> fReceivedByGone{0};  // by segments no longer held
    short fPhase = kNotPrepared;
    int fFailureStage = kNoFailure;
    ZOvaError fFailureError = FtpNoErr;
    ZOvaError fResultError = FtpNoErr;
    bool fSucceeded = false;
    bool fUserStopped = false;
    bool fAllBytesRead = false;
    bool fConnectionsFailed = false;
    std::atomic<std::uint64_t> fFileSize{0};
    std::atomic<std::uint64_t> fResumeBase{0};
    std::atomic<std::uint32_t> fCombineShare{0};
    XString fHost;
    XString fUser;
    XString fPassword;
    XString fAccount;
    XString fRemoteFolder;
    XString fRemoteName;
    std::string fDestination;  // the key of the segment row and the combine list
    std::string fWorking;      // what is written until the join ends
    std::string fPartsFolder;
    plat::UString fDisplayName;
    plat::UString fPortName;
    ETraceType fTraceType = kTraceNone;
    bool fPassive = true;
    bool fTls = false;
    int fRunningRetrievals = 0;
    int fDestinationFd = -1;  // written by the joining as bytes arrive
    bool fJoiningAsArrived = false;  // false once a write of it failed
    bool fAllArrivedJoined = false;  // every byte of every part is in the destination
    // What reached the destination, in the remote file's offsets: start to end.
    std::map<std::uint64_t, std::uint64_t> fJoinedSpans;
    std::uint64_t fJoinedSinceRow = 0;
    bool fRowStored = false;
    // Ends of segment commands, counted by the clients' threads. Shared with
    // each client's end hook: a client's thread may still be in its hook
    // after the coordinator has seen the command end and gone.
    struct SWake {
        std::mutex lock;
        std::condition_variable wake;
        std::uint64_t commandsEnded = 0;
    };
    std::shared_ptr<SWake> fWake = std::make_shared<SWake>();
    std::uint64_t fCommandsSeen = 0;
};
