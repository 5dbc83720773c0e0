// The coordinator of a segmented download. The parent client (the one that
// received the download) calls runSegmenting on its command thread: the file
// is split by the minimum segment size into up to four ranges, each fetched
// by a segment client straight into its place in the destination's working
// file; the first range runs on the parent's own connection. A pass of the
// state machine every 0.4 s (and whenever a segment's command ends) drives
// each segment through connect, log-in, folder change and transfer, retries
// a failed step after a wait, lets a segment that is done take over a failed
// range or the upper half of a slow one, and lays out the window's bars
// (messages 13 to 15; the segments send 16).
//
// Each byte is written once, at its offset of the working file (hidden
// beside the destination, segmentparts::WorkingPath), which takes the
// destination's name once every range is in. The ranges stand in the segment
// database from the start and are brought up to date as bytes are written,
// so a later run resumes a download that stopped or was killed with the
// program from what the file holds; a span the database does not claim is
// fetched again, whatever the file reads there.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
    // were written into the file.
    static constexpr std::uint64_t kRowStep = 1u << 20;

    struct STimings {
        double pollInterval = kPollInterval;
        double retryDelay = kRetryDelay;
        double worthHelpSeconds = kWorthHelpSeconds;
        double reconnectDelay = kReconnectDelay;
        double stopWaitLimit = kStopWaitLimit;
    };
    struct SOptions {
        std::uint64_t minSegmentSize = 0;
        int maxSegments = segmentparts::kMaxSegments;
        STimings timings;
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

    bool runSegmenting(ZIziClient& parent, const SRequest& request) override;

    // The window's bars.
    SSegmentBarLayout& Bars() { return fBars; }

    // ---- What the queue's progress and tests read while a download runs

    std::uint64_t FileSize() const { return fFileSize; }
    // Tests that feed progress without a download give its size here.
    void SetFileSizeForTesting(std::uint64_t size) { fFileSize = size; }
    std::uint64_t ResumeBase() const { return fResumeBase; }
    int SegmentCount() const { return fSegmentCount; }
    // Bytes the segments of this download received so far.
    std::uint64_t BytesReceived();
    // Per segment slot, the runs of bytes its connections wrote, in order:
    // a connection's range, then each range it took over or split off.
    using SWrittenRuns = std::array<std::vector<ZIziSegmentClient::SRecordLog>, segmentparts::kMaxSegments>;
    // Called with the runs written once the segments are gone, before the
    // file takes the destination's name (tests look at them there).
    void SetBeforeEnd(std::function<void(const SWrittenRuns& runs)> hook) { fBeforeEnd = std::move(hook); }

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
    };

    // ---- Set-up (SegmentSetup.cpp)
    bool Begin(ZIziClient& parent, const SRequest& request);
    int prepareAllSegments();
    int readSegmentsInfo();
    int CountFor(std::uint64_t size) const;
    std::shared_ptr<ZIziSegmentClient> MakeClient(int slot, bool onParent, std::uint64_t start, std::uint64_t length);
    // Gives the client of `slot` the working file to write into.
    bool OpenOutputFile(int slot);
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
    // The ranges as the file holds them: per range what was written from its
    // start on. Written at the first pass, then per kRowStep written, and at the end.
    void StoreResumeRow();
    // Keeps what the client of `slot` wrote, before the client goes.
    void KeepWrittenRuns(int slot, ZIziSegmentClient& client);
    void ForwardBarMessage(unsigned id);

    SOptions fOptions;
    SSegmentBarLayout fBars;
    std::function<void(const SWrittenRuns&)> fBeforeEnd;
    SWrittenRuns fWrittenRuns;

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
    XString fHost;
    XString fUser;
    XString fPassword;
    XString fAccount;
    XString fRemoteFolder;
    XString fRemoteName;
    std::string fDestination;  // the key of the segment row
    std::string fWorking;      // what is written until every range is in
    plat::UString fDisplayName;
    plat::UString fPortName;
    ETraceType fTraceType = kTraceNone;
    bool fPassive = true;
    bool fTls = false;
    int fRunningRetrievals = 0;
    std::uint64_t fReceivedAtRow = 0;  // BytesReceived when the row was last written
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
