#include "controls/HMBlkScroller.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/ControlImages.h"

namespace {
constexpr int kMinKnob = 20;
const QColor kDividerColour = QColor::fromRgbF(0.522, 0.522, 0.522);
}  // namespace

HMBlkScroller::HMBlkScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setFixedWidth(kDarkScrollerWidth);
}

SScrollerImages HMBlkScroller::Images() {
    return {ControlImage("blkScrollerBackVT").size(),   ControlImage("blkScrollerBackVBUp").size(),
            ControlImage("blkScrollerBackVBDown").size(), ControlImage("blkScrollerKnobVT").size(),
            ControlImage("blkScrollerKnobVM").size(),     ControlImage("blkScrollerKnobVB").size()};
}

QRect HMBlkScroller::KnobRect() const {
    const SScrollerImages images = Images();
    const SScrollerArrows arrows = DarkScrollerArrows(images, size());
    const int top = arrows.cap.height();
    const int span = std::max(0, arrows.up.top() - top);
    const int range = maximum() - minimum();
    const int knob = range <= 0 ? span : std::clamp(span * pageStep() / (range + pageStep()), kMinKnob, span);
    const int y = range <= 0 ? top : top + (span - knob) * (value() - minimum()) / range;
    return QRect(0, y, width(), knob);
}

void HMBlkScroller::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SScrollerImages images = Images();
    const SScrollerArrows arrows = DarkScrollerArrows(images, size());
    // The track: one filling stretched over the whole slot.
    painter.drawImage(QRect(0, 0, width(), height()), ControlImage("blkScrollerBackVM"));
    painter.drawImage(arrows.cap, ControlImage("blkScrollerBackVT"));
    painter.drawImage(arrows.down, ControlImage(fHighlighted == 0 ? "blkScrollerBackVBDownSelected"
                                                                   : "blkScrollerBackVBDown"));
    painter.fillRect(arrows.divider, kDividerColour);
    painter.drawImage(arrows.up, ControlImage(fHighlighted == 1 ? "blkScrollerBackVBUpSelected"
                                                                 : "blkScrollerBackVBUp"));
    if (maximum() <= minimum()) return;
    const SScrollerKnob knob = DarkScrollerKnob(images, KnobRect());
    painter.drawImage(knob.top, ControlImage("blkScrollerKnobVT"));
    if (!knob.middle.isEmpty()) painter.drawImage(knob.middle, ControlImage("blkScrollerKnobVM"));
    painter.drawImage(knob.bottom, ControlImage("blkScrollerKnobVB"));
}

void HMBlkScroller::mousePressEvent(QMouseEvent* event) {
    const SScrollerArrows arrows = DarkScrollerArrows(Images(), size());
    const QPoint at = event->position().toPoint();
    if (arrows.down.contains(at)) {
        SetHighlightedPart(0);
        triggerAction(SliderSingleStepAdd);
        return;
    }
    if (arrows.up.contains(at)) {
        SetHighlightedPart(1);
        triggerAction(SliderSingleStepSub);
        return;
    }
    QScrollBar::mousePressEvent(event);
}

void HMBlkScroller::mouseReleaseEvent(QMouseEvent* event) {
    SetHighlightedPart(-1);
    QScrollBar::mouseReleaseEvent(event);
}
