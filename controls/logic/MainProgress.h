// Geometry of the slim window progress bar: its inset rectangle divided into
// a filled and an empty part, each drawn as a run of one-point column
// images, and which column image the empty part takes for each look.
#pragma once

#include <QRectF>

namespace mainprogress {

// The looks of the empty part.
enum ELook : int { kNormal = 0, kInactive = 1, kWhite = 2 };

inline constexpr const char* kFilledColumn = "mainProg1";
// "mainProg0", "mainProgInact0" or "mainProgWhite0"; a look other than 1
// or 2 draws like the normal one.
const char* EmptyColumn(int look);

// One column image at every whole x in [from, to), its bottom at `row`.
struct SColumns {
    int filledFrom = 0;
    int filledTo = 0;
    int emptyFrom = 0;
    int emptyTo = 0;
    int row = 0;
};
// `fraction` is held to 0..1. The rectangle is inset by one point and split
// at inset width × fraction (single precision); the row lies at the whole
// part of the inset height + 1.
SColumns Columns(const QRectF& bounds, double fraction);

}  // namespace mainprogress
