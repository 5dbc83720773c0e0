// The transfer queue: lists handed to it become rows, newest first; as many
// rows run at once as the parallel limit allows, oldest first; every end
// starts the next waiting row. It answers most engine questions of its tasks
// by a fixed table and puts the others to the user. Everything here runs on
// the main thread; nothing of the queue is stored.
//
// A message of a task costs the same with ten rows or ten thousand: the
// counts by state are kept as states change, a row's change reaches the
// window as that one row's change, and the status line is recounted at most
// every kStatusInterval.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "seams/Scheduler.h"
#include "seams/SheetRequest.h"
#include "seams/TransferQueue.h"
#include "queue/NMTMRow.h"
#include "transcript/NTrace.h"
#include "queue/QueueRowsModel.h"
#include "queue/QueueTask.h"
#include "queue/QueueTotals.h"
#include "queue/RowStates.h"
#include "queue/StopMenu.h"

class CFileInfoList;
class CServerInfo;
class FileInfoClass;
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
    // Where the rows' transcripts keep their trace files.
    struct STranscripts {
        std::optional<std::string> cacheFolder = std::nullopt;  // none: lines are shown, not recorded
        QString header = QStringLiteral("Ostrel\n");
        NTrace::WindowMaker makeWindow = {};
    };
    struct Services {
        seams::Scheduler& scheduler;
        seams::SettingsStore& settings;
        seams::Strings& strings;
        seams::Notifications& notifications;
        seams::ClientPool& clients;
        QueueFace& face;
        STranscripts transcripts = {};
    };
    // Makes the task of a new row; empty makes the program's NFtpTask.
    using TaskMaker = std::function<std::unique_ptr<QueueTask>(QueueTaskDelegate&)>;

    static constexpr std::chrono::milliseconds kRestartDelay{3000};
    static constexpr std::chrono::milliseconds kQuestionDelay{100};
    // A finished row shows "done" this long after it finished.
    static constexpr std::chrono::milliseconds kReadyDelay{500};
    // The status view follows the rows this often.
    static constexpr std::chrono::milliseconds kStatusInterval{250};
    static constexpr int kDefaultParallelTasks = 1;
    // Waiting rows set to follow a running row on its engine, one after another: this thread
    // may lag that many rows behind an engine before the engine waits for it.
    static constexpr int kFollowersPerEngine = 3;
    // A transcript line of an end code holds at most this many bytes.
    static constexpr int kEndCodeTextLimit = 1024;

    explicit NMTM(const Services& services, TaskMaker makeTask = {});
    ~NMTM() override;
    // Sounds when the queue has just gone idle (the user's ring tone or the beep, when wanted).
    void SetEndSound(std::function<void()> sound) { fEndSound = std::move(sound); }

    // Kind 0 downloads, 1 uploads. Item 0 of the list is the folder header;
    // every further item becomes one row with its own copy of the header.
    // False only without a list.
    // `resume`: the rows pick up unfinished downloads (NMTMRow::SResume).
    bool AddTasks(int kind, const CFileInfoList* items, const CServerInfo* server, const QString& remotePath,
                  const QString& localPath, const NMTMRow::SResume& resume = {});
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

    // Every row answers later file-exists questions with `code` (0: asks again).
    void AllowOverwrite(int code);
    // The same for the rows of one batch only.
    void AllowOverwrite(int code, std::int64_t batch);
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
    void RowChanged(const NMTMRow& row) override;
    void RemoveFinished();
    void RemoveAll();
    // Whether the panes showing an ended upload's folder should list it now:
    // not while another upload or download into the same place waits.
    bool ShouldRefresh(const NMTMRow& row) const;
    // Whether an ended move out of a remote folder is the last of those out
    // of that folder of that server still waiting or running.
    bool LastMoveOutOf(const NMTMRow& row) const;

    // The parallel limit (the stepper): a change starts waiting rows
    // kRestartDelay later; another change meanwhile postpones that.
    void StepperAction(int limit);
    int ParallelLimit() const { return fLimit; }

    const std::vector<std::unique_ptr<NMTMRow>>& Rows() const { return fRows; }
    // The row's place in Rows(), -1 for one not queued.
    int IndexOf(const NMTMRow& row) const;
    // Whether the row is in the queue (the pointer is only compared).
    bool IsQueued(const NMTMRow* row) const { return HasRow(row); }
    QueueRowsModel& Model() { return fModel; }
    seams::ClientPool* CM() override { return &fServices.clients; }

    // The hand-over of the windows.
    bool handOver(const seams::TransferHandOver& transfer) override;
    void cancelWaiting() override;
    void setStandingOverwriteAnswer(int code) override;
    ObserverId observeFolderChanges(FolderChangeObserver observer) override;
    ObserverId observeUploadResults(UploadResultObserver observer) override;
    void stopObserving(ObserverId id) override;

    // Task events.
    void FtpTask_Progress(const SProgressReading& progress, QueueTask& sender) override;
    // A progress payload, read by the one reader (the segment bars' reports, and tests).
    void FtpTask_Progress(const plat::Data* payload, QueueTask& sender, unsigned messageId);
    void FtpTask_ProgressTO(QueueTask& sender) override;
    void FtpTask_SegmentHandler(unsigned messageId, QueueTask& sender, const plat::Data* payload) override;
    void FtpTask_Trace(const QByteArray& text, QueueTask& sender) override;
    void FtpTask_TraceCode(int code, const QString& errorText, QueueTask& sender) override;
    void FtpTask_WFRMessage(const SWorkerQuestion& question, QueueTask& sender) override;
    bool FtpTask_CommandFinished(int code, QueueTask& sender) override;
    void FtpTask_CommandRefused(QueueTask& sender) override;
    std::shared_ptr<CUploadNames> UploadNames() override { return fUploadNames; }

signals:
    // The status line's figures changed (at most every kStatusInterval).
    void statusChanged();
    // A row began to run with none running before, or the last one ended:
    // the program holds idle sleep off meanwhile.
    void busyChanged(bool busy);

private:
    NMTMRow* RowOf(QueueTask& task) const;
    bool HasRow(const NMTMRow* row) const;
    std::unique_ptr<NMTMRow> MakeRow(int kind, const FileInfoClass& header, const FileInfoClass& item,
                                     const CServerInfo* server, const QString& remotePath, const QString& localPath);
    void InsertAtTop(std::vector<std::unique_ptr<NMTMRow>> rows);
    void EraseRows(const std::function<bool(int state)>& goes);
    void Renumber() const;
    void HandleFileExistence(const SWorkerQuestion& question, NMTMRow& row);
    // A file row whose item exists is told Skip (for it or for all): it ends skipped, not done.
    static void NoteSkip(NMTMRow& row, unsigned answer);
    // The row whose worker waits on `token`, or null once it went.
    NMTMRow* RowAsking(const seams::AnswerToken* token) const;
    // `batch`: the asking row's, whose rows an overwrite answer "to all" settles.
    void ShowQuestion(const seams::SheetRequest& request, seams::AnswerTokenPtr token, bool fileExists,
                      std::int64_t batch);
    seams::SheetRequest RequestFor(const SWorkerQuestion& question, const NMTMRow& row) const;
    void FailRefusedRow(NMTMRow& row);
    void NotifyRowEnd(const NMTMRow& row, bool failed);
    void Refresh(const NMTMRow& row);
    void TellUploadResult(const NMTMRow& row, int state);
    void MarkReadyLater(const NMTMRow& row);
    void MarkDueRowsReady();
    void StatusLater();
    // The oldest waiting row not already set to follow another: the next to start.
    NMTMRow* NextWaiting() const;
    // Sets the oldest free waiting row to follow `running` on its engine, when both rows'
    // tasks can: it then starts the moment `running` ends, without a turn of this thread.
    void ChooseFollower(NMTMRow& running);
    // `previous` ended (or goes): its follower takes the engine over when its command started
    // there; otherwise the follower waits as any row.
    void HandFollowerOn(NMTMRow& previous, QueueTask& task);
    // The follower's command runs: the row counts as started.
    void StartTaken(NMTMRow& row);
    // Forgets what `row` follows or what follows it.
    void ForgetFollowing(const NMTMRow* row);

    Services fServices;
    TaskMaker fMakeTask;
    std::vector<std::unique_ptr<NMTMRow>> fRows;  // index 0 is the newest
    std::unordered_set<const NMTMRow*> fLiveRows;  // the same rows, to find a task's row at once
    QueueRowsModel fModel{fRows, fServices.strings};
    // A row's place is fTopSerial - its serial while no row left the queue
    // since the last renumbering.
    mutable std::int64_t fTopSerial = 0;
    mutable bool fSerialsDense = true;
    std::int64_t fNextAge = 0;
    std::int64_t fLastBatch = 0;
    // Rows by state, kept as they change, so that counting costs nothing per message.
    std::array<int, kRowFailed + 1> fStateCounts{};
    // The waiting rows, oldest first: the next to start is found at once.
    std::set<std::pair<std::int64_t, NMTMRow*>> fWaiting;
    // A running row and the waiting row set to follow it on its engine; the rows so set.
    std::unordered_map<const NMTMRow*, NMTMRow*> fFollowers;
    std::unordered_set<const NMTMRow*> fFollowing;
    void CountRow(NMTMRow& row, int state, int change);
    int CountIn(int first, int last) const;
    int fLimit = kDefaultParallelTasks;
    seams::Scheduler::TimerId fRestart = seams::Scheduler::kNoTimer;
    // Renewed as a run starts (nothing runs): a listing of an earlier run answers no row.
    std::shared_ptr<CUploadNames> fUploadNames;
    seams::Scheduler::TimerId fStatusTimer = seams::Scheduler::kNoTimer;
    seams::Scheduler::TimerId fReadyTimer = seams::Scheduler::kNoTimer;
    // Finished rows and when they show "done", oldest first.
    std::deque<std::pair<const NMTMRow*, seams::Scheduler::Duration>> fReadyDue;
    bool fStartingNext = false;
    bool fCurrentProgressCleared = true;
    int fIconState = kQueueIdle;  // what the status icon shows
    std::function<void()> fEndSound;
    bool fBusy = false;           // a row runs (connecting to counting)
    std::optional<QString> fBadge;  // what the badge shows
    std::map<ObserverId, FolderChangeObserver> fFolderObservers;
    std::map<ObserverId, UploadResultObserver> fResultObservers;
    ObserverId fNextObserver = 1;
};
