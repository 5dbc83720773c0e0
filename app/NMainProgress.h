// The progress bar of a status strip: it shows a fraction as a percentage
// and changes at most about once a second (ProgressPacer), so frequent
// transfer reports do not redraw it all the time.
#pragma once

#include <QProgressBar>

#include <memory>

class ProgressPacer;
namespace seams {
class Scheduler;
}

class NMainProgress final : public QProgressBar {
    Q_OBJECT
public:
    NMainProgress(seams::Scheduler& scheduler, QWidget* parent = nullptr);
    ~NMainProgress() override;

    // A fraction from 0 to 1.
    void setDoubleValue(double fraction);

private:
    std::unique_ptr<ProgressPacer> fPacer;
};
