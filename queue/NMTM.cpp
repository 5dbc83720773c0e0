#include "queue/NMTM.h"

#include <QPointer>

#include <algorithm>

#include "seams/DesktopSignals.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/FtpClient.h"
#include "queue/NFtpTask.h"
#include "queue/QueueFace.h"
#include "queue/RowStates.h"

namespace {

constexpr std::uint32_t kFolderAttribute = 0x04;

// Row action codes (the row buttons and the stop menu).
constexpr int kActionAnswerYes = 1;
constexpr int kActionRefuse = 2;
constexpr int kActionYesToAll = 4;
constexpr int kActionRestart = 6;
constexpr int kActionStop = 7;
constexpr int kActionResumeAll = 128;

QString ShownNameOf(const FileInfoClass& item) {
    if (const plat::UString* shown = item.displayName.Get()) return seams::ToQString(*shown);
    return QString::fromUtf8(item.name.c_str());
}

}  // namespace

NMTM::NMTM(const Services& services, TaskMaker makeTask)
    : fServices(services), fMakeTask(std::move(makeTask)) {
    if (!fMakeTask) {
        seams::Scheduler& scheduler = services.scheduler;
        fMakeTask = [&scheduler](QueueTaskDelegate& delegate) {
            return std::make_unique<NFtpTask>(delegate, scheduler);
        };
    }
    fServices.face.showStatusIcon(kQueueIdle);
}

NMTM::~NMTM() {
    fServices.scheduler.cancel(fRestart);
    fRows.clear();  // the tasks give their clients back while the pool stands
}

// ---- Adding

bool NMTM::AddTasks(int kind, const CFileInfoList* items, const CServerInfo* server, const QString& remotePath,
                    const QString& localPath) {
    if (!items) return false;
    auto* list = const_cast<CFileInfoList*>(items);
    FileInfoClass* header = nullptr;
    int index = 0;
    if (list->Get(header, index)) {
        FileInfoClass* item = nullptr;
        while (list->Get(item, index)) {
            CFileInfoList pair;
            pair.Add(new FileInfoClass(*header));
            pair.Add(new FileInfoClass(*item));
            auto row = std::make_unique<NMTMRow>(kind, ShownNameOf(*item), item->size,
                                                 (item->attributes & kFolderAttribute) != 0, this);
            std::unique_ptr<QueueTask> task = fMakeTask(*this);
            if (server) task->SetServerInfo(*server);
            if (kind == kRowDownload) {
                row->SetCommand(cmdGetOneItem, &pair);
                row->SetFrom(remotePath, localPath);
            } else if (kind == kRowUpload) {
                row->SetCommand(cmdPutOneItem, &pair);
                row->SetFrom(localPath, remotePath);
            }
            row->SetFtpTask(std::move(task));
            NMTMRow& added = *row;
            AddTask(std::move(row));
            Start(added);
        }
    }
    UpdateDock(true);
    return true;
}

void NMTM::AddTask(std::unique_ptr<NMTMRow> row) {
    if (!row) return;
    fLiveRows.insert(row.get());
    ++fStateCounts[std::size_t(row->State())];
    fRows.insert(fRows.begin(), std::move(row));
    emit changed();
}

void NMTM::RemoveTask(NMTMRow* row) {
    const auto found = std::find_if(fRows.begin(), fRows.end(), [row](const auto& held) { return held.get() == row; });
    if (found == fRows.end()) return;
    fLiveRows.erase(row);
    --fStateCounts[std::size_t(row->State())];
    fRows.erase(found);
    emit changed();
}

bool NMTM::HasRow(const NMTMRow* row) const { return row && fLiveRows.count(row) > 0; }

void NMTM::EraseRows(const std::function<bool(int state)>& goes) {
    std::erase_if(fRows, [&](const auto& row) {
        if (!goes(row->State())) return false;
        fLiveRows.erase(row.get());
        --fStateCounts[std::size_t(row->State())];
        return true;
    });
    emit changed();
}

// ---- Starting and stopping

bool NMTM::Start(NMTMRow& row) {
    row.SetState(kRowWaiting);
    if (CountActiveTasks() >= fLimit) return false;
    row.SetTaskType(2);
    if (!row.Task() || !row.Task()->BeginAsyncCommand(row.Command(), row.Param())) {
        // A refused command must not hold a parallel slot for ever.
        FailRefusedRow(row);
        return true;
    }
    row.SetState(kRowConnecting);
    if (!fServices.face.windowVisible()) fServices.face.showPanel(false);
    return true;
}

void NMTM::StartNextTask() {
    if (fStartingNext) return;  // a refusal inside a start: the walk below goes on
    fStartingNext = true;
    for (auto index = fRows.size(); index-- > 0;) {
        if (index >= fRows.size()) continue;
        NMTMRow& row = *fRows[index];
        if (row.State() == kRowWaiting && !Start(row)) break;
    }
    fStartingNext = false;
    UpdateStatus();
}

void NMTM::StepperAction(int limit) {
    fLimit = limit;
    fServices.scheduler.cancel(fRestart);
    fRestart = fServices.scheduler.after(kRestartDelay, [this] {
        fRestart = seams::Scheduler::kNoTimer;
        StartNextTask();
    });
}

void NMTM::Stop(NMTMRow& row) {
    QueueTask* task = row.Task();
    if (row.State() == kRowStopped) {
        if (task) task->Disconnect();
        row.SetState(kRowAborted);
        return;
    }
    if (task) task->AbortCurrentCommand();
}

void NMTM::MTMRowActionHandler(int code, NMTMRow& row) {
    switch (code) {
        case kActionAnswerYes: case kActionYesToAll: case kActionResumeAll:
            if (row.PortComm()) row.PortComm()->answer(unsigned(code));
            row.SetPortComm(nullptr);
            row.SetTaskType(2);
            break;
        case kActionRefuse:
            row.SetState(kRowStopped);
            if (row.PortComm()) row.PortComm()->answer(kAnswerCancel);
            row.SetPortComm(nullptr);
            break;
        case kActionRestart:
            row.setIAllowErrors(0);
            row.setIAllowOverwrite(0);
            row.setITime(0);
            row.setIRate(0);
            Start(row);
            break;
        case kActionStop:
            Stop(row);
            row.SetState(kRowStopped);
            break;
        default: break;
    }
    UpdateStatus();
}

void NMTM::StopAll() {
    for (auto& row : fRows)
        if (IsStoppable(row->State())) row->MTMRowStop();
    UpdateStatus();
}

std::vector<SStopMenuItem> NMTM::StopTasks() const {
    std::vector<QString> names;
    std::vector<int> states;
    for (const auto& row : fRows) {
        names.push_back(row->pFileName());
        states.push_back(row->State());
    }
    return BuildStopMenu(names, states, fServices.strings.Localized("MTMstopAll"));
}

void NMTM::StopMenuAction(const SStopMenuItem& item) {
    if (item.kind == SStopMenuItem::kStopAll) {
        StopAll();
    } else if (item.kind == SStopMenuItem::kRow && item.row >= 0 && std::size_t(item.row) < fRows.size()) {
        fRows[std::size_t(item.row)]->MTMRowAction(item.tag);
    }
}

void NMTM::AllowOverwrite(int code) {
    for (auto& row : fRows) row->setIAllowOverwrite(code);
}

void NMTM::CancelWaitingTransfers(const seams::AnswerToken* except) {
    AllowOverwrite(0);
    for (auto& row : fRows) {
        const int state = row->State();
        if ((state == kRowWaiting || state == kRowQuestion) && row->PortComm().get() != except) row->MTMRowStop();
    }
}

void NMTM::FailRefusedRow(NMTMRow& row) {
    const QByteArray note = QByteArray(1, char(kRTFNotice)) + fServices.strings.Localized("MTMCmdRefused").toUtf8();
    row.AppendText(note);
    row.SetState(kRowFailed);
    UpdateStatus();
}

// ---- Counting

void NMTM::RowStateChanged(const NMTMRow& row, int from, int to) {
    if (!HasRow(&row)) return;  // a row being made counts once it is added
    --fStateCounts[std::size_t(from)];
    ++fStateCounts[std::size_t(to)];
}

int NMTM::CountIn(int first, int last) const {
    int count = 0;
    for (int state = first; state <= last; ++state) count += fStateCounts[std::size_t(state)];
    return count;
}

int NMTM::CountActiveTasks() const { return CountIn(kRowConnecting, kRowTransferring); }

int NMTM::NumberOfTransfers() const { return CountIn(kRowTransferring, kRowCounting); }

bool NMTM::TransferInProgress(int* unfinished, int* errors) const {
    const int open = CountIn(kRowWaiting, kRowCounting);
    if (unfinished) *unfinished = open;
    if (errors) *errors = fStateCounts[kRowFailed];
    return open > 0;
}

int NMTM::MainState() const {
    int unfinished = 0, errors = 0;
    TransferInProgress(&unfinished, &errors);
    return MainStateFor(unfinished > 0, errors > 0);
}

QueueTotals NMTM::WyznaczIleCzego() const { return Status().totals; }

SQueueStatus NMTM::Status() const {
    std::vector<SRowFigures> figures;
    figures.reserve(fRows.size());
    for (const auto& row : fRows) figures.push_back(row->Figures());
    return CountStatus(figures);
}

void NMTM::UpdateStatus() {
    if (CountIn(kRowWaiting, kRowCounting) == 0)
        for (auto& row : fRows) row->setICurrProgress(false);  // the next batch starts a fresh progress
    emit changed();
}

void NMTM::UpdateDock(bool notify) {
    const int state = MainState();
    const bool iconChanged = state != fIconState;
    fIconState = state;
    fServices.face.showStatusIcon(state);
    if (iconChanged && IsIdle(state) && notify && fServices.settings.boolValue("notifTransfer2", false) &&
        fServices.settings.boolValue("notifyOnce", false)) {
        fServices.notifications.notifyNamed(QStringLiteral("Queue Manager tasks finished"),
                                            fServices.strings.Localized("GrowlTransfer"),
                                            fServices.strings.Localized(state == kQueueIdle ? "TQReady" : "TQErrors"));
    }
    int unfinished = 0;
    TransferInProgress(&unfinished, nullptr);
    fServices.face.setBadge(BadgeText(std::uint64_t(unfinished)));
}

void NMTM::RemoveFinished() {
    EraseRows([](int state) { return state == kRowFinished || state == kRowFailed; });
}

void NMTM::RemoveAll() {
    EraseRows([](int state) { return state == kRowFinished || state == kRowAborted || state == kRowFailed; });
}

// ---- The windows' hand-over

bool NMTM::handOver(const seams::TransferHandOver& transfer) {
    int kind = -1;
    if (transfer.command == cmdGetOneItem) kind = kRowDownload;
    if (transfer.command == cmdPutOneItem) kind = kRowUpload;
    if (kind < 0) return false;
    return AddTasks(kind, transfer.items.get(), transfer.server.get(), transfer.remoteFolder, transfer.localFolder);
}

void NMTM::cancelWaiting() { CancelWaitingTransfers(nullptr); }

void NMTM::setStandingOverwriteAnswer(int code) { AllowOverwrite(code); }
