// The program's queue task: for each command it leases a client from the
// queue's pool, points the engine's worker messages at its own port
// ("zova-ft-" and a unique text), issues the command and hands every message
// to its delegate. It never waits on this thread: a client still busy or
// aborting is looked at again on the scheduler, aborts and disconnects run
// on threads of their own.
#pragma once

#include <QString>

#include <chrono>
#include <memory>

#include "app/seams/Scheduler.h"
#include "core/PortComm.h"
#include "queue/QueueTask.h"

class CFileInfoList;
class CServerInfo;
class NClient;

class NFtpTask final : public QueueTask {
public:
    static constexpr std::chrono::milliseconds kClientWaitInterval{50};
    // How long a task waits for its client to be free before it gives up.
    static constexpr int kClientWaitLimit = 200;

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
    NClient* iClient() const { return fClient; }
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
    void WaitForClient();

    QueueTaskDelegate& fDelegate;
    seams::Scheduler& fScheduler;
    plat::UString fPortName;
    CPortComm::PortRef fPort;
    NMTMRow* fRow = nullptr;
    std::unique_ptr<CServerInfo> fServer;
    NClient* fClient = nullptr;
    QString fFName;
    // The command waiting for its client.
    int fPendingCommand = 0;
    std::unique_ptr<CFileInfoList> fPendingList;
    int fWaits = 0;
    seams::Scheduler::TimerId fWaitTimer = seams::Scheduler::kNoTimer;
    // The user stopped this command: it ends as aborted whatever the engine says.
    bool fAbortRequested = false;
};
