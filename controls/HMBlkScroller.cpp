/*
 * Replaces a vertical scroll bar's look and hit areas through a proxy style. The image sizes from
 * Images feed the arrow and groove layout, and the knob is then placed in the groove. Hit testing
 * and the drawn knob both go back to subControlRect, so a change to the geometry belongs there.
 * Other kinds of control are passed on to the base style.
 */
#include "controls/HMBlkScroller.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include <algorithm>

#include "controls/ControlImages.h"

namespace {

constexpr int kMinKnob = 20;
const QColor kDividerColour = QColor::fromRgbF(0.522, 0.522, 0.522);

// The scroller's geometry and drawing over the application's style: every
// part Qt asks about (arrows, slot, knob, pages) comes from the dark
// scroller's layout, so a press lands on what is drawn there.
class DarkScrollerStyle final : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, part, widget);
        const SScrollerArrows arrows = DarkScrollerArrows(HMBlkScroller::Images(), bar->rect.size());
        const QRect groove = DarkScrollerGroove(arrows, bar->rect.size());
        const QRect knob = Knob(*bar, groove);
        switch (part) {
            case SC_ScrollBarSubLine: return arrows.up;
            case SC_ScrollBarAddLine: return arrows.down;
            case SC_ScrollBarGroove: return groove;
            case SC_ScrollBarSlider: return knob;
            // Both corners are inclusive, hence the 1 taken off: with the knob at the very top
            // this rectangle ends one row above its start, is empty and cannot be hit.
            case SC_ScrollBarSubPage: return QRect(groove.topLeft(), QPoint(groove.right(), knob.top() - 1));
            case SC_ScrollBarAddPage: return QRect(QPoint(groove.left(), knob.bottom() + 1), groove.bottomRight());
            default: return {};  // no first and last buttons; the cap is no part
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& point,
                                     const QWidget* widget) const override {
        if (control != CC_ScrollBar) return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        for (SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubLine, SC_ScrollBarAddLine, SC_ScrollBarSubPage,
                                SC_ScrollBarAddPage})
            if (subControlRect(control, option, part, widget).contains(point)) return part;
        return SC_None;
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent) return kDarkScrollerWidth;
        // Knob uses the same minimum, so what Qt is told agrees with what is drawn.
        if (metric == PM_ScrollBarSliderMin) return kMinKnob;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
        const SScrollerArrows arrows = DarkScrollerArrows(HMBlkScroller::Images(), bar->rect.size());
        const bool pressed = (bar->state & State_Sunken) != 0;
        // The sunken state alone does not tell which part is held; the active sub-control picks
        // the arrow that gets its pressed picture.
        const bool downPressed = pressed && (bar->activeSubControls & SC_ScrollBarAddLine);
        const bool upPressed = pressed && (bar->activeSubControls & SC_ScrollBarSubLine);
        // The track: one filling stretched over the whole slot.
        painter->drawImage(bar->rect, ControlImage("blkScrollerBackVM"));
        painter->drawImage(arrows.cap, ControlImage("blkScrollerBackVT"));
        painter->drawImage(arrows.down, ControlImage(downPressed ? "blkScrollerBackVBDownSelected" : "blkScrollerBackVBDown"));
        painter->fillRect(arrows.divider, kDividerColour);
        painter->drawImage(arrows.up, ControlImage(upPressed ? "blkScrollerBackVBUpSelected" : "blkScrollerBackVBUp"));
        // With nothing to scroll, the track and arrows stay but no knob is painted, although
        // subControlRect still reports one that fills the groove.
        if (bar->maximum <= bar->minimum) return;
        const SScrollerKnob knob =
            DarkScrollerKnob(HMBlkScroller::Images(), subControlRect(control, option, SC_ScrollBarSlider, widget));
        painter->drawImage(knob.top, ControlImage("blkScrollerKnobVT"));
        if (!knob.middle.isEmpty()) painter->drawImage(knob.middle, ControlImage("blkScrollerKnobVM"));
        painter->drawImage(knob.bottom, ControlImage("blkScrollerKnobVB"));
    }

private:
    // The knob in the slot: long as the page is to the whole, at the
    // position of the value, as Qt reads positions back.
    static QRect Knob(const QStyleOptionSlider& bar, const QRect& groove) {
        const int range = bar.maximum - bar.minimum;
        if (range <= 0) return groove;
        const int span = groove.height();
        // A groove of 100 with a range of 300 and a page of 100 gives 100 * 100 / 400 = 25; with a
        // range of 900 the result is 10 and is raised to 20. The 64-bit product avoids overflow on
        // large ranges, and the lower bound shrinks with the groove because std::clamp needs it no
        // greater than the upper one.
        const int length = std::clamp(static_cast<int>(static_cast<qint64>(span) * bar.pageStep / (range + bar.pageStep)),
                                      std::min(kMinKnob, span), span);
        // The knob's top can travel only the groove's height less the knob's length: 100 - 25 = 75
        // in the first case above, so at the maximum the knob covers rows 75 to 99 of the groove.
        const int offset = sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, span - length,
                                                   bar.upsideDown);
        return QRect(groove.x(), groove.y() + offset, groove.width(), length);
    }
};

}  // namespace

HMBlkScroller::HMBlkScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    auto* style = new DarkScrollerStyle;
    // setStyle does not take ownership, so this parent link is what frees the style along with the
    // scroll bar.
    style->setParent(this);
    setStyle(style);
    setFixedWidth(kDarkScrollerWidth);
}

// The order must follow the fields of SScrollerImages: cap, up arrow, down arrow, then the knob's
// top, middle and bottom. ControlImage caches, so asking again at each layout is cheap.
SScrollerImages HMBlkScroller::Images() {
    return {ControlImage("blkScrollerBackVT").size(),   ControlImage("blkScrollerBackVBUp").size(),
            ControlImage("blkScrollerBackVBDown").size(), ControlImage("blkScrollerKnobVT").size(),
            ControlImage("blkScrollerKnobVM").size(),     ControlImage("blkScrollerKnobVB").size()};
}

QRect HMBlkScroller::KnobRect() const {
    // Filled from the bar's present state and put to its own style, so the answer is the rectangle
    // used for painting and presses.
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}
