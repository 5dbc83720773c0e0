/*
 * Shows dialogs as window-modal sheets, one at a time per window, and passes each result to its
 * handler. begin() makes a Record and showOrWait() either shows the sheet or retries on the
 * scheduler while the window is busy. fRecords holds waiting sheets and shown timed ones; fShown
 * also covers plain sheets, whose record goes once they are open. Button, endSheet() and timer all
 * end a shown sheet through finished, which leads to ended(): bookkeeping first, then the handler,
 * then the delayed release.
 */
#include "services/ui/SheetRunner.h"

#include <QAbstractButton>
#include <QDialog>

#include <algorithm>

#include "seams/QtScheduler.h"
#include "seams/SheetRequest.h"
#include "services/ui/NSheet.h"
#include "services/ui/SheetParts.h"
#include "services/ui/logic/TimedSheetRules.h"

namespace {

// Not owned: whoever installs a runner must take it out again before destroying it.
SheetRunner* gTestRunner = nullptr;

// Reduces any widget to its top-level window, so that records and queries for different widgets of
// one window compare equal.
QWidget* WindowOf(const QWidget* widget) { return widget ? widget->window() : nullptr; }

// An enabled, shown control with the tag, when the sheet has one.
QAbstractButton* LiveButton(QDialog* sheet, int tag) {
    // A button that exists but is hidden or disabled counts as missing, so the timer cannot give
    // an answer the user could not have chosen.
    auto* button = qobject_cast<QAbstractButton*>(SheetParts::FindTagged(sheet, tag));
    if (!button || button->isHidden() || !button->isEnabled()) return nullptr;
    return button;
}

}  // namespace

SheetRunner::SheetRunner(seams::Scheduler& scheduler, QObject* parent)
    : QObject(parent), fScheduler(scheduler) {}

// The waiting callbacks hold a plain `this`, so they must not fire after the runner is gone.
SheetRunner::~SheetRunner() {
    for (const RecordPtr& record : fRecords) fScheduler.cancel(record->timer);
}

SheetRunner& SheetRunner::Shared() {
    if (gTestRunner) return *gTestRunner;
    // The scheduler is declared before the runner so that it is destroyed after it; the runner's
    // destructor still cancels timers on it.
    static seams::QtScheduler scheduler;
    static SheetRunner runner(scheduler);
    return runner;
}

void SheetRunner::SetSharedForTesting(SheetRunner* runner) { gTestRunner = runner; }

void SheetRunner::beginSheet(QDialog* sheet, QWidget* parent, DidEnd didEnd) {
    begin(sheet, parent, std::move(didEnd), false);
}

void SheetRunner::beginTimedSheet(QDialog* sheet, QWidget* parent, DidEnd didEnd) {
    begin(sheet, parent, std::move(didEnd), true);
}

void SheetRunner::begin(QDialog* sheet, QWidget* parent, DidEnd didEnd, bool timed) {
    if (!sheet) return;
    auto record = std::make_shared<Record>();
    record->sheet = sheet;
    record->parent = WindowOf(parent);
    record->didEnd = std::move(didEnd);
    record->timed = timed;
    fRecords.push_back(record);
    showOrWait(record);
}

// Runs for the first try and again for each retry. The timer id is cleared first, because the
// timer that led here has already fired.
void SheetRunner::showOrWait(const RecordPtr& record) {
    record->timer = seams::Scheduler::kNoTimer;
    if (!record->sheet || !record->parent) {
        drop(record);
        return;
    }
    if (!hasAttachedSheet(record->parent)) {
        show(record);
        return;
    }
    // The timer holds the record weakly, so a dropped record is neither kept alive nor shown
    // later. Each waiting sheet retries on its own beat, not in a queue: with one begun at 0 s and
    // another at 0.5 s, a window freed at 1.2 s goes to the second at 1.5 s.
    std::weak_ptr<Record> weak = record;
    record->timer = fScheduler.after(kBusyWindowRetry, [this, weak] {
        if (RecordPtr again = weak.lock()) showOrWait(again);
    });
}

void SheetRunner::show(const RecordPtr& record) {
    QDialog* sheet = record->sheet;
    // setParent() replaces the window flags, so they are passed along with Qt::Dialog; without it
    // the sheet would become a plain child widget inside the window.
    if (sheet->parentWidget() != record->parent)
        sheet->setParent(record->parent, sheet->windowFlags() | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    record->shown = true;
    fShown.emplace_back(sheet);
    // The handler moves into the connection, because a plain sheet's record is dropped below while
    // its answer is still to come.
    DidEnd didEnd = std::move(record->didEnd);
    record->didEnd = nullptr;
    QPointer<QDialog> guard(sheet);
    // Connected before open(), so that no end is missed, and for a single shot, so that one sheet
    // answers once.
    connect(sheet, &QDialog::finished, this,
            [this, guard, didEnd](int code) { ended(guard, code, didEnd); }, Qt::SingleShotConnection);
    sheet->open();
    if (!record->timed) {
        drop(record);
        return;
    }
    std::weak_ptr<Record> weak = record;
    record->timer = fScheduler.after(kTimedSheetLifetime, [this, weak] {
        if (RecordPtr due = weak.lock()) closeOnTimer(due);
    });
}

void SheetRunner::closeOnTimer(const RecordPtr& record) {
    record->timer = seams::Scheduler::kNoTimer;
    QDialog* sheet = record->sheet;
    if (!sheet || !sheet->isVisible()) {
        drop(record);
        return;
    }
    SheetParts::BringToFront(record->parent);
    // A dialog that is no NSheet, such as a file panel, has no default button to ask for and uses
    // kSheetOK.
    const auto* controller = qobject_cast<NSheet*>(sheet);
    const int defaultCode = controller ? controller->DefaultButtonCode() : seams::kSheetOK;
    // Stays unset when there is no usable box, which lets the rule tell a missing box from an
    // unticked one.
    std::optional<bool> applyToAll;
    if (QAbstractButton* box = LiveButton(sheet, kApplyToAllTag)) applyToAll = box->isChecked();
    const int answer =
        TimedSheetAnswer(defaultCode, LiveButton(sheet, seams::kSheetResume) != nullptr, applyToAll);
    // done() runs ended() and the caller's handler before it returns, so the record must be gone
    // by then.
    drop(record);
    sheet->done(answer);
}

void SheetRunner::endSheet(QDialog* sheet, int code) {
    if (!sheet) return;
    RecordPtr record = find(sheet);
    if (record && !record->shown) {
        // Ended before it could be shown: answer at once.
        DidEnd didEnd = std::move(record->didEnd);
        // The record leaves the list before the handler runs, so the handler may begin or stop
        // sheets without meeting it.
        fScheduler.cancel(record->timer);
        fRecords.erase(std::find(fRecords.begin(), fRecords.end(), record));
        if (didEnd) didEnd(code);
        release(sheet);
        return;
    }
    sheet->done(code);
}

void SheetRunner::ended(QDialog* sheet, int code, const DidEnd& didEnd) {
    if (RecordPtr record = find(sheet)) {
        fScheduler.cancel(record->timer);
        fRecords.erase(std::find(fRecords.begin(), fRecords.end(), record));
    }
    // Also clears entries of dialogs deleted elsewhere. This comes before the handler, which may
    // begin the window's next sheet.
    std::erase_if(fShown, [sheet](const QPointer<QDialog>& shown) { return !shown || shown == sheet; });
    if (didEnd) didEnd(code);
    release(sheet);
}

void SheetRunner::stopTimedSheetsForWindow(QWidget* parent) {
    QWidget* window = WindowOf(parent);
    // Collected first, because drop() erases from the list that the loop walks.
    std::vector<RecordPtr> stopped;
    for (const RecordPtr& record : fRecords)
        if (record->parent == window) stopped.push_back(record);
    for (const RecordPtr& record : stopped) {
        // A sheet that never showed is released; its handler (and any answer
        // token it holds) goes with it.
        const bool neverShown = !record->shown;
        QPointer<QDialog> sheet = record->sheet;
        drop(record);
        if (neverShown && sheet) release(sheet);
    }
}

bool SheetRunner::hasAttachedSheet(const QWidget* parent) const {
    const QWidget* window = WindowOf(parent);
    if (!window) return false;
    for (const QPointer<QDialog>& sheet : fShown)
        if (sheet && sheet->isVisible() && sheet->parentWidget() == window) return true;
    // Sheets opened without the runner (file panels) count too.
    for (const QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return true;
    return false;
}

// The delay lets the handler and Qt finish with the dialog. The callback captures only the guard,
// not the runner, so it may fire after the runner is gone.
void SheetRunner::release(QDialog* sheet) {
    QPointer<QDialog> guard(sheet);
    fScheduler.after(kSheetReleaseDelay, [guard] {
        if (guard) guard->deleteLater();
    });
}

// May be called for a record that is already out of the list; it then only clears the timer.
void SheetRunner::drop(const RecordPtr& record) {
    fScheduler.cancel(record->timer);
    record->timer = seams::Scheduler::kNoTimer;
    auto found = std::find(fRecords.begin(), fRecords.end(), record);
    if (found != fRecords.end()) fRecords.erase(found);
}

// Returns null for a plain sheet that is already shown, since its record was dropped on opening.
SheetRunner::RecordPtr SheetRunner::find(const QDialog* sheet) const {
    for (const RecordPtr& record : fRecords)
        if (record->sheet == sheet) return record;
    return nullptr;
}
