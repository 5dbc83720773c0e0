// The queue window's status view: what is moving (the one file, the count of
// unfinished rows, or waiting for an answer / idle), the overall progress,
// the summed rate and the time left, and the stop button whose menu lists
// the rows to stop and "Stop All".
#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "controls/progress/LBProgressBar.h"
#include "queue/QueueTexts.h"

class NMTM;
namespace seams { class Strings; }

class QueueStatusView final : public QWidget {
    Q_OBJECT
public:
    QueueStatusView(NMTM& queue, const seams::Strings& strings, QWidget* parent = nullptr);

    // Shows the queue's current figures.
    void Refresh();
    // The stop menu over the current rows, as the stop button pops it up.
    QMenu* StopMenu();

    QLabel* Current() const { return fCurrent; }
    QLabel* Rate() const { return fRate; }
    QLabel* TimeLeft() const { return fTimeLeft; }
    LBProgressBar* Progress() const { return fProgress; }
    QToolButton* StopButton() const { return fStop; }

private:
    NMTM& fQueue;
    const seams::Strings& fStrings;
    QLabel* fCurrent;
    QLabel* fRate;
    QLabel* fTimeLeft;
    LBProgressBar* fProgress;
    QToolButton* fStop;
    QMenu* fMenu;
};
