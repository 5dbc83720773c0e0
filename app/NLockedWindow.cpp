#include "app/NLockedWindow.h"

#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include "app/LockedWindowGroup.h"
#include "app/ShellText.h"

namespace {

constexpr int kButtonSize = 18;
// A window without a menu bar holds the button this far from its top right.
constexpr int kButtonRightMargin = 20;
constexpr int kButtonTopMargin = 4;
// The first launch's windows stand this far apart.
constexpr int kFirstLaunchGap = 5;

// The frame the first window of the first launch had; the next ones line up to its right.
QRect gFirstFrame;

// A padlock, closed or open, full or dimmed (the window is not the key window).
QPixmap LockImage(bool closed, bool key) {
    const qreal ratio = 2.0;
    QPixmap image(int(kButtonSize * ratio), int(kButtonSize * ratio));
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = key ? QColor(60, 60, 60) : QColor(150, 150, 150);
    painter.setPen(QPen(ink, 1.8));
    painter.setBrush(Qt::NoBrush);
    // The shackle: over the body when closed, swung up to the right when open.
    QPainterPath shackle;
    const qreal left = closed ? 5.5 : 9.5;
    shackle.moveTo(left, 9);
    shackle.lineTo(left, 6);
    shackle.arcTo(QRectF(left, 2, 7, 7), 180, -180);
    shackle.lineTo(left + 7, closed ? 9 : 7);
    painter.drawPath(shackle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(closed ? ink : QColor(ink.red(), ink.green(), ink.blue(), 170));
    painter.drawRoundedRect(QRectF(3.5, 8.5, 11, 8), 1.5, 1.5);
    return image;
}

}  // namespace

NLockedWindow::NLockedWindow(QWidget& window, LockedWindowGroup& group, int windowNumber)
    : QObject(&window), fWindow(window), fGroup(group), fLockBtn(new QToolButton), fWindowNumber(windowNumber) {
    fLockBtn->setObjectName(QStringLiteral("lockButton"));
    fLockBtn->setCheckable(true);
    fLockBtn->setAutoRaise(true);
    fLockBtn->setFixedSize(kButtonSize + 6, kButtonSize + 4);
    fLockBtn->setIconSize(QSize(kButtonSize, kButtonSize));
    fLockBtn->setToolTip(ShellText("ShellLockTip"));
    fLockBtn->setFocusPolicy(Qt::NoFocus);
    connect(fLockBtn, &QToolButton::toggled, this, [this] { ShowLockImage(); });
    AddViewToTitleBar(fLockBtn);
    ShowLockImage();
    fLastOrigin = fWindow.pos();
    fWindow.installEventFilter(this);
    fGroup.Add(this);
}

NLockedWindow::~NLockedWindow() { fGroup.Remove(this); }

bool NLockedWindow::IsLocked() const { return fLockBtn->isChecked() && !fIsHidden; }

void NLockedWindow::SetLocked(bool locked) {
    if (locked != IsLocked()) fLockBtn->setChecked(locked);
}

void NLockedWindow::AddViewToTitleBar(QWidget* view) {
    if (auto* main = qobject_cast<QMainWindow*>(&fWindow); main && main->menuBar()) {
        main->menuBar()->setCornerWidget(view, Qt::TopRightCorner);
        view->show();
        return;
    }
    view->setParent(&fWindow);
    fFloatingButton = true;
    PlaceButton();
    view->raise();
    view->show();
}

void NLockedWindow::PlaceButton() {
    if (!fFloatingButton) return;
    fLockBtn->move(fWindow.width() - kButtonRightMargin - fLockBtn->width(), kButtonTopMargin);
}

void NLockedWindow::ShowLockImage() {
    const bool key = fWindow.isActiveWindow();
    fLockBtn->setIcon(QIcon(LockImage(fLockBtn->isChecked(), key)));
}

void NLockedWindow::CheckForFirstLaunch(bool launchedAlready) {
    if (launchedAlready) return;
    // The first window of the run keeps its frame (window 1 of a numbered run).
    if (fWindowNumber == 1 || !gFirstFrame.isValid()) {
        gFirstFrame = fWindow.frameGeometry();
    } else if (gFirstFrame.isValid()) {
        gFirstFrame.translate(gFirstFrame.width() + kFirstLaunchGap, 0);
        fWindow.resize(gFirstFrame.width() - (fWindow.frameGeometry().width() - fWindow.width()),
                       gFirstFrame.height() - (fWindow.frameGeometry().height() - fWindow.height()));
        MoveFrameOrigin(gFirstFrame.topLeft());
    }
    SetLocked(true);
}

void NLockedWindow::MoveFrameOrigin(const QPoint& origin) {
    // The move event that follows shows no change, so it moves nothing else.
    fLastOrigin = origin;
    fWindow.move(origin);
}

bool NLockedWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &fWindow) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move: {
        const QPoint now = fWindow.pos();
        const QPoint delta = now - fLastOrigin;
        fLastOrigin = now;
        // Until it first paints, the window is being placed by the window manager, not moved by the user.
        if (!delta.isNull() && fPlaced && !fGroup.Moving() && IsLocked() && !fWindow.isMinimized())
            fGroup.MoveLockedWindowsBy(this, delta);
        break;
    }
    case QEvent::Resize:
        PlaceButton();
        break;
    case QEvent::Show:
        fLastOrigin = fWindow.pos();
        fPlaced = false;
        break;
    case QEvent::Paint:
        if (!fPlaced) {
            fPlaced = true;
            fLastOrigin = fWindow.pos();
        }
        break;
    case QEvent::WindowStateChange: {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
        const bool minimized = fWindow.windowState() & Qt::WindowMinimized;
        if (minimized && !wasMinimized) {
            if (IsLocked()) fGroup.MiniaturizeLockedWindows(this);
            fIsHidden = true;
        } else if (!minimized && wasMinimized) {
            if (fLockBtn->isChecked() && fIsHidden) fGroup.DeminiaturizeLockedWindows(this);
            fIsHidden = false;
            fLastOrigin = fWindow.pos();
            fPlaced = false;
        }
        break;
    }
    case QEvent::ActivationChange:
        ShowLockImage();
        if (fWindow.isActiveWindow()) {
            if (fIsHidden && fLockBtn->isChecked()) fGroup.DeminiaturizeLockedWindows(this);
            fIsHidden = false;
            fGroup.OrderFrontExcept(this);
        }
        break;
    case QEvent::Close:
        if (IsLocked() && fGroup.CloseTakesAll(this)) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
