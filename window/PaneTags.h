// Every control of a pane carries a tag that names its side: the up
// buttons, the filter fields, the drive buttons, the path selectors
// (16 and 17) and their pop-ups (4 and 9).
#pragma once

namespace window {

enum class EPaneSide { kNone, kLeft, kRight };
enum class EPaneControl { kNone, kPathSelector, kPathPopup };

inline constexpr int kLeftPathSelectorTag = 16;
inline constexpr int kRightPathSelectorTag = 17;
inline constexpr int kLeftPathPopupTag = 4;
inline constexpr int kRightPathPopupTag = 9;

// Tags 1, 4, 5, 12, 16, 18 name the left pane, 6, 9, 10, 13, 17, 19 the right.
EPaneSide SideForTag(int tag);
// Which control of its pane a tag names: the path selector itself, its pop-up, or neither.
EPaneControl ControlForTag(int tag);

}  // namespace window
