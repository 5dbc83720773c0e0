#include "queue/NFtpTask.h"

#include "seams/ClientPool.h"
#include "seams/UStringQt.h"
#include "core/CString.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "queue/NFTPProgressbarManager.h"
#include "queue/NMTMRow.h"
#include "services/NAppHelp.h"
#include "services/PrefsGlobals.h"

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
    OpenPort();
}

void NFtpTask::OpenPort() {
    const plat::UString prefix = plat::UString::Lit("zova-ft-");
    fPortName = NAppHelp::CreateUniqueString(&prefix);
    fPort = CPortComm::CreateCommPort(this, fPortName, &NFtpTask::FileTaskResponseHandler);
}

NFtpTask::~NFtpTask() {
    fScheduler.cancel(fStopTimer);
    fScheduler.cancel(fEndTimer);
    CPortComm::ReleaseCommPort(fPort);
    seams::ClientPool* pool = fDelegate.CM();
    if (!pool) return;
    if (fWaitingForClient) pool->CancelWait(this);
    if (!fClient) return;
    // A client whose command still runs is not fit for another task.
    if (fCommandRunning || fClient->iAborting() || !fClient->iFtp()->CommandFinished()) {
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

NFTPProgressbarManager* NFtpTask::ProgressBars() const { return fClient ? fClient->iPM() : nullptr; }

bool NFtpTask::BeginAsyncCommand(int command, const CFileInfoList* list) {
    fScheduler.cancel(fStopTimer);
    fScheduler.cancel(fEndTimer);
    // One command at a time: one still in flight never answers for this one.
    if (fCommandRunning) LeaveRunningCommand();
    seams::ClientPool* pool = fDelegate.CM();
    if (pool && fWaitingForClient) pool->CancelWait(this);
    fWaitingForClient = false;
    fAbortRequested = false;
    if (!fServer || !pool) return false;
    GiveBackClient();
    if (command != cmdRepeat && command != cmdGetOneItem && command != cmdPutOneItem) return true;
    if (command != cmdRepeat && !list) return false;
    fPendingCommand = command;
    fPendingList = list ? std::make_unique<CFileInfoList>(*list) : nullptr;
    if (command == cmdGetOneItem) {
        FileInfoClass* item = nullptr;
        int index = 1;
        if (fPendingList->Get(item, index)) fFName = QString::fromUtf8(item->name.c_str());
    }
    fClient = pool->RetainClient(*fServer, this, [this](seams::PooledClient* lent) {
        fWaitingForClient = false;
        fClient = lent;
        if (!Issue()) fDelegate.FtpTask_CommandRefused(*this);
    });
    if (!fClient) {
        fWaitingForClient = true;
        return true;
    }
    return Issue();
}

void NFtpTask::PrepareClient() {
    ZIziClient* engine = fClient->iFtp();
    engine->SetPortName(fPortName);
    engine->SetSendToTranscript(fRow ? kTraceWithSegments : kTraceNone);
    // A row's transfers record their own history; the log-ins and folder
    // changes of a task without one (a pane's preview) are recorded as the pane's.
    engine->SetHistoryRecording(fRow == nullptr);
    // A row is made with its file's size; only a size the upload adds up is news to it.
    engine->SetItemSizesKnown(fRow != nullptr);
    NFTPProgressbarManager* bars = fClient->iPM();
    if (fRow && bars) {
        NFTPProgressbarManager::SClientInfo info;
        info.busy = [engine] { return !engine->CommandFinished(); };
        info.transferStart = [engine] { return engine->RateStartTime(); };
        bars->SetupProgressbarManagerForMTM(std::move(info), &fRow->Bars());
    }
    // A row's FTP and FTPS downloads go over several connections while the
    // segmented downloads ("turboMode") are on.
    const bool segmented = fRow && bars && (gpSegmenting() || fRow->Resume().segmented) &&
                           (fServer->protocol == kProtocolFTP || fServer->protocol == kProtocolFTPS);
    if (segmented) bars->Coordinator()->TakePreferences();
    engine->SetSegmentCoordinator(segmented ? bars->Coordinator() : nullptr);
}

bool NFtpTask::Issue() {
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (!engine) return false;
    PrepareClient();
    const bool issued = engine->DoCommand(static_cast<ECommands>(fPendingCommand), fPendingList.get());
    fPendingList.reset();
    if (issued)
        fCommandRunning = true;
    else
        GiveBackClient();
    return issued;
}

void NFtpTask::EndLater(int code) {
    fScheduler.cancel(fEndTimer);
    fEndTimer = fScheduler.after(std::chrono::milliseconds(0), [this, code] {
        fEndTimer = seams::Scheduler::kNoTimer;
        fDelegate.FtpTask_CommandFinished(code, *this);
    });
}

bool NFtpTask::AbortCurrentCommand() {
    if (fWaitingForClient) {
        // Not issued yet: it ends here, after the caller has done its part.
        if (seams::ClientPool* pool = fDelegate.CM()) pool->CancelWait(this);
        fWaitingForClient = false;
        fPendingList.reset();
        EndLater(FtpAbortErr);
        return false;
    }
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (!engine || !fCommandRunning || fClient->iAborting() || fAbortRequested || engine->CommandFinished())
        return true;
    // The engine's stop request is a locked flag its waits poll: the command
    // usually ends within one of them. (Its Disconnect, called from here while
    // the command runs, would write the session's state under the worker.)
    fAbortRequested = true;
    engine->StopThread();
    fStopTimer = fScheduler.after(kStopEndLimit, [this] {
        fStopTimer = seams::Scheduler::kNoTimer;
        if (!fCommandRunning) return;
        LeaveRunningCommand();
        fDelegate.FtpTask_CommandFinished(FtpAbortErr, *this);
    });
    return false;
}

void NFtpTask::LeaveRunningCommand() {
    fScheduler.cancel(fStopTimer);
    CPortComm::ReleaseCommPort(fPort);
    OpenPort();
    if (fClient) {
        fClient->iFtp()->StopThread();
        // The pool's entry hands a busy engine to a thread that frees it once
        // the command is over.
        if (seams::ClientPool* pool = fDelegate.CM()) pool->DeallocClient(fClient);
        fClient = nullptr;
    }
    fCommandRunning = false;
    fAbortRequested = false;
}

void NFtpTask::Disconnect() {
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (!engine) return;
    if (!engine->CommandFinished()) {
        engine->StopThread();
        return;
    }
    // Closing waits for the server: never on this thread.
    engineclose::Disconnect(fClient->Engine());
}

void NFtpTask::FileTaskResponseHandler(plat::LocalPort&, std::int32_t id, const plat::Data* payload, void* info) {
    if (auto* task = static_cast<NFtpTask*>(CPortComm::GetDestObject(info))) ReadEngineMessage(id, payload, *task);
}

void NFtpTask::EngineProgress(const SProgressEvent& progress) { fDelegate.FtpTask_Progress(progress.reading, *this); }

void NFtpTask::EngineItemName(std::string_view name) {
    SWorkerQuestion named;
    named.error = FtpGetCLT;
    named.data = QByteArray(name.data(), qsizetype(name.size()));
    fDelegate.FtpTask_WFRMessage(named, *this);
}

void NFtpTask::EngineTranscript(std::string_view text) {
    fDelegate.FtpTask_Trace(QByteArray(text.data(), qsizetype(text.size())), *this);
}

void NFtpTask::EngineRateAndTimeLeft(std::uint32_t, std::uint32_t) { fDelegate.FtpTask_ProgressTO(*this); }

void NFtpTask::EngineSegments(unsigned id, const plat::Data* payload) {
    fDelegate.FtpTask_SegmentHandler(id, *this, payload);
}

void NFtpTask::EngineEnded(CPortComm*) { HandleEnd(); }

void NFtpTask::EngineQuestion(CPortComm& sender, void* request, std::uint32_t number) {
    SWorkerQuestion question;
    question.request = request;
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    if (engine && static_cast<CPortComm*>(engine) == &sender) {
        question.token = seams::AnswerToken::ForWorker(std::weak_ptr<CPortComm>(fClient->Engine()), number);
        question.error = engine->fError;
        question.buttons = engine->AnswerMask();
        question.errorText = ErrorTextOf(*engine);
    } else {
        // Not this task's engine (any more): nobody here can judge it.
        seams::AnswerToken::ForWorker(&sender, number)->answer(kAnswerYes);
        return;
    }
    fDelegate.FtpTask_WFRMessage(question, *this);
}

void NFtpTask::HandleEnd() {
    fScheduler.cancel(fStopTimer);
    fCommandRunning = false;
    ZIziClient* engine = fClient ? fClient->iFtp() : nullptr;
    int code = kEndWithoutEngine;
    QString errorText;
    // A stop the engine saw ends with the stop error of its protocol (or with
    // success when the last byte was already in): the row shows what the
    // engine says. Only a client still being aborted has no word of its own.
    if (fClient && fClient->iAborting()) {
        code = FtpAbortErr;
    } else if (engine) {
        const std::shared_ptr<const CommandResult> result = engine->LastResult();
        code = result->error;
        if (code == FtpNoErr) code = result->cancelledCode;
        errorText = ErrorTextOf(*engine);
    } else if (fAbortRequested) {
        code = FtpAbortErr;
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
