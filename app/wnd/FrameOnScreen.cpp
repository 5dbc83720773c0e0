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

QRect FrameOnScreens(const QRect& frame, const std::vector<QRect>& screens, const QSize& minimum) {
    if (screens.empty()) return frame;
    const QRect* target = &screens.front();
    long long best = 0;
    for (const QRect& screen : screens) {
        const long long area = OverlapArea(frame, screen);
        if (area > best) {
            best = area;
            target = &screen;
        }
    }
    const int width = std::max(std::min(frame.width(), target->width()), minimum.width());
    const int height = std::max(std::min(frame.height(), target->height()), minimum.height());
    return {Inside(frame.x(), width, target->x(), target->width()),
            Inside(frame.y(), height, target->y(), target->height()), width, height};
}

}  // namespace wndsettings
