// The compare window: two files side by side, or the differences of two
// folders. One exists at a time; it goes when it is closed.
//
// The window is opened with OpenForFileLeft (the document window's compare
// command gives its two selected items) and its sides can be chosen again
// with their buttons or typed. diff runs on a worker thread; the window
// shows its result when it arrives.
#pragma once

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "tools/DiffSides.h"
#include "tools/ToolEnvironment.h"
#include "tools/ui/DiffLinesModel.h"

class NDiff final : public QWidget {
    Q_OBJECT
public:
    // Makes the window on first use and shows it in front with the two
    // sides (none leaves a side empty).
    static NDiff* OpenForFileLeft(const QString* left, const QString* right);
    // The open window, if any.
    static NDiff* Current();

    ~NDiff() override;

    // Items chosen through the button tagged `tag` (see DiffSides.h).
    void FileChoosen(int tag, const QStringList& items);
    // 1 shows the file view and the mode pop-up, anything else the folder view.
    void CompareType(int type);
    // Compares folders when the file view is hidden, else files, in the
    // mode the pop-up's tag names.
    void Compare();

    bool Comparing() const { return fComparing; }
    const SDiffSides& Sides() const { return fSides; }
    DiffLinesModel& Lines() { return fModel; }
    QString FolderText() const { return fText->toPlainText(); }
    bool CompareEnabled() const { return fCompareButton->isEnabled(); }
    bool ShowsFiles() const { return fViews->currentWidget() == fFileView; }
    // Picks the pop-up's entry with this tag.
    void SetMode(int tag);
    // The file view's current line goes to the next (previous) run of
    // differing lines, Ctrl+Down (Ctrl+Up); false, with a beep, when there is none.
    bool GoToDifference(bool forward);
    int CurrentLine() const;
    // A side's chooser: files, or one folder (its button's menu offers both).
    void SelectFile(int tag, bool folder = false);
    // The chooser while it is up.
    QFileDialog* Chooser() const { return fChooser; }

signals:
    void ComparisonShown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit NDiff(SToolEnvironment environment);
    void Build();
    void SideEdited();
    void Refresh();
    void ShowSide(QToolButton* button, QLineEdit* field, const std::string& path);
    void ShowFiles(std::vector<NDiffItem> lines);
    void ShowFolders(const std::string& text);
    int ModeTag() const;

    SToolEnvironment fEnvironment;
    SDiffSides fSides;
    DiffLinesModel fModel;
    QToolButton* fLeftImage = nullptr;
    QToolButton* fRightImage = nullptr;
    QLineEdit* fLeftName = nullptr;
    QLineEdit* fRightName = nullptr;
    QComboBox* fType = nullptr;
    QPushButton* fCompareButton = nullptr;
    QToolButton* fPrevious = nullptr;
    QToolButton* fNext = nullptr;
    QPointer<QFileDialog> fChooser;
    QStackedWidget* fViews = nullptr;
    QTableView* fFileView = nullptr;
    QPlainTextEdit* fText = nullptr;
    bool fComparing = false;
    unsigned fGeneration = 0;  // the comparison whose result the window waits for
};
