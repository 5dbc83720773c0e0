// A queue row's progress bar as data: the row's single bar and the bars a
// segmented download splits it into. The segment-bar manager moves them
// through SegmentBar; the queue window paints them from here. Frames are in
// the bar's own nominal frame (kFrame), which the window scales to the bar it
// paints. Main thread only.
#pragma once

#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

#include "queue/SegmentBar.h"

class RowBar final : public SegmentBar {
public:
    // The single bar's frame that segment layouts are made in.
    static constexpr QRectF kFrame{0, 0, 200, 16};

    // `changed` runs after every change of this bar or of one beside it.
    explicit RowBar(std::function<void()> changed);
    ~RowBar() override;
    RowBar(const RowBar&) = delete;
    RowBar& operator=(const RowBar&) = delete;

    QRectF Frame() const override { return fFrame; }
    void SetFrame(const QRectF& frame) override;
    double Value() const override { return fValue; }
    void SetValue(double value) override;
    bool IsIndeterminate() const override { return fIndeterminate; }
    void SetIndeterminate(bool on) override;
    void SetShown(bool shown) override;
    bool Shown() const { return fShown; }
    void StartProgress() override {}
    void StopProgress() override {}
    void Redraw() override { Changed(); }
    std::unique_ptr<SegmentBar> DuplicateProgress(const QRectF& frame) override;

    // The bars made beside the single one that are shown, in the order made.
    std::vector<const RowBar*> Segments() const;

private:
    RowBar(RowBar* head, const QRectF& frame);
    void Changed();

    RowBar* fHead = nullptr;  // null for the single bar
    std::function<void()> fChanged;
    QRectF fFrame = kFrame;
    double fValue = 0;
    bool fIndeterminate = false;
    bool fShown = true;
    std::vector<RowBar*> fSegments;  // the single bar's, not owned
};
