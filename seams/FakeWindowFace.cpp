/*
 * Ends each sheet from the script at once, or later through answerNext(), oldest first.
 */
#include "seams/FakeWindowFace.h"

namespace seams {

void FakeWindowFace::ask(const SheetRequest& request, SheetContinuation then) {
    asked.push_back(request);
    if (scripted.empty()) {
        waiting.push_back(std::move(then));
        return;
    }
    SheetAnswer answer = std::move(scripted.front());
    scripted.pop_front();
    if (then) then(answer);
}

bool FakeWindowFace::answerNext(const SheetAnswer& answer) {
    if (waiting.empty()) return false;
    // Taken off the queue before it runs, so a continuation sees its own sheet gone.
    SheetContinuation then = std::move(waiting.front());
    waiting.pop_front();
    if (then) then(answer);
    return true;
}

}  // namespace seams
