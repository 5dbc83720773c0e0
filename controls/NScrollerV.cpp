/*
 * Watches a scroll area's vertical bar through an event filter and takes over left presses on its
 * arrows, turning each into a single step of the document's bar. The document is the area itself
 * until another is set. It is held by a guarded pointer, so once it is deleted the presses go to
 * the watched bar again.
 */
#include "controls/NScrollerV.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

NScrollerV::NScrollerV(QAbstractScrollArea& area) : QObject(&area), fArea(area), fDocument(&area) {
    fArea.verticalScrollBar()->installEventFilter(this);
}

void NScrollerV::SetButton(QAbstractButton* button) {
    fButton = button;
    if (!button) return;
    button->setFixedHeight(kButtonHeight);
    fArea.addScrollBarWidget(button, Qt::AlignTop);
    fArea.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void NScrollerV::SetDocument(QAbstractScrollArea* document) { fDocument = document ? document : &fArea; }

// The style alone knows where the arrows lie, so it is asked, with an option filled from the bar's
// current state. Range, position and page step matter because the style places the parts from
// them.
int NScrollerV::ArrowAt(const QScrollBar& bar, const QPoint& pos) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    const QStyle::SubControl part = bar.style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, pos, &bar);
    if (part == QStyle::SC_ScrollBarAddLine) return 1;
    if (part == QStyle::SC_ScrollBarSubLine) return -1;
    return 0;
}

bool NScrollerV::eventFilter(QObject* watched, QEvent* event) {
    auto* bar = qobject_cast<QScrollBar*>(watched);
    // Qt reports the second of two quick presses as a double click instead of a press. Without
    // that type, every other fast click would reach the bar itself.
    if (!bar || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    const int arrow = ArrowAt(*bar, press->position().toPoint());
    // Other parts (the knob, the track) scroll as the bar always does.
    if (arrow == 0 || !fDocument) return false;
    // The step size and the limits are those of the document's bar, which need not be the bar that
    // was pressed.
    fDocument->verticalScrollBar()->triggerAction(arrow > 0 ? QAbstractSlider::SliderSingleStepAdd
                                                            : QAbstractSlider::SliderSingleStepSub);
    // The press is taken here, so the bar starts no repeat.
    return true;
}
