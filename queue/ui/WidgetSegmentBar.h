// A segment bar over a widget progress bar: the row's own bar (not owned) or
// one made beside it (owned, deleted with this).
#pragma once

#include <QPointer>

#include "controls/progress/LBProgressBar.h"
#include "queue/SegmentBar.h"

class WidgetSegmentBar final : public SegmentBar {
public:
    WidgetSegmentBar(LBProgressBar* bar, bool owned) : fBar(bar), fOwned(owned) {}
    ~WidgetSegmentBar() override;

    LBProgressBar* Bar() const { return fBar; }

    QRectF Frame() const override;
    void SetFrame(const QRectF& frame) override;
    double Value() const override;
    void SetValue(double value) override;
    bool IsIndeterminate() const override;
    void SetIndeterminate(bool on) override;
    void SetShown(bool shown) override;
    void StartProgress() override {}
    void StopProgress() override {}
    void Redraw() override;
    std::unique_ptr<SegmentBar> DuplicateProgress(const QRectF& frame) override;

private:
    QPointer<LBProgressBar> fBar;
    bool fOwned;
};
