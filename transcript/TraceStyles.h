// How each transcript style is shown: a colour and one of four fonts. Styles
// without a look keep the one in force.
#pragma once

#include <optional>

// The style codes the producers send (the engine names its own in
// ERTFFormat); how each is shown is below.
enum ETraceStyle : int {
    kTracePlain = 1,
    kTraceKeep = 2,
    kTraceReply = 3,
    kTraceCommand = 4,
    kTraceBanner = 5,
    kTraceStatus = 6,
    kTraceError = 7,
    kTraceNote = 8,
    kTraceRawCommand = 98,
    kTraceDim = 99,
};

enum class ETraceFont { Regular, Bold, Big, Oblique };

// Red, green and blue from 0 to 1 (QtCore has no colour type).
struct SRgb {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const SRgb&) const = default;
};

struct STraceLook {
    SRgb colour;
    ETraceFont font = ETraceFont::Regular;
    bool operator==(const STraceLook&) const = default;
};

// The look of a style; nothing for styles that change nothing.
std::optional<STraceLook> TraceLookOf(int style);
