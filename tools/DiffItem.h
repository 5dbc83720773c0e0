// One line of the side-by-side comparison, cut from what "diff -y -W200"
// prints: the left text, the marker, the right text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum EDiffLineType : int {
    kDiffSame = 0,       // the same on both sides, or a message
    kDiffLeftOnly = 1,   // "<"
    kDiffRightOnly = 2,  // ">"
    kDiffChanged = 3,    // "|"
};

struct NDiffItem {
    // The columns of diff's output at the width 200: the left text fills
    // columns 0 to 97, the marker stands in column 99, the right text starts
    // in column 102. Columns are what diff counts, in the UTF-8 locale:
    // wide characters take two, combining marks none.
    static constexpr int kLeftColumns = 98;
    static constexpr int kMarkerColumn = 99;
    static constexpr int kRightColumn = 102;

    // One output line without its line feed.
    static NDiffItem InitWithString(std::string_view line);
    // A line that is a message: all left text, no right text.
    static NDiffItem InitWithMessage(std::string message);

    std::string left;                  // UTF-8
    std::optional<std::string> right;  // none: no right column
    EDiffLineType type = kDiffSame;

    bool operator==(const NDiffItem&) const = default;
};
