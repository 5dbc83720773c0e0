// A vertical scroll bar drawn from images to match the dark windows: a
// stretched track with a cap at the top, both arrows stacked at the bottom,
// a knob of three pieces. Qt does the scrolling; only the drawing is ours.
#pragma once

#include <QScrollBar>

#include "controls/logic/Geometry.h"

class HMBlkScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit HMBlkScroller(QWidget* parent = nullptr);
    static SScrollerImages Images();
    // The knob's rectangle for the current value (between the cap and the arrows).
    QRect KnobRect() const;
    // Which arrow is drawn pressed: 0 the down arrow, 1 the up arrow, -1 none.
    void SetHighlightedPart(int part) { fHighlighted = part; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int fHighlighted = -1;
};

inline constexpr int kDarkScrollerWidth = 15;
