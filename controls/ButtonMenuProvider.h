// Who builds a button's menu at the moment of use: the window controller,
// the tab strip, the back-and-forward controller, the address book.
#pragma once

#include <memory>

class QMenu;
class QWidget;

class IButtonMenuProvider {
public:
    virtual ~IButtonMenuProvider() = default;
    // A menu the caller owns, or none.
    virtual std::unique_ptr<QMenu> GetButtonMenuFor(QWidget* button) = 0;
};
