// Small rules of the program's buttons, kept apart from the widgets.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

// The colour-title button: its title's point size comes from the alternate
// title ("-2" makes it 10 points); a regular square bezel always has the
// standard size and a left-aligned title.
struct SColorTitle {
    int pointSize;
    bool leftAligned;
    bool operator==(const SColorTitle&) const = default;
};
inline constexpr int kColorTitleBaseSize = 12;
inline constexpr int kColorTitleMaxOffset = 10;
SColorTitle ColorButtonTitle(const QString& alternateTitle, bool regularSquareBezel);

// What a press of the menu button does.
enum class EMenuButtonPress {
    kPlatform,    // disabled, or the delegate has no menu: an ordinary click
    kContextMenu, // Control held: the context-menu click, the delegate is not asked
    kPopUpMenu,   // the delegate's menu pops up under the button
};
// `hasMenu` is asked only when it matters (never for a Control click).
template <typename AskMenu>
EMenuButtonPress MenuButtonPress(bool enabled, bool controlHeld, AskMenu hasMenu) {
    if (!enabled) return EMenuButtonPress::kPlatform;
    if (controlHeld) return EMenuButtonPress::kContextMenu;
    return hasMenu() ? EMenuButtonPress::kPopUpMenu : EMenuButtonPress::kPlatform;
}

// Where a button's menu opens, in the button's own coordinates (y down):
// 1 point right of its left edge and 4 points below its bottom edge.
inline constexpr int kMenuOffsetX = 1;
inline constexpr int kMenuOffsetY = 4;
inline QPoint MenuPlacement(const QSize& buttonSize) {
    return {kMenuOffsetX, buttonSize.height() + kMenuOffsetY};
}

// The two-state button: each click swaps its image and alternate image; the
// image it showed first stands for "off".
class TwoStateImages {
public:
    TwoStateImages(int image, int alternate) : fImage(image), fAlternate(alternate) {}
    // Swaps; answers the new state (true: on).
    bool Revert();
    int Image() const { return fImage; }
    int Alternate() const { return fAlternate; }
    bool On() const { return fOn; }

private:
    int fImage;
    int fAlternate;
    int fOffImage = 0;
    bool fOffKnown = false;
    bool fOn = false;
};

// The hide-and-show rule: hiding twice and showing once leaves the control
// shown, as after a single hide.
class ShowHideState {
public:
    // Answer true when the control must actually be taken out / put back.
    bool Hide();
    bool Show();
    bool IsDisplayed() const { return fDisplayed; }

private:
    bool fDisplayed = true;
};
