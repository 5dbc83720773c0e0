// The view of one queue row: its picture, name, status and sizes, the from
// and to texts (not in compact form), its own progress bar and its stop or
// restart button.
#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "controls/progress/LBProgressBar.h"

class NMTMRow;

class NMTMRowWidget : public QWidget {
    Q_OBJECT
public:
    NMTMRowWidget(NMTMRow& row, bool compact, QWidget* parent = nullptr);

    // Shows the row's current state and figures.
    void Refresh(const QString& status);
    bool Compact() const { return fCompact; }
    LBProgressBar* Bar() const { return fBar; }
    NMTMRow& Row() const { return fRow; }

private:
    NMTMRow& fRow;
    bool fCompact;
    QLabel* fImage;
    QLabel* fName;
    QLabel* fStatus;
    QLabel* fFromTo = nullptr;
    LBProgressBar* fBar;
    QToolButton* fButton;
};

// A new bar for a row, in the row bars' colours.
LBProgressBar* CreateProgressCopy(QWidget* parent);
