/*
 * Puts a ProgressPacer between the reported fraction and the bar: setDoubleValue only hands the
 * value over, and the pacer's callback is what moves the bar.
 */
#include "app/NMainProgress.h"

#include <cmath>

#include "app/wnd/ProgressPacer.h"

namespace {

const QColor kBarColour(0x55, 0x55, 0x55);  // dark grey

}  // namespace

NMainProgress::NMainProgress(seams::Scheduler& scheduler, QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, kBarColour);
    setPalette(colours);
    fPacer = std::make_unique<ProgressPacer>(scheduler, [this](double percent) {
        // Rounds to the nearest whole percent, so 49.6 shows as 50.
        setValue(static_cast<int>(std::lround(percent)));
    });
    fPacer->Start();
}

NMainProgress::~NMainProgress() = default;

void NMainProgress::setDoubleValue(double fraction) { fPacer->SetValue(fraction); }
