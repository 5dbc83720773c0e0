/*
 * Maps a control's integer tag to its pane side and, independently, to its kind, by stateless
 * lookups.
 */
#include "window/PaneTags.h"

namespace window {

EPaneSide SideForTag(int tag) {
    switch (tag) {
        case 1: case 4: case 5: case 12: case 16: case 18: return EPaneSide::kLeft;
        case 6: case 9: case 10: case 13: case 17: case 19: return EPaneSide::kRight;
        default: return EPaneSide::kNone;
    }
}

// A tag can have a side yet no kind: 5 gives kLeft above but kNone here, while 17 gives kRight and
// kPathSelector.
EPaneControl ControlForTag(int tag) {
    if (tag == kLeftPathSelectorTag || tag == kRightPathSelectorTag) return EPaneControl::kPathSelector;
    if (tag == kLeftPathPopupTag || tag == kRightPathPopupTag) return EPaneControl::kPathPopup;
    return EPaneControl::kNone;
}

}  // namespace window
