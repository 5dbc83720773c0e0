#include "controls/NShowHide.h"

ShowHideKeeper::ShowHideKeeper(QWidget* control) : fControl(control), fSuperView(control->parentWidget()) {}

void ShowHideKeeper::Hide() {
    if (!fState.Hide()) return;
    fFrame = fControl->geometry();
    fControl->hide();
    // Out of its parent the control is owned by nobody; the keeper's owner
    // (the control itself) lives on, so putting it back needs no new object.
    fControl->setParent(nullptr);
}

void ShowHideKeeper::Show() {
    if (!fState.Show()) return;
    fControl->setParent(fSuperView);
    fControl->setGeometry(fFrame);
    fControl->show();
    if (fSuperView) fSuperView->update(fFrame);
}

NSHButton::NSHButton(QWidget* parent) : QPushButton(parent), fKeeper(this) {}

NSHView::NSHView(QWidget* parent, const QSize& size) : QWidget(parent), iSize(size), fKeeper(this) { resize(size); }
