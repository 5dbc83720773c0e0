// A button and a view that can be taken out of their parent and put back in
// the same place.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "controls/logic/ButtonRules.h"

// Remembers the parent and place of a control while it is out of sight.
class ShowHideKeeper {
public:
    explicit ShowHideKeeper(QWidget* control);
    void Show();
    void Hide();
    bool IsDisplayed() const { return fState.IsDisplayed(); }

private:
    QWidget* fControl;
    QPointer<QWidget> fSuperView;
    QRect fFrame;
    ShowHideState fState;
};

class NSHButton : public QPushButton {
    Q_OBJECT
public:
    explicit NSHButton(QWidget* parent);
    void Show() { fKeeper.Show(); }
    void Hide() { fKeeper.Hide(); }
    bool IsDisplayed() const { return fKeeper.IsDisplayed(); }

private:
    ShowHideKeeper fKeeper;
};

class NSHView : public QWidget {
    Q_OBJECT
public:
    // `size`: the size the view was laid out with.
    NSHView(QWidget* parent, const QSize& size);
    void Show() { fKeeper.Show(); }
    void Hide() { fKeeper.Hide(); }
    bool IsDisplayed() const { return fKeeper.IsDisplayed(); }
    QSize OryginalSize() const { return iSize; }

private:
    QSize iSize;
    ShowHideKeeper fKeeper;
};
