// The transfer queue: lists handed to it become rows, newest first; as many
// rows run at once as the parallel limit allows, oldest first; every end
// starts the next waiting row. It answers most engine questions of its tasks
// by a fixed table and puts the others to the user. Everything here runs on
// the main thread; nothing of the queue is stored.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "seams/Scheduler.h"
#include "seams/SheetRequest.h"
#include "seams/TransferQueue.h"
#include "queue/NMTMRow.h"
#include "queue/QueueTask.h"
#include "queue/QueueTotals.h"
#include "queue/RowStates.h"
#include "queue/StopMenu.h"

class CFileInfoList;
class CServerInfo;
class QueueFace;
namespace seams {
class ClientPool;
class Notifications;
class SettingsStore;
class Strings;
}

class NMTM : public QObject, public seams::TransferQueue, public NMTMRow::Delegate, public QueueTaskDelegate {
    Q_OBJECT
public:
    struct Services {
        seams::Scheduler& scheduler;
        seams::SettingsStore& settings;
        seams::Strings& strings;
        seams::Notifications& notifications;
        seams::ClientPool& clients;
        QueueFace& face;
    };
    // Makes the task of a new row; empty makes the program's NFtpTask.
    using TaskMaker = std::function<std::unique_ptr<QueueTask>(QueueTaskDelegate&)>;

    static constexpr std::chrono::milliseconds kRestartDelay{3000};
    static constexpr std::chrono::milliseconds kQuestionDelay{100};
    static constexpr int kDefaultParallelTasks = 1;
    // A transcript line of an end code holds at most this many bytes.
    static constexpr int kEndCodeTextLimit = 1024;

    explicit NMTM(const Services& services, TaskMaker makeTask = {});
    ~NMTM() override;

    // Kind 0 downloads, 1 uploads. Item 0 of the list is the folder header;
    // every further item becomes one row with its own copy of the header.
    // False only without a list.
    bool AddTasks(int kind, const CFileInfoList* items, const CServerInfo* server, const QString& remotePath,
                  const QString& localPath);
    void AddTask(std::unique_ptr<NMTMRow> row);
    void RemoveTask(NMTMRow* row);

    bool Start(NMTMRow& row);
    void StartNextTask();
    void Stop(NMTMRow& row);
    void StopAll();
    void MTMRowActionHandler(int code, NMTMRow& row) override;
    // The stop buttons' menu over the current rows.
    std::vector<SStopMenuItem> StopTasks() const;
    // Runs a stop-menu item: a row's stop or "stop all".
    void StopMenuAction(const SStopMenuItem& item);

    void AllowOverwrite(int code);
    // Stops every row waiting or asking, except the one asking through `except`.
    void CancelWaitingTransfers(const seams::AnswerToken* except);

    int CountActiveTasks() const;
    int NumberOfTransfers() const;
    bool TransferInProgress(int* unfinished = nullptr, int* errors = nullptr) const;
    int MainState() const;
    QueueTotals WyznaczIleCzego() const;
    SQueueStatus Status() const;
    void UpdateStatus();
    void UpdateDock(bool notify) override;
    void RowStateChanged(const NMTMRow& row, int from, int to) override;
    void RemoveFinished();
    void RemoveAll();

    // The parallel limit (the stepper): a change starts waiting rows
    // kRestartDelay later; another change meanwhile postpones that.
    void StepperAction(int limit);
    int ParallelLimit() const { return fLimit; }

    const std::vector<std::unique_ptr<NMTMRow>>& Rows() const { return fRows; }
    seams::ClientPool* CM() override { return &fServices.clients; }

    // The hand-over of the windows.
    bool handOver(const seams::TransferHandOver& transfer) override;
    void cancelWaiting() override;
    void setStandingOverwriteAnswer(int code) override;

    // Task events.
    void FtpTask_Progress(const plat::Data* payload, QueueTask& sender, unsigned messageId) override;
    void FtpTask_ProgressTO(QueueTask& sender) override;
    void FtpTask_SegmentHandler(unsigned messageId, QueueTask& sender, const plat::Data* payload) override;
    void FtpTask_Trace(const QByteArray& text, QueueTask& sender) override;
    void FtpTask_TraceCode(int code, const QString& errorText, QueueTask& sender) override;
    void FtpTask_WFRMessage(const SWorkerQuestion& question, QueueTask& sender) override;
    bool FtpTask_CommandFinished(int code, QueueTask& sender) override;
    void FtpTask_CommandRefused(QueueTask& sender) override;

signals:
    // Rows, states or figures changed.
    void changed();

private:
    NMTMRow* RowOf(QueueTask& task) const;
    bool HasRow(const NMTMRow* row) const;
    void EraseRows(const std::function<bool(int state)>& goes);
    void HandleFileExistence(const SWorkerQuestion& question, NMTMRow& row);
    void ShowQuestion(const seams::SheetRequest& request, seams::AnswerTokenPtr token, bool fileExists);
    seams::SheetRequest RequestFor(const SWorkerQuestion& question, const NMTMRow& row) const;
    void FailRefusedRow(NMTMRow& row);
    void NotifyRowEnd(const NMTMRow& row, bool failed);
    void RemoveOfflineInfoFor(NMTMRow& row);

    Services fServices;
    TaskMaker fMakeTask;
    std::vector<std::unique_ptr<NMTMRow>> fRows;  // index 0 is the newest
    std::unordered_set<const NMTMRow*> fLiveRows;  // the same rows, to find a task's row at once
    // Rows by state, kept as they change, so that counting costs nothing per message.
    std::array<int, kRowFailed + 1> fStateCounts{};
    int CountIn(int first, int last) const;
    int fLimit = kDefaultParallelTasks;
    seams::Scheduler::TimerId fRestart = seams::Scheduler::kNoTimer;
    bool fStartingNext = false;
    int fIconState = kQueueIdle;  // what the status icon shows
};
