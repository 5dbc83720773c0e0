// A button whose click pops up a menu that its delegate builds at that
// moment. It never takes the keyboard focus.
#pragma once

#include <QPushButton>

#include "controls/ButtonMenuProvider.h"

class NMenuButton : public QPushButton {
    Q_OBJECT
public:
    explicit NMenuButton(QWidget* parent = nullptr);
    void SetDelegate(IButtonMenuProvider* delegate) { iDelegate = delegate; }

signals:
    // A Control-click: the context menu's click, the delegate is not asked.
    void contextClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    IButtonMenuProvider* iDelegate = nullptr;
};

// Pops the menu up under the button, highlighted while it is shown.
void PopUpButtonMenu(QPushButton* button, QMenu& menu);
