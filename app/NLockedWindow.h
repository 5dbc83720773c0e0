// The lock of a main window or of the transfer queue's window. Windows whose
// lock is on form a group (`LockedWindowGroup`): moving one moves the others
// by as much, minimising one minimises them, bringing one to the front brings
// them along, and with "closeAllLocked" set closing one quits the program.
// The toolkit gives no title bar of our own, so the lock button sits in the
// menu bar's right corner of a main window, or at the top right of a window
// without a menu bar.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class LockedWindowGroup;
class QToolButton;
class QWidget;

class NLockedWindow final : public QObject {
    Q_OBJECT
public:
    // `windowNumber` 0: a window without per-window settings.
    NLockedWindow(QWidget& window, LockedWindowGroup& group, int windowNumber = 0);
    ~NLockedWindow() override;

    QWidget& Window() const { return fWindow; }
    QToolButton* iLockBtn() const { return fLockBtn; }
    int iWindowNumber() const { return fWindowNumber; }
    void setIWindowNumber(int number) { fWindowNumber = number; }
    bool iIsHidden() const { return fIsHidden; }
    void setIIsHidden(bool hidden) { fIsHidden = hidden; }

    // The lock is on and the window is not minimised.
    bool IsLocked() const;
    void SetLocked(bool locked);
    // The lock button's place: the menu bar's corner, else the top right.
    void AddViewToTitleBar(QWidget* view);

    // The first launch lays its windows side by side (the next one 5 points to
    // the right of the last, at its size) and locks them; nothing once
    // "ostrelLaunchedAlready" is set.
    void CheckForFirstLaunch(bool launchedAlready);

    // The group moves this window to `origin` (its frame's top left); the
    // move this causes is not one of the user's.
    void MoveFrameOrigin(const QPoint& origin);
    QPoint iLastOrigin() const { return fLastOrigin; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceButton();
    void ShowLockImage();

    QWidget& fWindow;
    LockedWindowGroup& fGroup;
    QToolButton* fLockBtn;
    bool fFloatingButton = false;
    int fWindowNumber;
    bool fIsHidden = false;
    QPoint fLastOrigin;
    bool fPlaced = false;  // shown and painted: moves from now on are the user's
};
