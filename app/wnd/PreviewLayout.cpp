/*
 * Works out the movie's frame by taking the controls' room off the content, shrinking the movie if
 * it exceeds what is left, then centring it.
 */
#include "app/wnd/PreviewLayout.h"

#include <algorithm>

namespace preview {

namespace {

// Room the drawer's controls keep: across, and below the movie.
constexpr int kSideRoom = 40;
constexpr int kControlsRoom = 130;
constexpr int kLeftInset = 20;
constexpr int kBottomInset = 120;

}  // namespace

QRect FitMovie(QSize content, QSize natural) {
    const int spaceWidth = std::max(0, content.width() - kSideRoom);
    const int spaceHeight = std::max(0, content.height() - kControlsRoom);
    QSize size = natural;
    if (size.width() <= 0 || size.height() <= 0) return QRect(kLeftInset, kBottomInset, 0, 0);
    // In a 340 x 430 content the space is 300 x 300, so a 600 x 300 movie becomes 300 x 150 at
    // (20, 195).
    if (size.width() > spaceWidth || size.height() > spaceHeight)
        size = size.scaled(QSize(spaceWidth, spaceHeight), Qt::KeepAspectRatio);
    const int x = std::max(0, (spaceWidth - size.width()) / 2) + kLeftInset;
    const int y = std::max(0, (spaceHeight - size.height()) / 2) + kBottomInset;
    return QRect(x, y, size.width(), size.height());
}

}  // namespace preview
