// The preview drawer's views and where a movie sits in it.
#pragma once

#include <QRect>
#include <QSize>

namespace preview {

// The drawer's content views, by mode.
enum EMode : int {
    kNoView = -1,  // nothing shown yet
    kNone = 0,
    kImage = 1,
    kMovie = 2,
    kSound = 3,
    kVolume = 4,
    kGeneral = 5,
    kWeb = 6,
};
inline constexpr int kModeCount = 7;

// Text and image slots of every view (tags 99 to 105): 0 the image, 1 the
// name, 2 the size, 3 the date, 4 owner or usage, 5 permissions, 6 the
// dimensions.
inline constexpr int kSlotCount = 7;
inline constexpr int kFirstSlotTag = 99;

// The movie's frame in a drawer whose content is `content`: it keeps its
// aspect ratio, is never larger than its natural size, and is centred in the
// space left beside and above the drawer's controls.
QRect FitMovie(QSize content, QSize natural);

}  // namespace preview
