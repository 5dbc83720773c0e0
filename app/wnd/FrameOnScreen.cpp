#include "app/wnd/FrameOnScreen.h"

#include <algorithm>

namespace wndsettings {

namespace {

long long OverlapArea(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

// The start of a span of `length` kept inside [first, first + room); a span
// longer than the room starts at its beginning.
int Inside(int start, int length, int first, int room) {
    if (length >= room) return first;
    return std::clamp(start, first, first + room - length);
}

}  // namespace

// The screen the frame overlaps most, the first (primary) one when it overlaps none.
const QRect* ScreenOf(const QRect& frame, const std::vector<QRect>& screens) {
    const QRect* target = &screens.front();
    long long best = 0;
    for (const QRect& screen : screens) {
        const long long area = OverlapArea(frame, screen);
        if (area > best) {
            best = area;
            target = &screen;
        }
    }
    return target;
}

QRect FrameOnScreens(const QRect& frame, const std::vector<QRect>& screens, const QSize& minimum) {
    if (screens.empty()) return frame;
    const QRect* target = ScreenOf(frame, screens);
    const int width = std::max(std::min(frame.width(), target->width()), minimum.width());
    const int height = std::max(std::min(frame.height(), target->height()), minimum.height());
    return {Inside(frame.x(), width, target->x(), target->width()),
            Inside(frame.y(), height, target->y(), target->height()), width, height};
}

QRect FrameBeside(const QRect& document, const QSize& size, const std::vector<QRect>& screens, int gap) {
    const QRect screen = screens.empty() ? QRect() : *ScreenOf(document, screens);
    const QRect places[] = {
        QRect(QPoint(document.right() + 1 + gap, document.top()), size),
        QRect(QPoint(document.left() - gap - size.width(), document.top()), size),
        QRect(QPoint(document.left(), document.bottom() + 1 + gap), size),
        QRect(QPoint(document.left(), document.top() - gap - size.height()), size),
    };
    if (screens.empty()) return places[0];
    for (const QRect& place : places)
        if (screen.contains(place)) return place;
    // No room beside it: over its bottom-right corner, away from the panes' paths and the toolbar.
    const QRect corner(QPoint(std::min(document.right(), screen.right()) - size.width() + 1,
                              std::min(document.bottom(), screen.bottom()) - size.height() + 1),
                       size);
    return FrameOnScreens(corner, {screen}, QSize());
}

}  // namespace wndsettings
