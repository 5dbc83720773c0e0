// The transfer queue's window: the rows in normal or compact form, a second
// tab with the same rows and the chosen row's transcript, a third with the
// parallel limit, and the task tables' context menu.
#pragma once

#include <QButtonGroup>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>

#include <map>
#include <memory>

#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "queue/QueueTraces.h"
#include "queue/QueueWindowRules.h"
#include "queue/ui/NMTMRowWidget.h"
#include "queue/ui/TextEditTraceView.h"

class NMTM;
class NMTMRow;

class NMTMWindow : public QWidget {
    Q_OBJECT
public:
    NMTMWindow(NMTM& queue, QueueTraces& traces, seams::SettingsStore& settings, const seams::Strings& strings,
               QWidget* parent = nullptr);
    // Detaches every row's transcript from the window's text view.
    ~NMTMWindow() override;

    // Rebuilds the rows' views from the queue.
    void Reload();
    // Tab actions: 1 to 3 choose a tab, the selector's tag its chosen tab.
    void Action(int value);
    int CurrentTab() const { return fTabs->currentIndex() + 1; }
    bool Compact() const { return fCompact; }
    void SetCompact(bool compact);

    // The context menu of the task table for the row at `row` (-1 none),
    // enabled by the rules; the caller runs it.
    QMenu* ContextMenuFor(int row);
    void ContextAction(int tag);
    // The transcript tab's selection: the chosen row's transcript shows.
    void ShowTranscriptOfRow(int row);
    // Opens the chosen row's transcript in its own window.
    void ShowTaskTrace();
    // The file or folder a row concerns, for the file manager.
    QString ShowInFolderPath(const NMTMRow& row) const;

    QTableWidget* TaskTable() const { return fTaskTable; }
    QTableWidget* TraceTable() const { return fTraceTable; }
    QTextEdit* TranscriptText() const { return fTextView3; }
    int RightClickedRow() const { return fRightClickedRow; }
    QString StatusTextOf(const NMTMRow& row) const;

signals:
    // Show in the file manager: the path to reveal.
    void revealPath(const QString& path);

private:
    void FillTable(QTableWidget* table, bool transcriptTab);
    QTableWidget* ActiveTable() const;
    NMTMRow* RowAt(int index) const;

    NMTM& fQueue;
    QueueTraces& fTraces;
    seams::SettingsStore& fSettings;
    const seams::Strings& fStrings;
    bool fCompact = false;
    int fRightClickedRow = -1;
    QButtonGroup* fMatrix;
    QStackedWidget* fTabs;
    QTableWidget* fTaskTable;
    QTableWidget* fTraceTable;
    QTextEdit* fTextView3;
    std::unique_ptr<TextEditTraceView> fTranscriptView;
    QSpinBox* fLimit;
    QMenu* fMenu;
    // Running views survive a change of form until their row's view type
    // changes; the others are made anew for each reload.
    std::map<const NMTMRow*, NMTMRowWidget*> fRunningViews;
};
