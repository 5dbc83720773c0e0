// The program's queue task: for each command it leases an idle client from
// the queue's pool (waiting there when the pool's engines are still ending),
// points the engine's worker messages at its own port ("zova-ft-" and a
// unique text), issues the command and hands every message to its delegate.
// It never waits on this thread: an abort is the engine's stop request, a
// stopped command that does not end at once is left to end on its own off
// this thread, and a disconnect runs on a thread of its own.
#pragma once

#include <QString>

#include <chrono>
#include <memory>

#include "seams/Scheduler.h"
#include "core/EngineEvents.h"
#include "core/PortComm.h"
#include "queue/QueueTask.h"

class CFileInfoList;
class CServerInfo;
class ZIziClient;
namespace seams { class PooledClient; }

class NFtpTask final : public QueueTask, private EngineEvents {
public:
    // A stopped command that has not ended by then (a server that answers
    // nothing more, say) ends its row anyway: its engine finishes off this
    // thread and goes.
    static constexpr std::chrono::milliseconds kStopEndLimit{500};

    NFtpTask(QueueTaskDelegate& delegate, seams::Scheduler& scheduler);
    ~NFtpTask() override;
    NFtpTask(const NFtpTask&) = delete;
    NFtpTask& operator=(const NFtpTask&) = delete;

    void SetServerInfo(const CServerInfo& record) override;
    const CServerInfo* ServerInfo() const override { return fServer.get(); }
    void SetRow(NMTMRow* row) override { fRow = row; }
    NMTMRow* Row() const override { return fRow; }
    bool BeginAsyncCommand(int command, const CFileInfoList* list) override;
    bool AbortCurrentCommand() override;
    void Disconnect() override;
    NFTPProgressbarManager* ProgressBars() const override;
    bool FollowOn(QueueTask& running, int command, const CFileInfoList* list) override;
    bool TakeOver(QueueTask& previous) override;
    bool Follows() const override { return !fFollowed.expired(); }

    const plat::UString& PortName() const { return fPortName; }
    seams::PooledClient* iClient() const { return fClient; }
    // Whether the command waits for the pool to lend an engine.
    bool WaitsForClient() const { return fWaitingForClient; }
    // The name of the item a download fetches.
    const QString& FName() const { return fFName; }

private:
    static void FileTaskResponseHandler(plat::LocalPort& port, std::int32_t id, const plat::Data* payload, void* info);
    void OpenPort();
    // ---- EngineEvents: the one reader's messages, handed to the delegate
    void EngineQuestion(CPortComm& sender, void* request, std::uint32_t question) override;
    void EngineEnded(CPortComm* sender) override;
    void EngineProgress(const SProgressEvent& progress) override;
    void EngineItemName(std::string_view name) override;
    void EngineTranscript(std::string_view text) override;
    void EngineRateAndTimeLeft(std::uint32_t word, std::uint32_t rate) override;
    void EngineSegments(unsigned id, const plat::Data* payload) override;
    void HandleEnd();
    // Issues the held command on the lent client; false when refused.
    bool Issue();
    void PrepareClient();
    void GiveBackClient();
    // The command in flight ends on its own and its engine is never lent
    // again; its last messages go to a port nobody listens at.
    void LeaveRunningCommand();
    void EndLater(int code);
    // Whether this task's row gets its download in segments (FTP and FTPS while they are on).
    bool Segmented() const;
    // What the queue knows of the upload's folder, for the row's first upload only.
    std::shared_ptr<CUploadNames> UploadNamesForRow(int command) const;
    // The part of PrepareClient that is this thread's: the row's bars.
    void PrepareBars();
    // A stopped command that has not ended by kStopEndLimit ends its row anyway.
    void ArmStopLimit();
    // Takes the command back from the engine it was to follow on; kStarted when it started
    // there. Forgets that engine either way.
    int WithdrawFollowing();
    // The engine went on with a follower's command after this task's ended: the lease moves to
    // fHandedOn, for the follower's task. True when it did.
    bool HandOnIfFollowed();
    // A lease nobody took over: its engine runs a command of a task that is gone.
    void DropHandedOn();

    QueueTaskDelegate& fDelegate;
    seams::Scheduler& fScheduler;
    plat::UString fPortName;
    CPortComm::PortRef fPort;
    NMTMRow* fRow = nullptr;
    std::unique_ptr<CServerInfo> fServer;
    seams::PooledClient* fClient = nullptr;
    QString fFName;
    // The command waiting for its client.
    int fPendingCommand = 0;
    std::unique_ptr<CFileInfoList> fPendingList;
    bool fWaitingForClient = false;
    // Issued, and its end not handled yet.
    bool fCommandRunning = false;
    seams::Scheduler::TimerId fStopTimer = seams::Scheduler::kNoTimer;
    seams::Scheduler::TimerId fEndTimer = seams::Scheduler::kNoTimer;
    // The user stopped this command: it ends as aborted whatever the engine says.
    bool fAbortRequested = false;
    // The engine this task's command is to follow on (FollowOn) until it is taken over.
    std::weak_ptr<ZIziClient> fFollowed;
    // The lease of an engine that went on with a follower's command, until its task takes it.
    seams::PooledClient* fHandedOn = nullptr;
};
