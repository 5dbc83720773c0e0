// A button whose click performs its action, and whose half-second hold pops
// up its target's menu instead (the back and forward buttons).
#pragma once

#include <QPushButton>

#include <memory>

#include "controls/ButtonMenuProvider.h"
#include "controls/logic/HoldButtonLogic.h"

class NDelayedButton : public QPushButton {
    Q_OBJECT
public:
    NDelayedButton(seams::Scheduler& scheduler, QWidget* parent = nullptr);
    void SetTarget(IButtonMenuProvider* target) { fTarget = target; }
    const HoldButtonLogic& Logic() const { return fLogic; }

signals:
    // The button's action (a click released inside, no menu shown).
    void actionPerformed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool ShowMenu();
    bool Inside(QMouseEvent* event) const;

    IButtonMenuProvider* fTarget = nullptr;
    HoldButtonLogic fLogic;
};
