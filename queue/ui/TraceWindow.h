// The transcript window: a text viewer whose view shows one transcript.
#pragma once

#include <memory>

#include "transcript/NTrace.h"
#include "queue/ui/NTextViewer.h"
#include "queue/ui/TextEditTraceView.h"

class TraceWindow final : public NTextViewer, public TraceWindowFace {
public:
    explicit TraceWindow(NTrace& trace) : fTrace(trace) {}

    // A window maker for NTrace.
    static NTrace::WindowMaker Maker();

    bool Load() override;
    bool IsOpen() const override { return NTextViewer::IsOpen(); }
    TraceView* View() override { return fView.get(); }
    void SetTitle(const QString& title) override { NTextViewer::SetTitle(title); }
    void Show() override { NTextViewer::Show(); }
    void Close() override;

protected:
    void windowWillClose() override;

private:
    NTrace& fTrace;
    std::unique_ptr<TextEditTraceView> fView;
    bool fClosing = false;
};
