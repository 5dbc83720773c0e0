/*
 * Holds the width of a placard beside a scroll area's horizontal bar. Width and placard may be set
 * in either order, as the width is stored even without a placard and applied when one arrives. The
 * object is a child of the area it refers to.
 */
#include "controls/NScroller.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>

NScroller::NScroller(QAbstractScrollArea& area) : QObject(&area), fArea(area) {}

void NScroller::SetPlacard(QWidget* placard) {
    fPlacard = placard;
    if (!placard) return;
    placard->setFixedWidth(fCurrentWidth);
    placard->setVisible(fCurrentWidth > 0);
    fArea.addScrollBarWidget(placard, Qt::AlignLeft);
    // The strip stays so that the placard always shows.
    fArea.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

bool NScroller::SetPlacardSize(int width) {
    // Clamped before the comparison, so -5 on a width of 0 counts as no change.
    if (width < 0) width = 0;
    if (width == fCurrentWidth) return false;
    fCurrentWidth = width;
    if (fPlacard) {
        fPlacard->setFixedWidth(width);
        fPlacard->setVisible(width > 0);
    }
    fArea.horizontalScrollBar()->updateGeometry();
    fArea.updateGeometry();
    return true;
}
