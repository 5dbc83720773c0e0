// A text view that shows transcript text, and the window that holds one.
// The queue window and the transcript window implement them with widgets;
// tests with recording fakes.
#pragma once

#include <QString>

#include <vector>

#include "transcript/TraceStyles.h"

struct STraceRun {
    QString text;
    STraceLook look;
};

class TraceView {
public:
    virtual ~TraceView() = default;
    // In characters (UTF-16 units).
    virtual int Length() const = 0;
    virtual void Append(const STraceRun& run) = 0;
    virtual void RemoveFront(int characters) = 0;
    virtual void SetRuns(const std::vector<STraceRun>& runs) = 0;
    virtual QString PlainText() const = 0;
    virtual void SetPlainText(const QString& text) = 0;
    // Scrolled to the very end: new text keeps it there.
    virtual bool AtBottom() const = 0;
    virtual void ScrollToEnd() = 0;
};

class TraceWindowFace {
public:
    virtual ~TraceWindowFace() = default;
    // Loads the window when needed; false when it cannot be made.
    virtual bool Load() = 0;
    virtual bool IsOpen() const = 0;
    virtual TraceView* View() = 0;
    virtual void SetTitle(const QString& title) = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
};
