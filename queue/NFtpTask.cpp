#include "queue/NFtpTask.h"

#include <thread>

#include "seams/ClientPool.h"
#include "seams/UStringQt.h"
#include "core/CString.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "services/NAppHelp.h"

namespace {

// End codes after which the connection cannot be trusted: the client goes.
bool DiscardsClient(int code) {
    switch (code) {
        case FtpAbortErr: case FtpSendErr: case FtpRecvErr: case FtpSendDataErr: case FtpRecvDataErr:
        case FtpInitErr: case FtpClosedErr:
            return true;
        default: return false;
    }
}

constexpr int kEndWithoutEngine = 1;

QString ErrorTextOf(ZIziClient& engine) {
    CString text;
    engine.ErrorName(text);
    return text.Get() ? seams::ToQString(*text.Get()) : QString();
}

}  // namespace

NFtpTask::NFtpTask(QueueTaskDelegate& delegate, seams::Scheduler& scheduler)
    : fDelegate(delegate), fScheduler(scheduler) {
    const plat::UString prefix = plat::UString::Lit("zova-ft-");
    fPortName = NAppHelp::CreateUniqueString(&prefix);
    fPort = CPortComm::CreateCommPort(this, fPortName, &NFtpTask::FileTaskResponseHandler);
}

NFtpTask::~NFtpTask() {
    fScheduler.cancel(fWaitTimer);
    CPortComm::ReleaseCommPort(fPort);
    seams::ClientPool* pool = fDelegate.CM();
    if (!fClient || !pool) return;
    // A client whose command still runs is not fit for another task.
    if (fClient->iAborting() || !fClient->iFtp()->CommandFinished()) {
        fClient->iFtp()->StopThread();
        pool->DeallocClient(fClient);
    } else {
        pool->ReleaseClient(fClient, this);
    }
}

void NFtpTask::SetServerInfo(const CServerInfo& record) {
    GiveBackClient();
    fServer = std::make_unique<CServerInfo>(record);
}

void NFtpTask::GiveBackClient() {
    if (!fClient) return;
    if (seams::ClientPool* pool = fDelegate.CM()) pool->ReleaseClient(fClient, this);
    fClient = nullptr;
}

bool NFtpTask::CreateClient() {
    seams::ClientPool* pool = fDelegate.CM();
    if (!fServer || !pool) return false;
    GiveBackClient();
    fClient = pool->RetainClient(*fServer, this);
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (!engine) return false;
    engine->SetPortName(fPortName);
    engine->SetSendToTranscript(fRow ? kTraceWithSegments : kTraceNone);
    return true;
}

bool NFtpTask::BeginAsyncCommand(int command, const CFileInfoList* list) {
    fScheduler.cancel(fWaitTimer);
    fAbortRequested = false;
    if (!CreateClient()) return false;
    if (command == cmdRepeat) return fClient->iFtp()->DoCommand(cmdRepeat, nullptr);
    if (command != cmdGetOneItem && command != cmdPutOneItem) return true;
    if (!list) return false;
    fPendingList = std::make_unique<CFileInfoList>(*list);
    fPendingCommand = command;
    if (command == cmdGetOneItem) {
        FileInfoClass* item = nullptr;
        int index = 1;
        if (fPendingList->Get(item, index)) fFName = QString::fromUtf8(item->name.c_str());
    }
    fWaitDeadline = fScheduler.now() + kClientWaitLimit;
    return IssueWhenFree();
}

bool NFtpTask::IssueWhenFree() {
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (!engine) return false;
    // The client's earlier command may still be ending (its end message
    // comes just before it is idle, and its thread returns just after) or
    // aborting: look again shortly. A command issued before the thread has
    // returned would wait for it here, on the main thread.
    if (fClient->iAborting() || !engine->CommandFinished() || engine->IsThreadRunning()) {
        if (fScheduler.now() > fWaitDeadline) return false;
        WaitForClient(fClient->iAborting()          ? kAbortingClientInterval
                      : engine->CommandFinished() ? kEndingThreadInterval
                                                  : kEndingClientInterval);
        return true;
    }
    const bool issued = engine->DoCommand(static_cast<ECommands>(fPendingCommand), fPendingList.get());
    fPendingList.reset();
    if (!issued) GiveBackClient();
    return issued;
}

void NFtpTask::WaitForClient(std::chrono::milliseconds interval) {
    fWaitTimer = fScheduler.after(interval, [this] {
        fWaitTimer = seams::Scheduler::kNoTimer;
        if (!IssueWhenFree()) {
            GiveBackClient();
            fDelegate.FtpTask_CommandRefused(*this);
        }
    });
}

bool NFtpTask::AbortCurrentCommand() {
    if (fScheduler.isPending(fWaitTimer)) {
        // Not issued yet: it ends here, after the caller has done its part.
        fScheduler.cancel(fWaitTimer);
        fWaitTimer = fScheduler.after(std::chrono::milliseconds(0), [this] {
            fWaitTimer = seams::Scheduler::kNoTimer;
            GiveBackClient();
            fDelegate.FtpTask_CommandFinished(FtpAbortErr, *this);
        });
        return false;
    }
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (!engine || fClient->iAborting() || fAbortRequested || engine->CommandFinished()) return true;
    // The engine's stop request is a locked flag its waits poll: the command
    // ends within one of its waits. (Its Disconnect, called from here while
    // the command runs, would write the session's state under the worker.)
    fAbortRequested = true;
    engine->StopThread();
    return false;
}

void NFtpTask::Disconnect() {
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (!engine) return;
    if (!engine->CommandFinished()) {
        engine->StopThread();
        return;
    }
    // Closing waits for the server: never on this thread.
    std::thread([client = fClient->Engine()] { client->Disconnect(); }).detach();
}

void NFtpTask::FileTaskResponseHandler(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
    if (auto* task = static_cast<NFtpTask*>(CPortComm::GetDestObject(info)))
        task->MainThreadResponseHandler(unsigned(id), payload);
}

void NFtpTask::MainThreadResponseHandler(unsigned id, const plat::Data* payload) {
    switch (id) {
        case kMsgQuestion: HandleQuestion(payload); return;
        case kMsgEndOfJob: HandleEnd(); return;
        case kMsgProgress: case kMsgJobProgress: case kMsgProgressRate: case kMsgJobProgressRate:
            fDelegate.FtpTask_Progress(payload, *this, id);
            return;
        case kMsgItemName: {
            SWorkerQuestion name;
            name.error = FtpGetCLT;
            if (payload) name.data = QByteArray(reinterpret_cast<const char*>(payload->data()), qsizetype(payload->size()));
            fDelegate.FtpTask_WFRMessage(name, *this);
            return;
        }
        case kMsgTranscript:
            if (payload)
                fDelegate.FtpTask_Trace(QByteArray(reinterpret_cast<const char*>(payload->data()), qsizetype(payload->size())),
                                        *this);
            return;
        case kMsgSegmentQuery: return;
        case kMsgRateAndTimeLeft: fDelegate.FtpTask_ProgressTO(*this); return;
        default: fDelegate.FtpTask_SegmentHandler(id, *this, payload); return;
    }
}

void NFtpTask::HandleQuestion(const plat::Data* payload) {
    CPortComm* sender = nullptr;
    void* request = nullptr;
    std::uint32_t number = CPortComm::kNoQuestion;
    if (!PortPayload::ReadQuestion(payload, &sender, &request, &number) || !sender) return;
    SWorkerQuestion question;
    question.request = request;
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (engine && static_cast<CPortComm*>(engine) == sender) {
        question.token = seams::AnswerToken::ForWorker(std::weak_ptr<CPortComm>(fClient->Engine()), number);
        question.error = engine->fError;
        question.buttons = engine->AnswerMask();
        question.errorText = ErrorTextOf(*engine);
    } else {
        // Not this task's engine (any more): nobody here can judge it.
        seams::AnswerToken::ForWorker(sender, number)->answer(kAnswerYes);
        return;
    }
    fDelegate.FtpTask_WFRMessage(question, *this);
}

void NFtpTask::HandleEnd() {
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    int code = kEndWithoutEngine;
    QString errorText;
    if (fAbortRequested || (fClient && fClient->iAborting())) {
        code = FtpAbortErr;
    } else if (engine) {
        const std::shared_ptr<const CommandResult> result = engine->LastResult();
        code = result->error;
        if (code == FtpNoErr) code = result->cancelledCode;
        errorText = ErrorTextOf(*engine);
    }
    fAbortRequested = false;
    if (code != FtpNoErr && code != FtpAbortErr) fDelegate.FtpTask_TraceCode(code, errorText, *this);
    if (seams::ClientPool* pool = fDelegate.CM(); pool && fClient) {
        if (DiscardsClient(code))
            pool->DeallocClient(fClient);
        else
            pool->ReleaseClient(fClient, this);
    }
    fClient = nullptr;
    fDelegate.FtpTask_CommandFinished(code, *this);
}
