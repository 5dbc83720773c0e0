/*
 * Looks up a style code in one stateless switch that pairs a shared colour constant with a font.
 */
#include "transcript/TraceStyles.h"

namespace {

constexpr SRgb kBlack{0, 0, 0};
constexpr SRgb kBlue{0, 0, 1};
constexpr SRgb kRed{1, 0, 0};
// The 1.0 forces floating division; 1 / 3 would be 0 and give black.
constexpr SRgb kDarkGrey{1.0 / 3, 1.0 / 3, 1.0 / 3};
constexpr SRgb kNoteGreen{0, 0.39, 0};

}  // namespace

std::optional<STraceLook> TraceLookOf(int style) {
    switch (style) {
    case kTracePlain:
        return STraceLook{kBlack, ETraceFont::Regular};
    case kTraceReply:
        return STraceLook{kBlue, ETraceFont::Regular};
    case kTraceCommand:
        return STraceLook{kBlack, ETraceFont::Bold};
    case kTraceBanner:
        return STraceLook{kNoteGreen, ETraceFont::Big};
    case kTraceStatus:
    case kTraceNote:
        return STraceLook{kNoteGreen, ETraceFont::Oblique};
    case kTraceError:
        return STraceLook{kRed, ETraceFont::Regular};
    case kTraceDim:
        return STraceLook{kDarkGrey, ETraceFont::Regular};
    // kTraceKeep, kTraceRawCommand and codes outside the enum end here, so callers must test the
    // result before using it.
    default:
        return std::nullopt;
    }
}
