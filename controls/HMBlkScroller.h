// A vertical scroll bar drawn from images to match the dark windows: a
// stretched track with a cap at the top, both arrows stacked at the bottom,
// a knob of three pieces. Qt does the scrolling; the scroller's own style
// gives it the one geometry that both the drawing and Qt's handling of
// presses, repeats and drags use.
#pragma once

#include <QScrollBar>

#include "controls/logic/Geometry.h"

class HMBlkScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit HMBlkScroller(QWidget* parent = nullptr);
    static SScrollerImages Images();
    // The knob's rectangle for the current value (between the cap and the
    // arrows), as the style gives it.
    QRect KnobRect() const;
};

inline constexpr int kDarkScrollerWidth = 15;
