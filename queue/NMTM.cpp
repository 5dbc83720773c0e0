/*
 * Keeps the transfer queue: rows stand newest first in fRows, and waiting ones start oldest first
 * while fewer than fLimit are active. AddTasks turns a list of items into rows, Start issues a
 * row's command through its task, and the row's state changes come back through RowStateChanged.
 * That method updates the per-state counts and the waiting rows, from which the limit, the badge,
 * the busy signal and the next start are worked out without walking the queue. A waiting row can
 * also be linked to a running one so that its command follows on the same engine; fFollowers and
 * fFollowing hold these links and must change together. Rows are known by address in fLiveRows, so
 * a row is entered there and counted when it joins, and taken out of both when it goes.
 */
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
// The three accepting codes go to the engine unchanged as the answer to its question, so they
// cannot be renumbered for the menu's sake alone. A refusal is sent as kAnswerCancel instead.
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
        // Captures the scheduler itself and not the services parameter, because the maker is still
        // called long after the constructor has returned.
        fMakeTask = [&scheduler](QueueTaskDelegate& delegate) {
            return std::make_unique<NFtpTask>(delegate, scheduler);
        };
    }
    // UpdateDock shows the icon only when the state changes, so the first one is shown here.
    fServices.face.showStatusIcon(kQueueIdle);
}

// The timers go first because their callbacks capture this object.
NMTM::~NMTM() {
    fServices.scheduler.cancel(fRestart);
    fServices.scheduler.cancel(fStatusTimer);
    fServices.scheduler.cancel(fReadyTimer);
    fModel.BeginReset();
    // Emptied before the rows die: a state change reported while a row is being destroyed then
    // finds HasRow false, and RowStateChanged leaves the counts and links alone.
    fLiveRows.clear();
    fFollowers.clear();
    fFollowing.clear();
    fRows.clear();  // the tasks give their clients back while the pool stands
    fModel.EndReset();
}

// ---- Adding

std::unique_ptr<NMTMRow> NMTM::MakeRow(int kind, const FileInfoClass& header, const FileInfoClass& item,
                                       const CServerInfo* server, const QString& remotePath,
                                       const QString& localPath) {
    // The command's list has the shape of the batch it came from, the header first and then the
    // item, but with one item only.
    CFileInfoList pair;
    pair.Add(new FileInfoClass(header));
    pair.Add(new FileInfoClass(item));
    auto row = std::make_unique<NMTMRow>(kind, ShownNameOf(item), item.size, (item.attributes & kFolderAttribute) != 0,
                                         this);
    const STranscripts& transcripts = fServices.transcripts;
    row->SetTrace(std::make_unique<NTrace>(transcripts.cacheFolder, transcripts.header, transcripts.makeWindow));
    std::unique_ptr<QueueTask> task = fMakeTask(*this);
    if (server) task->SetServerInfo(*server);
    // The kind decides both the command and which side is the source. Any other kind leaves the
    // row without a command.
    if (kind == kRowDownload) {
        row->SetCommand(cmdGetOneItem, &pair);
        row->SetFrom(remotePath, localPath);
    } else if (kind == kRowUpload) {
        row->SetCommand(cmdPutOneItem, &pair);
        row->SetFrom(localPath, remotePath);
    }
    row->SetFtpTask(std::move(task));
    return row;
}

// Returns false only for a null list; a list that is empty or holds just the header adds no row
// and still returns true. Items A, B, C become rows C, B, A from the top down, yet are started as
// A, B, C.
bool NMTM::AddTasks(int kind, const CFileInfoList* items, const CServerInfo* server, const QString& remotePath,
                    const QString& localPath, const NMTMRow::SResume& resume) {
    if (!items) return false;
    auto* list = const_cast<CFileInfoList*>(items);
    FileInfoClass* header = nullptr;
    int index = 0;
    // The first entry is the header: it goes into each row's list but gets no row itself, and
    // index carries on from there to the items.
    if (list->Get(header, index)) {
        // The whole batch goes in as one block, newest (the list's last item) on top.
        std::vector<std::unique_ptr<NMTMRow>> batch;
        batch.reserve(std::size_t(std::max(0, list->GetCount() - 1)));
        FileInfoClass* item = nullptr;
        while (list->Get(item, index)) {
            batch.push_back(MakeRow(kind, *header, *item, server, remotePath, localPath));
            batch.back()->SetResume(resume);
        }
        // Taken before the batch is reversed and moved away, to keep the starting order. The
        // pointers stay good because the move hands over the unique_ptrs, not the rows.
        std::vector<NMTMRow*> added;
        for (const auto& row : batch) added.push_back(row.get());
        std::reverse(batch.begin(), batch.end());
        InsertAtTop(std::move(batch));
        // Each starts at once while a slot is free; the first that cannot
        // leaves the rest waiting as well.
        for (NMTMRow* row : added)
            if (!Start(*row)) break;
    }
    UpdateDock(true);
    return true;
}

// Unlike AddTasks this starts nothing; a waiting row added here is picked up by the next
// StartNextTask.
void NMTM::AddTask(std::unique_ptr<NMTMRow> row) {
    if (!row) return;
    std::vector<std::unique_ptr<NMTMRow>> one;
    one.push_back(std::move(row));
    InsertAtTop(std::move(one));
}

// A row's index is fTopSerial minus its serial, so adding on top renumbers nobody. With fTopSerial
// at 10, a block of three gets 11, 12 and 13 from its last row up; its last row is then at 13 - 11
// = 2, and the old top row, serial 10, at 3.
void NMTM::InsertAtTop(std::vector<std::unique_ptr<NMTMRow>> rows) {
    if (rows.empty()) return;
    fModel.BeginAddAtTop(int(rows.size()));
    const std::int64_t batch = ++fLastBatch;
    // The block's last row is the oldest of it: it gets the smallest serial.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        (*row)->SetSerial(++fTopSerial);
        (*row)->SetAge(++fNextAge);
        (*row)->SetBatch(batch);
        fLiveRows.insert(row->get());
        // The age must be set by now, as CountRow files a waiting row under it.
        CountRow(**row, (*row)->State(), +1);
    }
    fRows.insert(fRows.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    fModel.EndAdd();
    StatusLater();
}

// The order matters: the follower is handed on while the row and its task still exist, then the
// links are dropped, and only then does the row leave the live set, the counts and fRows. A null
// or unknown row is ignored.
void NMTM::RemoveTask(NMTMRow* row) {
    const int index = row && HasRow(row) ? IndexOf(*row) : -1;
    if (index < 0) return;
    // A command that started after this row's on its engine goes on as its own row's.
    if (const auto follower = fFollowers.find(row); follower != fFollowers.end() && row->Task())
        HandFollowerOn(*row, *row->Task());
    ForgetFollowing(row);
    fModel.BeginRemove(index);
    fLiveRows.erase(row);
    CountRow(*row, row->State(), -1);
    fRows.erase(fRows.begin() + index);
    // The rows below have moved up while their serials have not. With 13, 12 and 11, removing 12
    // puts 11 at index 1, but 13 - 11 still says 2 until Renumber runs.
    fSerialsDense = false;
    fModel.EndRemove();
    StatusLater();
}

// Compares the address only and does not touch the row, so it may be asked about a row that has
// since been destroyed.
bool NMTM::HasRow(const NMTMRow* row) const { return row && fLiveRows.count(row) > 0; }

// Gives -1 for a row not in the queue. The serials are put right only here, on the first lookup
// after a removal, so removing many rows costs one renumbering.
int NMTM::IndexOf(const NMTMRow& row) const {
    if (!HasRow(&row)) return -1;
    if (!fSerialsDense) Renumber();
    return int(fTopSerial - row.Serial());
}

// Counts down from the unchanged fTopSerial, so that rows added later can go on counting up from
// it.
void NMTM::Renumber() const {
    for (std::size_t index = 0; index < fRows.size(); ++index)
        fRows[index]->SetSerial(fTopSerial - std::int64_t(index));
    fSerialsDense = true;
}

// Takes out the rows whose state the predicate accepts, as one model reset instead of one removal
// per row. Links, live set and counts are cleared while the row still exists, since CountRow needs
// its age.
void NMTM::EraseRows(const std::function<bool(int state)>& goes) {
    fModel.BeginReset();
    std::erase_if(fRows, [&](const auto& row) {
        if (!goes(row->State())) return false;
        ForgetFollowing(row.get());
        fLiveRows.erase(row.get());
        CountRow(*row, row->State(), -1);
        return true;
    });
    fSerialsDense = false;
    fModel.EndReset();
    StatusLater();
}

void NMTM::RowChanged(const NMTMRow& row) {
    const int index = IndexOf(row);
    if (index >= 0) fModel.RowChanged(index);
}

// ---- Starting and stopping

bool NMTM::Start(NMTMRow& row) {
    // Set before the limit is checked, so that a row restarted while all slots are taken stays in
    // the queue as a waiting one.
    row.SetState(kRowWaiting);
    const int active = CountActiveTasks();
    if (active >= fLimit) return false;
    // What is known of the upload folders is shared by transfers that overlap. A start out of a
    // quiet queue, with nothing active and no row set to follow, begins with a new one.
    if ((active == 0 && fFollowing.empty()) || !fUploadNames) fUploadNames = std::make_shared<CUploadNames>();
    // Started on its own: it follows nothing any more (its task takes its command back).
    if (fFollowing.count(&row)) ForgetFollowing(&row);
    row.SetTaskType(kRowRunningView);
    if (!row.Task() || !row.Task()->BeginAsyncCommand(row.Command(), row.Param())) {
        // A refused command must not hold a parallel slot for ever.
        FailRefusedRow(row);
        // True although nothing runs: no slot was taken, so the callers' loops may go on to the
        // next row. False means only that the limit is reached.
        return true;
    }
    row.SetState(kRowConnecting);
    if (!fServices.face.windowVisible()) fServices.face.showPanel(false);
    ChooseFollower(row);
    return true;
}

// Rows set to follow are still in the waiting state, so they have to be passed over here;
// otherwise they would be started a second time on their own.
NMTMRow* NMTM::NextWaiting() const {
    // The rows set to follow are at most one per running row.
    for (const auto& [age, row] : fWaiting)
        if (!fFollowing.count(row)) return row;
    return nullptr;
}

void NMTM::ChooseFollower(NMTMRow& running) {
    // Only within the parallel limit: a lowered limit ends the run of followers.
    if (!running.Task() || CountActiveTasks() > fLimit || running.State() != kRowConnecting) return;
    // Each row of the run follows the one before it; the run is kept kFollowersPerEngine long.
    NMTMRow* tail = &running;
    // Links already made use up steps too, so a full run is only walked and not lengthened. If the
    // length were 3 and A led B, C and D, then once B has taken over, C and D use two steps and
    // one new row is linked after D.
    for (int depth = 0; depth < kFollowersPerEngine; ++depth) {
        if (const auto found = fFollowers.find(tail); found != fFollowers.end()) {
            tail = found->second;
            continue;
        }
        NMTMRow* next = NextWaiting();
        // When the running task does not accept the command, no link is made: the row stays an
        // ordinary waiting one and NextWaiting offers it again.
        if (!next || !next->Task() || !tail->Task() ||
            !next->Task()->FollowOn(*tail->Task(), next->Command(), next->Param()))
            return;
        fFollowers.emplace(tail, next);
        fFollowing.insert(next);
        tail = next;
    }
}

// Both halves of the link are dropped before the take-over is tried. If it fails, the follower is
// simply a waiting row again and can start on its own.
void NMTM::HandFollowerOn(NMTMRow& previous, QueueTask& task) {
    const auto found = fFollowers.find(&previous);
    if (found == fFollowers.end()) return;
    NMTMRow* follower = found->second;
    fFollowers.erase(found);
    fFollowing.erase(follower);
    if (HasRow(follower) && follower->Task() && follower->Task()->TakeOver(task)) StartTaken(*follower);
}

// The engine already runs this row's command, so unlike Start it issues nothing and does not check
// the limit. ChooseFollower does check it, which lets a run die out after the limit was lowered.
void NMTM::StartTaken(NMTMRow& row) {
    // Stopped while it waited to follow: its end tells the rest.
    if (row.State() != kRowWaiting) return;
    row.SetTaskType(kRowRunningView);
    row.SetState(kRowConnecting);
    if (!fServices.face.windowVisible()) fServices.face.showPanel(false);
    ChooseFollower(row);
}

// Clears the row's links in both directions. With A leading B and B leading C, forgetting B
// removes both links, and C can then start on its own.
void NMTM::ForgetFollowing(const NMTMRow* row) {
    if (const auto found = fFollowers.find(row); found != fFollowers.end()) {
        fFollowing.erase(found->second);
        fFollowers.erase(found);
    }
    // The map is keyed by the row in front, so finding who leads this row takes a walk over all
    // links; it is made only when the row was set to follow.
    if (fFollowing.erase(row) == 0) return;
    std::erase_if(fFollowers, [row](const auto& pair) { return pair.second == row; });
}

void NMTM::StartNextTask() {
    if (fStartingNext) return;  // a refusal inside a start: the loop below goes on
    fStartingNext = true;
    // Oldest first, up to the first refusal. A start takes its row out of
    // the waiting rows, so the loop ends.
    while (NMTMRow* next = NextWaiting()) {
        if (!Start(*next)) break;
    }
    fStartingNext = false;
    UpdateStatus();
}

// The new limit counts at once, but rows are started only after kRestartDelay without a further
// change, as each call restarts the timer. Rows already running are not stopped when the limit
// drops.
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
    // Has to come before the test below: the abort takes back a command that has not started yet,
    // and only afterwards does Follows tell whether it was taken back.
    if (task) task->AbortCurrentCommand();
    // Taken back before it started: it follows nothing. One that started there stays set, so
    // that its end is heard once the row before it has ended.
    if (fFollowing.count(&row) && !(task && task->Follows())) ForgetFollowing(&row);
}

void NMTM::MTMRowActionHandler(int code, NMTMRow& row) {
    switch (code) {
        case kActionAnswerYes: case kActionYesToAll: case kActionResumeAll:
            // The question is answered once: the port is let go right after, so a second click on
            // the button finds nothing to answer.
            if (row.PortComm()) row.PortComm()->answer(unsigned(code));
            row.SetPortComm(nullptr);
            row.SetTaskType(kRowRunningView);
            break;
        case kActionRefuse:
            row.SetState(kRowStopped);
            if (row.PortComm()) row.PortComm()->answer(kAnswerCancel);
            row.SetPortComm(nullptr);
            break;
        case kActionRestart:
            // A command that still runs is never started over.
            if (IsUnfinished(row.State()) && row.State() != kRowWaiting) break;
            // Figures and standing answers of the last run do not carry over; an overwrite answer
            // given for the whole batch no longer holds for this row.
            row.setIAllowErrors(0);
            row.setIAllowOverwrite(0);
            row.setITime(0);
            row.setIRate(0);
            // A file that stopped part-way in segments goes on from the ranges it holds,
            // without asking about the file it left.
            if (row.HoldsSegments() && row.iKind() == kRowDownload && !row.iDir())
                row.SetResume({true, true, row.Resume().file});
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
    for (std::size_t index = 0; index < fRows.size(); ++index) {
        NMTMRow& row = *fRows[index];
        if (IsStoppable(row.State())) row.MTMRowStop();
    }
    UpdateStatus();
}

std::vector<SStopMenuItem> NMTM::StopTasks() const {
    std::vector<QString> names;
    std::vector<int> states;
    for (const auto& row : fRows) {
        // Enough to fill the menu: the rest only makes it end in "...".
        if (int(names.size()) > kStopMenuRows && IsStoppable(row->State())) break;
        // Rows that cannot be stopped are passed on too, so that a position in these two lists is
        // also the row's index in fRows.
        names.push_back(row->pFileName());
        states.push_back(row->State());
    }
    return BuildStopMenu(names, states, fServices.strings.Localized("MTMstopAll"));
}

// The menu was built earlier and rows may have gone since, so the index is checked before it is
// used.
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

// Reaches only the rows added together, since InsertAtTop gives one batch number to each block.
void NMTM::AllowOverwrite(int code, std::int64_t batch) {
    for (auto& row : fRows)
        if (row->Batch() == batch) row->setIAllowOverwrite(code);
}

void NMTM::CancelWaitingTransfers(const seams::AnswerToken* except) {
    AllowOverwrite(0);
    for (auto& row : fRows) {
        const int state = row->State();
        if ((state == kRowWaiting || state == kRowQuestion) && row->PortComm().get() != except) row->MTMRowStop();
    }
}

void NMTM::FailRefusedRow(NMTMRow& row) {
    // One marker byte comes first, then the text in UTF-8.
    const QByteArray note = QByteArray(1, char(kRTFNotice)) + fServices.strings.Localized("MTMCmdRefused").toUtf8();
    row.AppendText(note);
    row.SetState(kRowFailed);
    UpdateStatus();
}

// ---- Counting

void NMTM::RowStateChanged(const NMTMRow& row, int from, int to) {
    if (!HasRow(&row)) return;  // a row being made counts once it is added
    auto& changing = const_cast<NMTMRow&>(row);
    // With from and to equal the two calls cancel out, so a repeated state does no harm to the
    // counts.
    CountRow(changing, from, -1);
    CountRow(changing, to, +1);
    if (to == kRowFinished) MarkReadyLater(row);
    if (from != to) TellUploadResult(row, to);
    // A row set to follow that ends while it waits (its own stop button): its command is taken
    // back from the engine, or stopped there when it has started.
    if (from == kRowWaiting && to != kRowWaiting && to != kRowConnecting && fFollowing.count(&row)) {
        if (QueueTask* task = changing.Task()) {
            task->AbortCurrentCommand();
            if (!task->Follows()) ForgetFollowing(&row);
        } else {
            ForgetFollowing(&row);
        }
    }
    // The signal is sent only when the first row gets going or the last one leaves these states,
    // not for each change in between.
    const bool busy = CountIn(kRowConnecting, kRowCounting) > 0;
    if (busy != fBusy) {
        fBusy = busy;
        emit busyChanged(busy);
    }
}

// Keeps the count per state and the set of waiting rows in step. A waiting row is found again by
// its age, so the age must not change while the row waits.
void NMTM::CountRow(NMTMRow& row, int state, int change) {
    fStateCounts[std::size_t(state)] += change;
    if (state != kRowWaiting) return;
    if (change > 0)
        fWaiting.emplace(row.Age(), &row);
    else
        fWaiting.erase({row.Age(), &row});
}

// Relies on the order of the state codes. A new state put between two others falls into the ranges
// around it and so changes the limit, the busy signal or the badge.
int NMTM::CountIn(int first, int last) const {
    int count = 0;
    for (int state = first; state <= last; ++state) count += fStateCounts[std::size_t(state)];
    return count;
}

// The range ends at kRowTransferring, while TransferInProgress goes on to kRowCounting: a row in
// that last state is unfinished but holds no parallel slot.
int NMTM::CountActiveTasks() const { return CountIn(kRowConnecting, kRowTransferring); }

int NMTM::NumberOfTransfers() const { return CountIn(kRowTransferring, kRowCounting); }

// Either pointer may be null. Waiting rows count as unfinished, failed ones only as errors.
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
    // Rows with an open question lie outside the first range and are counted separately, so that a
    // queue waiting for the user is not taken for an idle one.
    const bool idle = CountIn(kRowWaiting, kRowCounting) == 0 && CountIn(kRowQuestion, kRowQuestion2) == 0;
    if (idle && !fCurrentProgressCleared) {
        for (auto& row : fRows) row->setICurrProgress(false);  // the next batch starts a fresh progress
    }
    // Remembers that the flags are cleared, so the rows are walked once per idle spell; the next
    // busy moment sets it back to false.
    fCurrentProgressCleared = idle;
    StatusLater();
}

// A timer already pending is left to run, not restarted, so a steady stream of changes still gives
// a signal every kStatusInterval. Status walks all rows, which is why it is not asked for at each
// change.
void NMTM::StatusLater() {
    if (fServices.scheduler.isPending(fStatusTimer)) return;
    fStatusTimer = fServices.scheduler.after(kStatusInterval, [this] {
        fStatusTimer = seams::Scheduler::kNoTimer;
        emit statusChanged();
    });
}

void NMTM::UpdateDock(bool notify) {
    const int state = MainState();
    const bool iconChanged = state != fIconState;
    // Read before fIconState is overwritten, as the end sound depends on the state the queue came
    // from.
    const bool wasIdle = IsIdle(fIconState);
    fIconState = state;
    if (iconChanged) fServices.face.showStatusIcon(state);
    if (iconChanged && IsIdle(state) && notify && fServices.settings.boolValue("notifTransfer2", false) &&
        fServices.settings.boolValue("notifyOnce", false)) {
        fServices.notifications.notifyNamed(QStringLiteral("Queue Manager tasks finished"),
                                            fServices.strings.Localized("GrowlTransfer"),
                                            fServices.strings.Localized(state == kQueueIdle ? "TQReady" : "TQErrors"));
    }
    // Only a queue that has just gone idle: not one whose failed rows were cleared.
    if (iconChanged && IsIdle(state) && !wasIdle && fEndSound) fEndSound();
    int unfinished = 0;
    TransferInProgress(&unfinished, nullptr);
    // Told only when it changes: a batch of thousands changes it once.
    const QString badge = BadgeText(std::uint64_t(unfinished));
    if (fBadge != badge) {
        fBadge = badge;
        fServices.face.setBadge(badge);
    }
}

// The delay is the same for each row, so the list is in order of due time and one timer, set for
// its front, serves them all. If two rows finish a second apart, the first firing handles the
// first row and sets the timer for the second that remains.
void NMTM::MarkReadyLater(const NMTMRow& row) {
    fReadyDue.emplace_back(&row, fServices.scheduler.now() + kReadyDelay);
    if (fServices.scheduler.isPending(fReadyTimer)) return;
    fReadyTimer = fServices.scheduler.after(kReadyDelay, [this] { MarkDueRowsReady(); });
}

void NMTM::MarkDueRowsReady() {
    fReadyTimer = seams::Scheduler::kNoTimer;
    const auto now = fServices.scheduler.now();
    while (!fReadyDue.empty() && fReadyDue.front().second <= now) {
        const NMTMRow* row = fReadyDue.front().first;
        fReadyDue.pop_front();
        // The row may have been removed during the delay, so its address is looked up before it is
        // touched.
        if (HasRow(row)) const_cast<NMTMRow*>(row)->SetReady();
    }
    if (!fReadyDue.empty())
        fReadyTimer = fServices.scheduler.after(fReadyDue.front().second - now, [this] { MarkDueRowsReady(); });
}

void NMTM::RemoveFinished() {
    EraseRows([](int state) { return state == kRowFinished || state == kRowFailed; });
}

// Differs from RemoveFinished only in taking aborted rows as well; waiting, running and
// questioning rows stay.
void NMTM::RemoveAll() {
    EraseRows([](int state) { return state == kRowFinished || state == kRowAborted || state == kRowFailed; });
}

// ---- After an upload

bool NMTM::ShouldRefresh(const NMTMRow& row) const {
    const QString destination = row.Destination();
    const CServerInfo* server = row.Task() ? row.Task()->ServerInfo() : nullptr;
    for (const auto& other : fRows) {
        if (other.get() == &row || (other->State() >= kRowFinished && other->State() <= kRowFailed)) continue;
        if (other->Destination() == destination) {
            if (other->Command() == cmdGetOneItem) return false;
            const CServerInfo* theirs = other->Task() ? other->Task()->ServerInfo() : nullptr;
            // A server without an address counts as not set.
            const bool mineSet = server && !server->addr.IsEmpty();
            const bool theirsSet = theirs && !theirs->addr.IsEmpty();
            if (other->Command() == cmdPutOneItem &&
                ((!mineSet && !theirsSet) || (mineSet && theirsSet && server->addr == theirs->addr) || (!mineSet && theirsSet)))
                return false;
        }
        if (other->State() == kRowWaiting) return true;
    }
    return true;
}

// For commands that take something out of a remote folder: false while another unfinished download
// will change the same folder, so that the last of them brings the refresh.
bool NMTM::LastMoveOutOf(const NMTMRow& row) const {
    const QString folder = row.ChangedRemoteFolder();
    const CServerInfo* server = row.Task() ? row.Task()->ServerInfo() : nullptr;
    for (const auto& other : fRows) {
        if (other.get() == &row || (other->State() >= kRowFinished && other->State() <= kRowFailed)) continue;
        if (other->Command() != cmdGetOneItem || other->ChangedRemoteFolder() != folder) continue;
        const CServerInfo* theirs = other->Task() ? other->Task()->ServerInfo() : nullptr;
        // When either server is unknown, it is taken to be the same one, and the refresh is left
        // to the other row.
        if (!server || !theirs || server->addr == theirs->addr) return false;
    }
    return true;
}

void NMTM::Refresh(const NMTMRow& row) {
    if (fFolderObservers.empty()) return;
    const QString folder = row.ChangedRemoteFolder();
    // An empty name means the command changed no remote folder, so there is nothing to tell.
    if (folder.isEmpty()) return;
    if (row.Command() == cmdPutOneItem ? !ShouldRefresh(row) : !LastMoveOutOf(row)) return;
    seams::FolderChange end;
    // The observers get a copy of the server record that they may keep after the row is gone.
    if (const CServerInfo* server = row.Task() ? row.Task()->ServerInfo() : nullptr)
        end.server = std::make_shared<const CServerInfo>(*server);
    end.remoteFolder = folder;
    // An observer may stop observing while it is told.
    const auto observers = fFolderObservers;
    for (const auto& [id, observer] : observers) observer(end);
}

// ---- The windows' hand-over

bool NMTM::handOver(const seams::TransferHandOver& transfer) {
    int kind = -1;
    if (transfer.command == cmdGetOneItem) kind = kRowDownload;
    if (transfer.command == cmdPutOneItem) kind = kRowUpload;
    if (kind < 0) return false;
    // Refused while an unfinished row resumes the same file; otherwise two transfers would go on
    // with one partial file at the same time.
    if (!transfer.resumedFile.empty())
        for (const auto& row : fRows)
            if (IsUnfinished(row->State()) && row->Resume().file == transfer.resumedFile) return false;
    return AddTasks(kind, transfer.items.get(), transfer.server.get(), transfer.remoteFolder, transfer.localFolder,
                    {transfer.resumeExisting, transfer.segmented, transfer.resumedFile});
}

void NMTM::cancelWaiting() { CancelWaitingTransfers(nullptr); }

void NMTM::setStandingOverwriteAnswer(int code) { AllowOverwrite(code); }

seams::TransferQueue::ObserverId NMTM::observeFolderChanges(FolderChangeObserver observer) {
    // Both kinds of observers draw from one counter, so an id is in one map at most and
    // stopObserving can erase it from both.
    const ObserverId id = fNextObserver++;
    fFolderObservers.emplace(id, std::move(observer));
    return id;
}

seams::TransferQueue::ObserverId NMTM::observeUploadResults(UploadResultObserver observer) {
    const ObserverId id = fNextObserver++;
    fResultObservers.emplace(id, std::move(observer));
    return id;
}

void NMTM::stopObserving(ObserverId id) {
    fFolderObservers.erase(id);
    fResultObservers.erase(id);
}

void NMTM::TellUploadResult(const NMTMRow& row, int state) {
    if (row.Command() != cmdPutOneItem || state < kRowFinished || state > kRowFailed || fResultObservers.empty())
        return;
    // Only kRowFinished is told as a success; the other end states let through by the test above
    // are told as a failure.
    const seams::UploadResult result{row.Source(), state == kRowFinished};
    // Walks a copy as Refresh does, so an observer may stop observing during the round; one
    // stopped by an earlier observer is still told this once.
    const auto observers = fResultObservers;
    for (const auto& [id, observer] : observers) observer(result);
}
