/*
 * Holds a bar's frame, value and flags and passes each change up to the single bar's callback. The
 * caller owns the duplicates while the single bar lists them by raw pointer, so the destructor
 * unlinks both ways and either may go first.
 */
#include "queue/RowBar.h"

#include <algorithm>

RowBar::RowBar(std::function<void()> changed) : fChanged(std::move(changed)) {}

RowBar::RowBar(RowBar* head, const QRectF& frame) : fHead(head), fFrame(frame) {
    head->fSegments.push_back(this);
}

RowBar::~RowBar() {
    if (fHead) {
        // Unlinked before the notice, so the callback no longer finds this bar among the segments.
        std::erase(fHead->fSegments, this);
        fHead->Changed();
    }
    for (RowBar* segment : fSegments) segment->fHead = nullptr;
}

void RowBar::Changed() {
    if (fHead) {
        fHead->Changed();
    } else if (fChanged) {
        fChanged();
    }
}

void RowBar::SetFrame(const QRectF& frame) {
    if (frame == fFrame) return;
    fFrame = frame;
    Changed();
}

void RowBar::SetValue(double value) {
    if (value == fValue) return;
    fValue = value;
    Changed();
}

void RowBar::SetIndeterminate(bool on) {
    if (on == fIndeterminate) return;
    fIndeterminate = on;
    // As the drawn bar does: back to determinate starts from nothing.
    if (!on) fValue = 0;
    Changed();
}

void RowBar::SetShown(bool shown) {
    if (shown == fShown) return;
    fShown = shown;
    Changed();
}

std::unique_ptr<SegmentBar> RowBar::DuplicateProgress(const QRectF& frame) {
    // A duplicate of a duplicate also registers with the single bar, keeping the list flat.
    RowBar* head = fHead ? fHead : this;
    // Only x and width come from the caller: x 50, width 50 on the default frame gives 50, 0, 49,
    // 16.
    const QRectF at(frame.x(), fFrame.y(), frame.width() - 1, fFrame.height());
    std::unique_ptr<RowBar> bar(new RowBar(head, at));
    head->Changed();
    return bar;
}

std::vector<const RowBar*> RowBar::Segments() const {
    std::vector<const RowBar*> shown;
    for (const RowBar* segment : fSegments)
        if (segment->fShown) shown.push_back(segment);
    return shown;
}
