// A pane's back and forward buttons: a click moves one step, a long press
// (or the arrow) shows the menu of visited folders, Alt+Left and Alt+Right
// do the same as the clicks. The history decides; the buttons only show it.
#pragma once

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include "browser/NBackFwd.h"

namespace browser {

class BackFwdButtons : public QWidget {
    Q_OBJECT
public:
    // `localPane`: the menus show the folders' own icons.
    BackFwdButtons(NBackFwd& history, bool localPane, const QString& disksText, QWidget* parent = nullptr);
    ~BackFwdButtons() override;
    // Alt+Left and Alt+Right act while the focus is inside `pane`.
    void BindKeysTo(QWidget& pane);

    // Buttons follow the history's state.
    void SyncButtons();
    // The menu a button shows now (rebuilt on every call).
    QMenu* MenuFor(int buttonTag);

    QToolButton* BackButton() const { return fBack; }
    QToolButton* ForwardButton() const { return fForward; }
    QAction* BackAction() const { return fBackAction; }
    QAction* ForwardAction() const { return fForwardAction; }

private:
    void Fill(QMenu& menu, int buttonTag);

    NBackFwd& fHistory;
    bool fLocal;
    QString fDisksText;
    QToolButton* fBack;
    QToolButton* fForward;
    QAction* fBackAction;
    QAction* fForwardAction;
    QMenu fBackMenu;
    QMenu fForwardMenu;
};

}  // namespace browser
