// The intro window: the program's name over a translucent window that fades
// out once its close box is used (or it is clicked), on the scheduler's clock.
#pragma once

#include <QObject>
#include <QPointer>

#include "seams/Scheduler.h"

class QWidget;
namespace seams {
class Strings;
}

class NIntro final : public QObject {
    Q_OBJECT
public:
    NIntro(seams::Scheduler& scheduler, const seams::Strings& strings, QObject* parent = nullptr);
    ~NIntro() override;

    // The fade's steps: every 0.05 s the transparency drops by 0.03 from 0.9.
    static constexpr seams::Scheduler::Duration kFadeInterval{50};
    static constexpr float kStartAlpha = 0.9f;
    static constexpr float kAlphaStep = 0.03f;

    QWidget* iWindow() const { return fWindow; }
    float iAlpha() const { return fAlpha; }
    bool Fading() const { return fTimer != seams::Scheduler::kNoTimer; }

    // The close box (a close from the window manager): the fade starts (once);
    // the window closes when it ends.
    bool windowShouldClose();

signals:
    // The fade ended and the window is gone; the intro object goes too.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Timer();

    seams::Scheduler& fScheduler;
    QPointer<QWidget> fWindow;
    seams::Scheduler::TimerId fTimer = seams::Scheduler::kNoTimer;
    float fAlpha = 0;
    bool fClosing = false;
};
