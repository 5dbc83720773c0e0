/*
 * Shows a small window centred on the primary screen and fades it out before letting go of it. The
 * event filter turns a click or the close box into windowShouldClose, which starts a repeating
 * timer; each Timer step lowers fAlpha and the window's opacity until it runs out. Then the window
 * is hidden and dropped, finished is emitted and the object deletes itself, so its owner must not
 * keep a plain pointer past that signal.
 */
#include "services/ui/NIntro.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "seams/Strings.h"
#include "services/AppVersion.h"

NIntro::NIntro(seams::Scheduler& scheduler, const seams::Strings& strings, QObject* parent)
    : QObject(parent), fScheduler(scheduler) {
    fWindow = new QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    fWindow->setObjectName(QStringLiteral("introWindow"));
    fWindow->setWindowTitle(strings.Localized("IntroTitle"));
    auto* layout = new QVBoxLayout(fWindow);
    layout->setContentsMargins(40, 30, 40, 30);
    auto* name = new QLabel(QStringLiteral("Ostrel"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 3);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    auto* version = new QLabel(QStringLiteral("%1: %2").arg(strings.Localized("AboutVer"), QLatin1String(AppVersion())));
    version->setObjectName(QStringLiteral("introVersion"));
    version->setAlignment(Qt::AlignHCenter);
    layout->addWidget(version);
    auto* text = new QLabel(strings.Localized("IntroText"));
    text->setObjectName(QStringLiteral("introText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    fWindow->setFixedWidth(460);
    fWindow->adjustSize();
    fWindow->installEventFilter(this);

    fAlpha = kStartAlpha;
    if (QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = fWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        fWindow->move(frame.topLeft());
    }
    fWindow->setWindowOpacity(fAlpha);
    fWindow->show();
    fWindow->raise();
}

NIntro::~NIntro() {
    fScheduler.cancel(fTimer);
    // The window has no parent, so it is deleted here unless Timer has already let go of it.
    if (fWindow) {
        fWindow->removeEventFilter(this);
        delete fWindow.data();
    }
}

bool NIntro::windowShouldClose() {
    // A running timer means the fade has begun, so further clicks do not start a second one.
    if (fTimer == seams::Scheduler::kNoTimer && fWindow)
        fTimer = fScheduler.every(kFadeInterval, [this] { Timer(); });
    return false;
}

void NIntro::Timer() {
    // Held as a float, the value first drops to zero or below on the 31st step.
    fAlpha -= kAlphaStep;
    if (fWindow) {
        // The last step lands below zero, so the opacity is held at 0.
        fWindow->setWindowOpacity(std::max(fAlpha, 0.0f));
        // A repaint sends the new transparency to the display at once.
        fWindow->update();
    }
    if (fAlpha > 0) return;
    fScheduler.cancel(fTimer);
    fTimer = seams::Scheduler::kNoTimer;
    if (fWindow) {
        // Set before the window is hidden, so that events sent during the teardown pass the filter
        // untouched.
        fClosing = true;
        fWindow->hide();
        fWindow->removeEventFilter(this);
        fWindow->deleteLater();
        fWindow = nullptr;
    }
    // Receivers still find a live object: deleteLater removes it only once control is back in the
    // event loop.
    emit finished();
    deleteLater();
}

bool NIntro::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fWindow && !fClosing) {
        // Only the close box fades the window; the program's own close (its quit) closes it at once,
        // since a window that refuses to close stops the quit.
        if (event->type() == QEvent::Close && event->spontaneous()) {
            windowShouldClose();
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) windowShouldClose();
    }
    return QObject::eventFilter(watched, event);
}
