/*
 * Passes a segment bar's calls on to a progress bar widget. The widget is held by a guarded
 * pointer that turns null when the widget is deleted elsewhere; from then on reads give zero,
 * false or an empty frame, and changes do nothing.
 */
#include "queue/ui/WidgetSegmentBar.h"

WidgetSegmentBar::~WidgetSegmentBar() {
    // An owned bar may already have gone with its parent widget, so the pointer is checked as
    // well.
    if (fOwned && fBar) {
        delete fBar.data();
    }
}

QRectF WidgetSegmentBar::Frame() const {
    return fBar ? QRectF(fBar->geometry()) : QRectF();
}

void WidgetSegmentBar::SetFrame(const QRectF& frame) {
    if (fBar) {
        fBar->setGeometry(frame.toRect());
    }
}

double WidgetSegmentBar::Value() const {
    return fBar ? fBar->doubleValue() : 0;
}

void WidgetSegmentBar::SetValue(double value) {
    if (fBar) {
        fBar->setDoubleValue(value);
    }
}

bool WidgetSegmentBar::IsIndeterminate() const {
    return fBar && fBar->isIndeterminate();
}

void WidgetSegmentBar::SetIndeterminate(bool on) {
    if (fBar) {
        fBar->setIndeterminate(on);
    }
}

void WidgetSegmentBar::SetShown(bool shown) {
    if (fBar) {
        fBar->setVisible(shown);
    }
}

void WidgetSegmentBar::Redraw() {
    if (fBar && fBar->parentWidget() != nullptr) {
        // The parent is repainted, not just the bar's own area.
        fBar->parentWidget()->update();
    }
}

std::unique_ptr<SegmentBar> WidgetSegmentBar::DuplicateProgress(const QRectF& frame) {
    if (!fBar) {
        // The caller gets an object even without a bar, one that does nothing.
        return std::make_unique<WidgetSegmentBar>(nullptr, false);
    }
    auto* copy = new LBProgressBar(fBar->parentWidget());
    copy->CopySettingsFrom(*fBar);
    copy->setIBarColor(fBar->iBarColor());
    copy->setIColorA1(fBar->iColorA1());
    copy->setIColorA2(fBar->iColorA2());
    copy->setIndeterminate(true);
    copy->setIndeterminate(false);
    const QRect at = fBar->geometry();
    // The copy takes its place across from the frame but keeps the original's top and height. It
    // is one pixel narrower: x 40 and width 100 cover pixels 40 to 138, leaving 139 free.
    copy->setGeometry(static_cast<int>(frame.x()), at.y(), static_cast<int>(frame.width()) - 1, at.height());
    return std::make_unique<WidgetSegmentBar>(copy, true);
}
