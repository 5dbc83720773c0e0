#include "controls/logic/ButtonRules.h"

#include <cstdio>

SColorTitle ColorButtonTitle(const QString& alternateTitle, bool regularSquareBezel) {
    int size = kColorTitleBaseSize;
    const QByteArray text = alternateTitle.toUtf8();
    int offset = 0;
    // Read as "%d" reads it: leading blanks and a sign, then digits; "11" is
    // out of range and letters read nothing.
    if (!text.isEmpty() && std::sscanf(text.constData(), "%d", &offset) == 1 && offset >= -kColorTitleMaxOffset &&
        offset <= kColorTitleMaxOffset)
        size = kColorTitleBaseSize + offset;
    if (regularSquareBezel) return {kColorTitleBaseSize, true};
    return {size, false};
}

bool TwoStateImages::Revert() {
    if (!fOffKnown) {
        fOffImage = fImage;
        fOffKnown = true;
    }
    std::swap(fImage, fAlternate);
    fOn = fImage != fOffImage;
    return fOn;
}

bool ShowHideState::Hide() {
    if (!fDisplayed) return false;
    fDisplayed = false;
    return true;
}

bool ShowHideState::Show() {
    if (fDisplayed) return false;
    fDisplayed = true;
    return true;
}
