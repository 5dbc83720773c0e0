// The transfer queue as the application delegate sees it: whether it is
// busy when the program is to end, a question asked over its window, where
// a file URL's download and a widget's upload go, and its window's state
// kept between runs. TransferQueueHost implements it; tests give fakes.
#pragma once

#include "seams/SheetRequest.h"

namespace seams {
class TransferQueue;
}

class ShellQueue {
public:
    virtual ~ShellQueue() = default;

    // 1 idle, 2 busy, 3 idle after errors, 4 busy with errors.
    virtual int MainState() const = 0;
    // Shows the queue's window and asks the user there.
    virtual void AskOverWindow(const seams::SheetRequest& request, seams::SheetContinuation then) = 0;
    virtual seams::TransferQueue& HandOver() = 0;
    // Whether the window shows, kept for the next start.
    virtual void SaveState() = 0;
};
