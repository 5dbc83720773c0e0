// A window face for tests: records the sheets asked and answers them from a
// script, at once or when the test says so.
#pragma once

#include "seams/WindowFace.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace seams {

class FakeWindowFace final : public WindowFace {
public:
    bool hasAttachedSheet() const override { return !waiting.empty(); }

    // Answers with the next scripted answer when there is one; otherwise the
    // sheet stays up until answerNext().
    void ask(const SheetRequest& request, SheetContinuation then) override;

    // Queues the answer for the next sheet.
    void script(SheetAnswer answer) { scripted.push_back(std::move(answer)); }
    void script(int code) { scripted.push_back(SheetAnswer{code, {}, {}, false, {}}); }
    // Ends the oldest waiting sheet; false when none waits.
    bool answerNext(const SheetAnswer& answer);

    std::vector<SheetRequest> asked;  // every sheet shown, in order

private:
    std::deque<SheetAnswer> scripted;
    std::deque<SheetContinuation> waiting;
};

}  // namespace seams
