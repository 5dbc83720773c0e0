#include "queue/RowStates.h"

SRowStateChange RowStateChange(int current, int requested) {
    if (current == requested) return {false, false, current};
    if (current == kRowStopped) {
        // A restart must bring a stopped row back into the queue, or it would
        // run while it still shows as stopped and outside the parallel count.
        if (requested == kRowAborted || requested == kRowFailed || requested == kRowWaiting)
            return {true, true, requested};
        return {true, false, current};
    }
    // A late message of an ended command (a progress, a name) must not bring
    // its row back to life.
    if (HasEnded(current) && (requested == kRowStopped || (requested > kRowWaiting && requested < kRowFinished)))
        return {true, false, current};
    if (HasPendingQuestion(current) && requested == kRowFinished) return {true, true, kRowAborted};
    return {true, true, requested};
}
