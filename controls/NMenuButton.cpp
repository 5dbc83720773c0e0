/*
 * Decides at the mouse press between the platform's handling, a context-click signal and a pop-up
 * menu. The rule function receives the menu request as a callback, so the delegate builds a menu
 * only if the rule asks for one.
 */
#include "controls/NMenuButton.h"

#include <QMenu>
#include <QMouseEvent>

#include "controls/logic/ButtonRules.h"

NMenuButton::NMenuButton(QWidget* parent) : QPushButton(parent) { setFocusPolicy(Qt::NoFocus); }

void PopUpButtonMenu(QPushButton* button, QMenu& menu) {
    // exec returns only when the menu has closed, so the button stays down for exactly that time.
    button->setDown(true);
    menu.exec(button->mapToGlobal(MenuPlacement(button->size())));
    button->setDown(false);
}

void NMenuButton::mousePressEvent(QMouseEvent* event) {
    std::unique_ptr<QMenu> menu;
    const EMenuButtonPress press =
        MenuButtonPress(isEnabled(), event->modifiers() & Qt::MetaModifier, [&] {
            // The menu is kept outside the callback because the pop-up case below dereferences it;
            // that case relies on the rule choosing it only after true came back from here.
            if (iDelegate) menu = iDelegate->GetButtonMenuFor(this);
            return menu != nullptr;
        });
    switch (press) {
        case EMenuButtonPress::kPlatform: QPushButton::mousePressEvent(event); return;
        case EMenuButtonPress::kContextMenu: emit contextClicked(); return;
        case EMenuButtonPress::kPopUpMenu: PopUpButtonMenu(this, *menu); return;
    }
}
