// The transfer queue's window: the status view, the rows in normal or
// compact form, a second tab with the same rows and the chosen row's
// transcript, a third with the parallel limit, and the task tables' context
// menu. Both tables are views over the queue's row model: a change of one row
// repaints that row, and no row has widgets of its own.
#pragma once

#include <QButtonGroup>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QWidget>

#include <memory>
#include <unordered_map>
#include <vector>

#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "queue/QueueWindowRules.h"
#include "queue/ui/NMTMRowDelegate.h"
#include "queue/ui/QueueStatusView.h"
#include "queue/ui/TextEditTraceView.h"

class NMTM;
class NMTMRow;
class NTrace;

class NMTMWindow : public QWidget {
    Q_OBJECT
public:
    NMTMWindow(NMTM& queue, seams::SettingsStore& settings, const seams::Strings& strings, QWidget* parent = nullptr);
    // Detaches every row's transcript from the window's text view.
    ~NMTMWindow() override;

    // Lays every row out again (heights by form); the model keeps the rows.
    void Reload();
    // Tab actions: 1 to 3 choose a tab, the selector's tag its chosen tab.
    void Action(int value);
    int CurrentTab() const { return fTabs->currentIndex() + 1; }
    bool Compact() const { return fCompact; }
    void SetCompact(bool compact);
    // Whether the row at `index` is drawn in the compact form: a running
    // row keeps the form its running view was made in.
    bool RowIsCompact(int index) const;

    // The context menu of the task table for the row at `row` (-1 none),
    // enabled by the rules; the caller runs it.
    QMenu* ContextMenuFor(int row);
    void ContextAction(int tag);
    // The last upload of `localPath` that ended unsent, chosen and scrolled to
    // in the rows tab; false when the queue holds none.
    bool RevealUnsentUpload(const QString& localPath);
    // The transcript tab's selection: the chosen row's transcript shows.
    void ShowTranscriptOfRow(int row);
    // Opens the chosen row's transcript in its own window.
    void ShowTaskTrace();
    // The file or folder a row concerns, for the file manager.
    QString ShowInFolderPath(const NMTMRow& row) const;
    // What a click on the row's button does (its action value, 6 or 7).
    void RowButton(int index, int action);

    QTableView* TaskTable() const { return fTaskTable; }
    QTableView* TraceTable() const { return fTraceTable; }
    QTextEdit* TranscriptText() const { return fTextView3; }
    QueueStatusView* Status() const { return fStatus; }
    int RightClickedRow() const { return fRightClickedRow; }
    QString StatusTextOf(const NMTMRow& row) const;

signals:
    // Show in the file manager: the path to reveal.
    void revealPath(const QString& path);
    // The user closed the window.
    void closedByUser();
    // Local files and folders dropped on the window, to be uploaded.
    void localFilesDropped(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTableView* MakeTable(const QString& name, bool transcriptTab);
    QTableView* ActiveTable() const;
    // The rows a context item acts on.
    std::vector<NMTMRow*> ChosenRows() const;
    // Starts ended rows again where they stopped.
    void Restart(const std::vector<NMTMRow*>& rows);
    NMTMRow* RowAt(int index) const;
    // A row whose view type changed: a running view keeps the form it was made in.
    void FollowViewType(int index);
    void ApplyHeight(int index);

    NMTM& fQueue;
    seams::SettingsStore& fSettings;
    const seams::Strings& fStrings;
    bool fCompact = false;
    int fRightClickedRow = -1;
    QueueStatusView* fStatus;
    QButtonGroup* fMatrix;
    QStackedWidget* fTabs;
    NMTMRowDelegate* fTaskDelegate = nullptr;
    NMTMRowDelegate* fTraceDelegate = nullptr;
    QTableView* fTaskTable;
    QTableView* fTraceTable;
    QTextEdit* fTextView3;
    std::unique_ptr<TextEditTraceView> fTranscriptView;
    NTrace* fShownTrace = nullptr;
    QSpinBox* fLimit;
    QMenu* fMenu;
    // The running rows and whether their running view was made compact.
    std::unordered_map<const NMTMRow*, bool> fRunningForm;
};
