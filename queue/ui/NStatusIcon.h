// The status icon: while the queue has work, a tray item whose picture's
// colour tells the queue's state, with the percentage done drawn into it
// when the settings ask (a tray item has no room for text beside it), and
// its panel: a small dark frameless window with the queue's totals, the
// rate and time left and a stop button, whose second face holds its three
// settings. The queue's totals are pushed in; without a tray on the
// desktop the item stays away and the log says so once.
#pragma once

#include <QImage>
#include <QObject>

#include <functional>

#include "queue/QueueTotals.h"
#include "seams/Scheduler.h"

class MDBorderlessWindow;
class NMTM;
class NProgressMain;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QWidget;
namespace seams {
class SettingsStore;
class Strings;
}

// The item's picture: the state's image, and "%d%%" over it when asked.
class NStatusView {
public:
    bool Progress() const { return iProgress; }
    void SetProgress(bool on) { iProgress = on; }
    int ProgressValue() const { return iProgressValue; }
    void SetProgressValue(int value) { iProgressValue = value; }
    QImage Draw(int state) const;

private:
    bool iProgress = false;
    int iProgressValue = 0;
};

class NStatusIcon final : public QObject {
    Q_OBJECT
public:
    // The settings keys of the check boxes (tags 10, 11 and 12).
    static constexpr const char* kPercentKey = "HUDStatBarProg";
    static constexpr const char* kShowPanelKey = "HUDShowProgView";
    static constexpr const char* kLockPanelKey = "HUDLockPanel";
    // A queue that has gone idle closes its panel, and the item goes, this long after.
    static constexpr seams::Scheduler::Duration kCloseDelay{2000};

    struct Services {
        seams::Scheduler& scheduler;
        seams::SettingsStore& settings;
        const seams::Strings& strings;
        NMTM& queue;
        // Whether the queue window shows (the panel stays away then).
        std::function<bool()> queueWindowVisible;
    };
    explicit NStatusIcon(Services services, QObject* parent = nullptr);
    ~NStatusIcon() override;

    void ShowWithState(int state);
    void setIState(int state);
    void Hide();
    // The queue's state went idle: the item goes once the panel has closed.
    void HideWhenIdle();
    void SetIleCzego(const QueueTotals& totals);
    void TransferStarted(bool started);
    void AppIsActive(bool active);
    bool ShowStatProgress() const;
    void ShowForce(bool force);
    // A click on the item (`withEvent` false: asked for by the program).
    void StatusIconClicked(bool withEvent);
    void CloseWindow();
    // Tag 2 (or 0) brings the progress face back; any other shows the settings.
    void ChangeViews(int senderTag);
    void GetSettings();

    int iState() const { return fState; }
    bool iClosedByUser() const { return fClosedByUser; }
    bool ItemShown() const { return fItemShown; }
    // Whether a tray item stands on the desktop (a tray host exists).
    bool OnTray() const { return fTray != nullptr; }
    int ItemLength() const { return fItemLength; }
    const NStatusView& View() const { return fView; }
    QImage ItemImage() const { return fView.Draw(fState); }
    MDBorderlessWindow* iPanel() const { return fPanel; }
    QWidget* iProgView() const { return fProgView; }
    QWidget* iPrefsView() const { return fPrefsView; }
    QLabel* iFiles() const { return fFiles; }
    QLabel* iTransfered() const { return fTransfered; }
    QLabel* iRateLeft() const { return fRateLeft; }
    QLabel* iMessage() const { return fMessage; }
    NProgressMain* iProgress() const { return fProgress; }
    QPushButton* iStopButton() const { return fStopButton; }
    QCheckBox* CheckBox(int tag) const;
    QMenu* StopMenu() const { return fStopMenu; }

signals:
    // A tray item came or went: while one stands, the user has a way back to the windows.
    void trayItemShown(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel();
    void RedrawItem();
    void SetItemLength(bool percentShown);
    void Refresh();
    void BringUp();
    void PlacePanel();
    bool BarVisible() const;
    void ClosePanelLater();

    Services fServices;
    NStatusView fView;
    QSystemTrayIcon* fTray = nullptr;
    bool fItemShown = false;
    int fItemLength = 0;
    int fState = 0;
    bool fClosedByUser = false;
    bool fActive = false;
    bool iStatBarProg = true;
    bool iShowProgView = false;
    bool fBarShown = false;
    bool fToldNoTray = false;
    int iLeftLen = 0;
    QString iErrMsg;
    QString iFilesMsg;
    seams::Scheduler::TimerId fCloseTimer = seams::Scheduler::kNoTimer;
    seams::Scheduler::TimerId fHideTimer = seams::Scheduler::kNoTimer;

    MDBorderlessWindow* fPanel = nullptr;
    QWidget* fProgView = nullptr;
    QWidget* fPrefsView = nullptr;
    QLabel* fTitle = nullptr;
    QLabel* fFiles = nullptr;
    QLabel* fTransfered = nullptr;
    QLabel* fRateLeft = nullptr;
    QLabel* fMessage = nullptr;
    NProgressMain* fProgress = nullptr;
    QPushButton* fStopButton = nullptr;
    QPushButton* fSettingsButton = nullptr;
    QPushButton* fCloseButton = nullptr;
    QPushButton* fDoneButton = nullptr;
    QCheckBox* fChecks[3] = {nullptr, nullptr, nullptr};
    QMenu* fStopMenu = nullptr;
};
