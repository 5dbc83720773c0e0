#include "queue/NFtpTask.h"

#include "seams/ClientPool.h"
#include "seams/UStringQt.h"
#include "core/CString.h"
#include "core/ProtocolFacts.h"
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

// The same server, port, protocol, user and upload permissions: what a pool's engine is chosen by.
bool SameSession(const CServerInfo& a, const CServerInfo& b) {
    return a.addr == b.addr && a.user == b.user && a.protocol == b.protocol && a.setperm == b.setperm &&
           (!a.setperm || a.permval == b.permval);
}

// The record is served by the FTP client (plain or over TLS): its own segments and upload names.
bool OverFtp(const CServerInfo& record) { return ProtocolFacts(record.protocol).client == EProtocolClient::kFtp; }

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
    // A name another port holds would take this task's messages away: it is passed over.
    fPort = CPortComm::CreateCommPort(
        this, [&prefix] { return NAppHelp::CreateUniqueString(&prefix); }, &NFtpTask::FileTaskResponseHandler, &fPortName);
}

NFtpTask::~NFtpTask() {
    fScheduler.cancel(fStopTimer);
    fScheduler.cancel(fEndTimer);
    CPortComm::ReleaseCommPort(fPort);
    // A command that started where it followed, with nobody to hear it: it stops.
    if (const std::shared_ptr<ZIziClient> followed = fFollowed.lock(); followed && WithdrawFollowing() == int(ZIziClient::EFollower::kStarted))
        followed->StopThread();
    DropHandedOn();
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
    if (const std::shared_ptr<ZIziClient> followed = fFollowed.lock()) {
        if (WithdrawFollowing() == int(ZIziClient::EFollower::kStarted)) {
            // It started where it was to follow and nobody took it over: it stops there, and
            // its last messages go to a port nobody listens at.
            followed->StopThread();
            CPortComm::ReleaseCommPort(fPort);
            OpenPort();
        }
    }
    fFollowed.reset();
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
    engine->SetUploadNames(UploadNamesForRow(fPendingCommand));
    PrepareBars();
    NFTPProgressbarManager* bars = fClient->iPM();
    const bool segmented = bars && Segmented();
    if (segmented) bars->Coordinator()->TakePreferences();
    engine->SetSegmentCoordinator(segmented ? bars->Coordinator() : nullptr);
}

// Only a row's first upload asks the queue's listing about its name: one started again
// may have left a part of its own since the listing was taken, so it asks the server.
std::shared_ptr<CUploadNames> NFtpTask::UploadNamesForRow(int command) const {
    if (command != cmdPutOneItem || !fRow || !fServer || !OverFtp(*fServer)) return nullptr;
    const bool first = !fRow->IssuedBefore() && !fRow->Resume().existing;
    fRow->SetIssuedBefore();
    return first ? fDelegate.UploadNames() : nullptr;
}

// A row's FTP and FTPS downloads go over several connections while the
// segmented downloads ("turboMode") are on.
bool NFtpTask::Segmented() const {
    return fRow && fServer && (gpSegmenting() || fRow->Resume().segmented) && OverFtp(*fServer);
}

void NFtpTask::PrepareBars() {
    NFTPProgressbarManager* bars = fClient ? fClient->iPM() : nullptr;
    if (!fRow || !bars) return;
    ZIziClient* engine = fClient->iFtp();
    NFTPProgressbarManager::SClientInfo info;
    info.busy = [engine] { return !engine->CommandFinished(); };
    info.transferStart = [engine] { return engine->RateStartTime(); };
    bars->SetupProgressbarManagerForMTM(std::move(info), &fRow->Bars());
}

bool NFtpTask::FollowOn(QueueTask& running, int command, const CFileInfoList* list) {
    auto* before = dynamic_cast<NFtpTask*>(&running);
    seams::ClientPool* pool = fDelegate.CM();
    if (!before || before == this || !pool || !fServer || !list || fClient || fWaitingForClient || fCommandRunning ||
        Follows())
        return false;
    if (command != cmdGetOneItem && command != cmdPutOneItem) return false;
    // The task before runs on its engine, or itself waits to follow there.
    std::shared_ptr<ZIziClient> engine = before->fFollowed.lock();
    if (before->fAbortRequested) return false;
    if (!engine) {
        if (!before->fClient || !before->fCommandRunning || before->fClient->iAborting() ||
            !pool->Serves(before->fClient, *fServer))
            return false;
        engine = before->fClient->Engine();
    } else if (!before->fServer || !SameSession(*before->fServer, *fServer)) {
        // The task before was found fit for the engine; a record the same in what the pool
        // compares is too.
        return false;
    }
    // Segments take connections of their own: such a row starts as any other.
    if (Segmented() || before->Segmented() || engine->SegmentCoordinator()) return false;
    ZIziClient::SFollower next;
    next.command = static_cast<ECommands>(command);
    next.list = std::make_unique<CFileInfoList>(*list);
    next.portName = fPortName;
    // What PrepareClient sets for a command of its own.
    next.trace = fRow ? kTraceWithSegments : kTraceNone;
    next.recordHistory = fRow == nullptr;
    next.itemSizesKnown = fRow != nullptr;
    next.uploadNames = UploadNamesForRow(command);
    next.prefs = SEnginePrefs::Take();
    if (!engine->FollowWith(before->fPortName, std::move(next))) return false;
    fFollowed = engine;
    fAbortRequested = false;
    if (command == cmdGetOneItem) {
        FileInfoClass* item = nullptr;
        int index = 1;
        if (const_cast<CFileInfoList*>(list)->Get(item, index)) fFName = QString::fromUtf8(item->name.c_str());
    }
    return true;
}

int NFtpTask::WithdrawFollowing() {
    const std::shared_ptr<ZIziClient> followed = fFollowed.lock();
    if (!followed) return int(ZIziClient::EFollower::kNone);
    const ZIziClient::EFollower outcome = followed->WithdrawFollower(fPortName);
    if (outcome != ZIziClient::EFollower::kStarted) fFollowed.reset();
    return int(outcome);
}

bool NFtpTask::HandOnIfFollowed() {
    if (!fClient || fClient->iFtp()->FollowerOf(fPortName).Empty()) return false;
    fScheduler.cancel(fStopTimer);
    fHandedOn = fClient;
    fClient = nullptr;
    fCommandRunning = false;
    fAbortRequested = false;
    return true;
}

void NFtpTask::DropHandedOn() {
    if (!fHandedOn) return;
    fHandedOn->iFtp()->StopThread();
    if (seams::ClientPool* pool = fDelegate.CM()) pool->DeallocClient(fHandedOn);
    fHandedOn = nullptr;
}

bool NFtpTask::TakeOver(QueueTask& previous) {
    auto* before = dynamic_cast<NFtpTask*>(&previous);
    const std::shared_ptr<ZIziClient> followed = fFollowed.lock();
    seams::ClientPool* pool = fDelegate.CM();
    if (!before || !followed || !pool) return false;
    // The task before may not have heard of its end yet (its row is going).
    (void)before->HandOnIfFollowed();
    if (!before->fHandedOn || before->fHandedOn->Engine() != followed ||
        !(followed->FollowerOf(before->fPortName) == fPortName) || !pool->PassClient(before->fHandedOn, before, this))
        return false;
    followed->FollowerTaken(fPortName);
    fFollowed.reset();
    fClient = before->fHandedOn;
    before->fHandedOn = nullptr;
    fCommandRunning = true;
    PrepareBars();
    if (fAbortRequested) ArmStopLimit();
    return true;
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
    if (Follows()) {
        if (WithdrawFollowing() != int(ZIziClient::EFollower::kStarted)) return true;
        // It started where it followed: it stops there, and ends once this task has the engine.
        if (const std::shared_ptr<ZIziClient> followed = fFollowed.lock()) followed->StopThread();
        fAbortRequested = true;
        return false;
    }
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
    // The command has ended and the engine went on with another row's: its end is on the way.
    if (!engine->FollowerOf(fPortName).Empty()) return true;
    // The engine's stop request is a locked flag its waits poll: the command
    // usually ends within one of them. (Its Disconnect, called from here while
    // the command runs, would write the session's state under the worker.)
    fAbortRequested = true;
    engine->StopThread();
    ArmStopLimit();
    return false;
}

void NFtpTask::ArmStopLimit() {
    fScheduler.cancel(fStopTimer);
    fStopTimer = fScheduler.after(kStopEndLimit, [this] {
        fStopTimer = seams::Scheduler::kNoTimer;
        if (!fCommandRunning) return;
        LeaveRunningCommand();
        fDelegate.FtpTask_CommandFinished(FtpAbortErr, *this);
    });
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
    if (!engine || !engine->FollowerOf(fPortName).Empty()) return;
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
        // Not this task's engine (any more): nobody here can judge it. A command of this task's
        // that asks before the task has its engine is stopped, never answered for the user.
        const std::shared_ptr<ZIziClient> followed = fFollowed.lock();
        const bool mine = followed && static_cast<CPortComm*>(followed.get()) == &sender;
        seams::AnswerToken::ForWorker(&sender, number)->answer(mine ? kAnswerCancel : kAnswerYes);
        return;
    }
    fDelegate.FtpTask_WFRMessage(question, *this);
}

void NFtpTask::HandleEnd() {
    fScheduler.cancel(fStopTimer);
    if (HandOnIfFollowed()) {
        // Ended cleanly, and the engine went on with the next row's command: that row's task
        // takes the lease over while the queue hears this end.
        fDelegate.FtpTask_CommandFinished(FtpNoErr, *this);
        DropHandedOn();
        return;
    }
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
