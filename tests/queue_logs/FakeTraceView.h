// A transcript view and window that record what they were given.
#pragma once

#include <QString>

#include <vector>

#include "transcript/TraceView.h"

namespace logstest {

class FakeTraceView final : public TraceView {
public:
    std::vector<STraceRun> runs;
    bool atBottom = true;
    int scrolledToEnd = 0;

    // Counts in QString units, the same ones RemoveFront takes, so a length read here can be used
    // to work out a cut.
    int Length() const override { return PlainText().size(); }
    void Append(const STraceRun& run) override { runs.push_back(run); }
    // Whole runs go first, then the front of the next one is trimmed and keeps its attributes.
    // Removing 4 from "abc" and "de" erases the first run and leaves "e". A count beyond the text
    // empties the view and stops.
    void RemoveFront(int characters) override {
        while (characters > 0 && !runs.empty()) {
            STraceRun& first = runs.front();
            if (first.text.size() <= characters) {
                characters -= first.text.size();
                runs.erase(runs.begin());
            } else {
                first.text.remove(0, characters);
                characters = 0;
            }
        }
    }
    void SetRuns(const std::vector<STraceRun>& newRuns) override { runs = newRuns; }
    QString PlainText() const override {
        QString text;
        for (const STraceRun& run : runs) text += run.text;
        return text;
    }
    // Empty text leaves no run at all, so `runs.empty()` stays a valid test for an empty view.
    void SetPlainText(const QString& text) override {
        runs.clear();
        if (!text.isEmpty()) runs.push_back(STraceRun{text, {}});
    }
    bool AtBottom() const override { return atBottom; }
    void ScrollToEnd() override { ++scrolledToEnd; }
};

class FakeTraceWindow final : public TraceWindowFace {
public:
    FakeTraceView view;
    bool open = false;
    int loads = 0;
    QString title;

    bool Load() override {
        ++loads;
        open = true;
        return true;
    }
    bool IsOpen() const override { return open; }
    // Callers get null while the window is closed, but the `view` member keeps its runs, so a test
    // can still inspect them after Close.
    TraceView* View() override { return open ? &view : nullptr; }
    void SetTitle(const QString& text) override { title = text; }
    void Show() override { open = true; }
    void Close() override { open = false; }
};

}  // namespace logstest
