/*
 * Splits the slim bar into a filled and an empty run of whole columns, and names the image for the
 * empty one.
 */
#include "controls/logic/MainProgress.h"

#include <algorithm>
#include <cmath>

namespace mainprogress {

const char* EmptyColumn(int look) {
    switch (look) {
        case kInactive: return "mainProgInact0";
        case kWhite: return "mainProgWhite0";
        default: return "mainProg0";
    }
}

SColumns Columns(const QRectF& bounds, double fraction) {
    const QRectF inset = bounds.adjusted(1, 1, -1, -1);
    const double held = std::clamp(fraction, 0.0, 1.0);
    const double split = inset.left() + double(float(inset.width() * held));
    SColumns columns;
    columns.filledFrom = int(std::trunc(inset.left()));
    // The empty run starts at this same value, so no column is skipped or drawn twice. Half of a
    // bar 102 wide from 0 fills 1 to 51 and leaves 51 to 101.
    columns.filledTo = int(std::trunc(split));
    columns.emptyFrom = columns.filledTo;
    columns.emptyTo = int(std::trunc(inset.right()));
    columns.row = int(std::floor(inset.height() + 1));
    return columns;
}

}  // namespace mainprogress
