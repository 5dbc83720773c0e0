// The controller of one document window: it lays out the window's two sides
// (each a pane place with its path selector) in a split, builds the toolbar
// from the item table and the saved arrangement, keeps the drawers (dock
// widgets), the status strip and the title, restores and saves the
// per-window settings, handles collapsing a side, and gives the engine
// message sink the window's titles (SinkWindow).
#pragma once

#include <QObject>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "window/EngineMessageSink.h"
#include "seams/OwnedTimers.h"
#include "app/wnd/ToolbarItems.h"
#include "app/wnd/WindowSettings.h"
#include "window/EngineMessageSink.h"

class DocumentPane;
class NMainWndStatus;
namespace browser { struct SPaneStatus; }
class PathSelector;
class PreviewViews;
class QAction;
class QDockWidget;
class QLabel;
class QProgressBar;
class QMainWindow;
class QMenu;
class QTextEdit;
class QSplitter;
class QToolBar;
class QToolButton;
class WindowTabs;
namespace seams {
class Scheduler;
class SettingsStore;
class Strings;
}

class WndController final : public QObject, public SinkWindow {
    Q_OBJECT
public:
    enum ESide { kLeftSide = 1, kRightSide = 2 };

    // A server of the address book as its toolbar item shows it.
    struct ServerItem {
        QString name;
        QString address;
        QString imageName;
    };
    // All required.
    struct Environment {
        seams::SettingsStore& settings;
        seams::Scheduler& scheduler;
        const seams::Strings& strings;
        // The preference "SplitLeftView" as it reads now.
        int splitLeftView = 0;
        // Toolbar defaults: "V3Started" and the server named by "ABDefItem".
        bool v3Started = true;
        QString abDefItem{};
        // An address-book server as its toolbar item shows it, by its identifier.
        std::function<std::optional<ServerItem>(const QString& identifier)> serverForIdentifier;
        // The document is closing (its panes' timers do nothing then).
        std::function<bool()> windowIsClosing;
    };
    struct Opening {
        int windowNumber = 0;
        wndsettings::EOpening how = wndsettings::EOpening::kRestored;
        int session = 1;
        bool droplet = false;
    };
    WndController(QMainWindow& window, Environment environment, Opening opening, QObject* parent = nullptr);
    ~WndController() override;

    // Lays the window out around the two pane places and reads the window's
    // settings; `leftTabs` and `rightTabs` are the two strips.
    void Install(QWidget* leftPlace, QWidget* rightPlace, WindowTabs& leftTabs, WindowTabs& rightTabs);
    // Whether the window's lock is on, saved with the window (none: never locked).
    void SetLockState(std::function<bool()> locked) { fLockState = std::move(locked); }

    // ---- Toolbar
    QToolBar* Toolbar() const { return fToolbar; }
    QStringList ToolbarIdentifiers() const { return fToolbarIdentifiers; }
    // The user's arrangement: shown and kept for the next start.
    void SetToolbarIdentifiers(const QStringList& identifiers);
    // The toolbar's own menu (its context menu): every allowed item, checked
    // when shown; choosing one shows or hides it, and the defaults come back
    // from the last entry.
    QMenu* MakeCustomizeMenu(QWidget* parent);
    // The action of a table item (every item has one, shown or not).
    QAction* ActionForTag(int tag) const;
    // An address-book server went or moved: its item goes or takes the new identifier.
    void ABServerRemoving(const QString& identifier);
    void ABServerMoved(const QString& formerIdentifier, const QString& newIdentifier);

    // ---- Split and sides
    QSplitter* Split() const { return fSplit; }
    PathSelector* PathSelectorOf(ESide side) const;
    // The drive button left of a side's path selector, hidden until a DOS server's drive shows.
    QToolButton* DriveButtonOf(ESide side) const;
    // Applies "SplitLeftView" to the split (done when the window first shows).
    void RestoreSplit();
    // Records a collapsed side and the window's smaller minimum; false when
    // that side already was the collapsed one.
    bool BrowserHasCollapsed(ESide side);
    bool BrowserHasUncollapsed();
    std::optional<ESide> CollapsedSide() const { return fCollapsed; }
    // View's Show Right Side: hidden, the left side takes the width; shown
    // again, each side gets half. False when nothing changed (the side that
    // shows the address book stays).
    bool SetRightSideShown(bool shown);
    bool RightSideShown() const { return fCollapsed != kRightSide; }
    // After the user moved the divider: a side narrower than its minimum
    // snaps to the minimum, or collapses when dragged below half of it.
    void SplitDragged();
    int SideMinimum(ESide side) const;
    // The side whose strip shows the address book keeps a wider minimum and
    // cannot collapse; none clears it.
    // The side that shows the address book gets at least `width`, as far as
    // the other side can give way (down to kBesideAddressBookMinimum).
    void WidenSide(ESide side, int width);
    void SetABConstraintForTab(std::optional<ESide> side);

    // ---- Drawers and status
    QDockWidget* PreviewDrawer() const { return fPreviewDrawer; }
    PreviewViews* Preview() const { return fPreviewViews; }
    QLabel* PreviewProgress() const { return fPVProgress; }
    QProgressBar* PreviewBusy() const { return fPVBusy; }
    QToolButton* PreviewStop() const { return fPVStop; }
    QToolButton* PreviewQuickLook() const { return fPVQuickLook; }
    QToolButton* PreviewGetInfo() const { return fPVGetInfo; }
    QToolButton* PreviewReveal() const { return fPVReveal; }
    QDockWidget* AddressBookDrawer() const { return fABDrawer; }
    QDockWidget* QueueDrawer() const { return fQueueDrawer; }
    QTextEdit* TranscriptView() const { return fTranscript; }
    NMainWndStatus* Status() const { return fStatus; }
    // The strip shows this status (the current pane's, or the queue's while it runs).
    void ShowStatus(const browser::SPaneStatus& status);

    // ---- Drag hint
    // A drag starts (true) or ends: the hint shows on the first drag of the
    // run only, and fades out after kDragHintTime.
    void ShowPopup(bool dragStarts);
    static void ResetDragHintForTesting();
    static constexpr seams::Scheduler::Duration kDragHintTime{4000};
    static constexpr seams::Scheduler::Duration kDragHintFade{1000};
    static constexpr int kDragHintFadeSteps = 10;

    // ---- Settings, title, closing
    void SaveWindowSettings(int windowNumber);
    void WindowWillClose();
    void SetWindowTitle(const std::optional<wndsettings::TitlePane>& left,
                        const std::optional<wndsettings::TitlePane>& right);
    // The same from the document's panes: a remote pane whose record has a
    // name shows its server (the second pane reference stays empty).
    void SetWindowTitleFromPanes(const DocumentPane* left, const DocumentPane* right);
    // "%@ (%d)": the localized "MainTitle" and the session number.
    QString windowTitleForDocumentDisplayName() const;

    // ---- SinkWindow
    void SetMiniTitle(const QString& title) override;
    QString PlainTitle() const override { return windowTitleForDocumentDisplayName(); }
    bool IsDroplet() const override { return fOpening.droplet; }
    void SetTotalProgress(double percent) override;
    bool WindowIsClosing() const override { return fEnvironment.windowIsClosing(); }

signals:
    // A toolbar item was clicked: its action, tag and identifier.
    void toolAction(EToolAction action, int tag, const QString& identifier);
    // The window was minimised (true) or brought back: its short title follows the transfers meanwhile.
    void minimizedChanged(bool minimized);
    // A side was hidden or shown again.
    void collapsedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeActions();
    void BuildToolbar();
    QWidget* MakeSide(ESide side, QWidget* place);
    void MakeDrawers();
    void ApplyOpening();
    void SplitResized();
    void SetMinimumSize(QSize size);
    void FadeOutPopup();
    void HidePopup();
    void WindowStateChanged(Qt::WindowStates old);
    int SideWidth(ESide side) const;

    QMainWindow& fWindow;
    Environment fEnvironment;
    Opening fOpening;
    QToolBar* fToolbar = nullptr;
    QStringList fToolbarIdentifiers;
    std::vector<QAction*> fActions;  // one per table item
    QSplitter* fSplit = nullptr;
    PathSelector* fLeftSelector = nullptr;
    PathSelector* fRightSelector = nullptr;
    QToolButton* fLeftDrive = nullptr;
    QToolButton* fRightDrive = nullptr;
    QDockWidget* fPreviewDrawer = nullptr;
    PreviewViews* fPreviewViews = nullptr;
    QLabel* fPVProgress = nullptr;
    QProgressBar* fPVBusy = nullptr;
    QToolButton* fPVStop = nullptr;
    QToolButton* fPVQuickLook = nullptr;
    QToolButton* fPVGetInfo = nullptr;
    QToolButton* fPVReveal = nullptr;
    QDockWidget* fABDrawer = nullptr;
    QDockWidget* fQueueDrawer = nullptr;
    QTextEdit* fTranscript = nullptr;
    NMainWndStatus* fStatus = nullptr;
    WindowTabs* fLeftTabs = nullptr;
    WindowTabs* fRightTabs = nullptr;
    std::optional<ESide> fCollapsed;
    std::optional<ESide> fABShow;
    bool fSplitRestored = false;
    std::function<bool()> fLockState;
    QWidget* fDragHint = nullptr;
    seams::Scheduler::TimerId fHintTimer = 0;
    seams::Scheduler::TimerId fFadeTimer = 0;
    int fFadeStep = 0;
    // Every task the controller schedules: cancelled when it goes.
    seams::OwnedTimers fTimers;
};
