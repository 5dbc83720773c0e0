// What the segment-bar manager needs of a progress bar: its frame in its
// parent, value, mode and the spinning state. The queue window hands it
// widget bars; tests hand it recording fakes.
#pragma once

#include <QRectF>

#include <memory>

class SegmentBar {
public:
    virtual ~SegmentBar() = default;
    virtual QRectF Frame() const = 0;
    virtual void SetFrame(const QRectF& frame) = 0;
    virtual double Value() const = 0;
    virtual void SetValue(double value) = 0;
    virtual bool IsIndeterminate() const = 0;
    virtual void SetIndeterminate(bool on) = 0;
    // The bar is shown in its parent view or taken out of it.
    virtual void SetShown(bool shown) = 0;
    virtual void StartProgress() = 0;
    virtual void StopProgress() = 0;
    virtual void Redraw() = 0;
    // A new bar beside this one, in the same parent, at `frame`'s x and
    // width and this bar's y and height.
    virtual std::unique_ptr<SegmentBar> DuplicateProgress(const QRectF& frame) = 0;
};
