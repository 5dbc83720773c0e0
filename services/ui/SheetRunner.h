// Shows sheets on their windows and ends them, plain or timed.
//
// A sheet is a window-modal dialog opened with open(); its end arrives
// through finished(int) and goes to the caller's did-end handler, then the
// sheet is released. A timed sheet ends by itself after 55 s with its
// default answer (Resume when it has an enabled Resume button). A sheet for a
// window that already shows one waits, trying again every second. Every
// delay runs on the scheduler, so tests drive it with a manual clock.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "seams/Scheduler.h"

class QDialog;
class QWidget;

class SheetRunner final : public QObject {
public:
    using DidEnd = std::function<void(int code)>;

    explicit SheetRunner(seams::Scheduler& scheduler, QObject* parent = nullptr);
    ~SheetRunner() override;

    // The program's runner (Qt timers), unless a test installed another.
    static SheetRunner& Shared();
    static void SetSharedForTesting(SheetRunner* runner);

    // Shows the sheet on the parent's window (at once, or once the window's
    // other sheet ended); `didEnd` gets the answer. The runner releases the
    // sheet 0.5 s after it ended.
    void beginSheet(QDialog* sheet, QWidget* parent, DidEnd didEnd);
    // The same, and the sheet ends itself 55 s after it was shown.
    void beginTimedSheet(QDialog* sheet, QWidget* parent, DidEnd didEnd);
    // Ends a sheet with the code (timed or not).
    void endSheet(QDialog* sheet, int code);
    // Forgets the timers and retries of the window's sheets (the window is
    // about to close): a waiting sheet is never shown and is released; a
    // shown one stays until its button, without a timer.
    void stopTimedSheetsForWindow(QWidget* parent);

    // True while a sheet is shown on the window.
    bool hasAttachedSheet(const QWidget* parent) const;
    // Sheets shown or waiting that still have a timer or a retry.
    std::size_t pendingCount() const { return fRecords.size(); }

private:
    struct Record {
        QPointer<QDialog> sheet;
        QPointer<QWidget> parent;
        DidEnd didEnd;
        bool timed = false;
        bool shown = false;
        seams::Scheduler::TimerId timer = seams::Scheduler::kNoTimer;
    };
    using RecordPtr = std::shared_ptr<Record>;

    void begin(QDialog* sheet, QWidget* parent, DidEnd didEnd, bool timed);
    void showOrWait(const RecordPtr& record);
    void show(const RecordPtr& record);
    void closeOnTimer(const RecordPtr& record);
    void ended(QDialog* sheet, int code, const DidEnd& didEnd);
    void release(QDialog* sheet);
    void drop(const RecordPtr& record);
    RecordPtr find(const QDialog* sheet) const;

    seams::Scheduler& fScheduler;
    std::vector<RecordPtr> fRecords;
    std::vector<QPointer<QDialog>> fShown;  // shown sheets, timed or not
};
