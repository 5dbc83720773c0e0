/*
 * Turns mouse events into either an action or a menu. The handlers report press, drag and release
 * to the hold logic, which answers through the callbacks given at construction: show the menu,
 * emit the action, set the pressed look. While the button is enabled the base class gets none of
 * these events, so the mouse does not set off its clicked signal.
 */
#include "controls/NDelayedButton.h"

#include <QMenu>
#include <QMouseEvent>

#include "controls/NMenuButton.h"

NDelayedButton::NDelayedButton(seams::Scheduler& scheduler, QWidget* parent)
    : QPushButton(parent),
      fLogic(scheduler, {[this] { return ShowMenu(); }, [this] { emit actionPerformed(); },
                         [this](bool on) { setDown(on); }}) {}

// The menu is made for this one showing and freed on return. True comes back only after it has
// closed, as the pop-up blocks; false means no target or no menu.
bool NDelayedButton::ShowMenu() {
    std::unique_ptr<QMenu> menu = fTarget ? fTarget->GetButtonMenuFor(this) : nullptr;
    if (!menu) return false;
    PopUpButtonMenu(this, *menu);
    return true;
}

bool NDelayedButton::Inside(QMouseEvent* event) const { return rect().contains(event->position().toPoint()); }

void NDelayedButton::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) return QPushButton::mousePressEvent(event);
    fLogic.MouseDown();
}

void NDelayedButton::mouseMoveEvent(QMouseEvent* event) {
    if (isEnabled()) fLogic.MouseDragged(Inside(event));
}

void NDelayedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled()) return QPushButton::mouseReleaseEvent(event);
    fLogic.MouseUp(Inside(event));
}
