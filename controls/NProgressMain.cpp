/*
 * Paints a determinate bar from its own fraction and leaves an indeterminate one to QProgressBar.
 * The base class's range serves as the animation switch: 0 to 0 makes Qt show a busy bar, 0 to 100
 * ends that. Redraw both counts a change and asks for the repaint, so changes to the look should
 * go through it.
 */
#include "controls/NProgressMain.h"

#include <QPainter>

#include "controls/ControlImages.h"
#include "controls/logic/MainProgress.h"

NProgressMain::NProgressMain(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void NProgressMain::setDoubleValue(double percent) {
    const double fraction = percent / 100;
    // The comparison is exact: 75 after 75 is dropped, while the slightest difference repaints.
    if (fraction == iValue) return;
    iValue = fraction;
    Redraw();
}

void NProgressMain::SetType(int type) {
    if (type == iType) return;
    iType = type;
    Redraw();
}

void NProgressMain::setIndeterminate(bool indeterminate) {
    iIndeterminate = indeterminate;
    // A determinate bar never animates.
    if (!indeterminate) stopAnimation();
    Redraw();
}

void NProgressMain::startAnimation() {
    // Has no effect unless setIndeterminate(true) came first, so the order of the two calls
    // matters.
    if (iIndeterminate) setRange(0, 0);
}

void NProgressMain::stopAnimation() { setRange(0, 100); }

void NProgressMain::setVisible(bool visible) {
    // Set before the base call, so that anything the call sets off already sees the new state.
    iHidden = !visible;
    QProgressBar::setVisible(visible);
    Redraw();
}

void NProgressMain::Redraw() {
    ++iRedraws;
    update();
}

void NProgressMain::paintEvent(QPaintEvent* event) {
    if (iHidden) return;
    if (iIndeterminate) {
        QProgressBar::paintEvent(event);
        return;
    }
    const mainprogress::SColumns columns = mainprogress::Columns(QRectF(rect()), iValue);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QImage& filled = ControlImage(QLatin1String(mainprogress::kFilledColumn));
    const QImage& empty = ControlImage(QLatin1String(mainprogress::EmptyColumn(iType)));
    // Each column stands on the row, as the images are drawn bottom up.
    for (int x = columns.filledFrom; x < columns.filledTo; ++x)
        painter.drawImage(QPoint(x, columns.row - filled.height()), filled);
    // Each image's own height is subtracted, so the bottoms line up even if heights differ: on row
    // 10, a height of 8 starts at 2 and one of 6 at 4.
    for (int x = columns.emptyFrom; x < columns.emptyTo; ++x)
        painter.drawImage(QPoint(x, columns.row - empty.height()), empty);
}
