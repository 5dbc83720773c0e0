// The program's queue task: for each command it leases a client from the
// queue's pool, points the engine's worker messages at its own port
// ("zova-ft-" and a unique text), issues the command and hands every message
// to its delegate. It never waits on this thread: a client still busy or
// aborting is looked at again on the scheduler, an abort is the engine's
// stop request, and a disconnect runs on a thread of its own.
#pragma once

#include <QString>

#include <chrono>
#include <memory>

#include "seams/Scheduler.h"
#include "core/PortComm.h"
#include "queue/QueueTask.h"

class CFileInfoList;
class CServerInfo;
namespace seams { class PooledClient; }

class NFtpTask final : public QueueTask {
public:
    // How often a task looks again at a client that is aborting, and at one
    // whose last command is just sending its end message.
    // (The end message comes a moment before the client is idle: the next
    // turn of the event loop finds it so.)
    static constexpr std::chrono::milliseconds kAbortingClientInterval{50};
    static constexpr std::chrono::milliseconds kEndingClientInterval{0};
    // And at one whose command has ended while its thread has not returned
    // yet: usually at once, later when that thread waits for a processor.
    static constexpr std::chrono::milliseconds kEndingThreadInterval{1};
    // How long a task waits for its client before it gives up on it.
    static constexpr std::chrono::milliseconds kClientWaitLimit{10000};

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

    const plat::UString& PortName() const { return fPortName; }
    seams::PooledClient* iClient() const { return fClient; }
    // The name of the item a download fetches.
    const QString& FName() const { return fFName; }

private:
    static void FileTaskResponseHandler(plat::LocalPort& port, std::int32_t id, const plat::Data* payload, void* info);
    void MainThreadResponseHandler(unsigned id, const plat::Data* payload);
    void HandleQuestion(const plat::Data* payload);
    void HandleEnd();
    bool CreateClient();
    void GiveBackClient();
    // Issues the held command once the client is free; false when refused.
    bool IssueWhenFree();
    void WaitForClient(std::chrono::milliseconds interval);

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
    seams::Scheduler::Duration fWaitDeadline{0};
    seams::Scheduler::TimerId fWaitTimer = seams::Scheduler::kNoTimer;
    // The user stopped this command: it ends as aborted whatever the engine says.
    bool fAbortRequested = false;
};
