// The program's external editor joined to the transfer queue: each save of a
// downloaded copy becomes an upload row, the queue's results tell the editor
// when a copy may go, and a copy that has to stay is told to the user.
#pragma once

#include <memory>

#include "seams/TransferQueue.h"

namespace seams {
class Scheduler;
}
namespace window {
class NExtEditor;
}

class ProgramEditor {
public:
    ProgramEditor(seams::Scheduler& scheduler, seams::TransferQueue& queue);
    ~ProgramEditor();
    window::NExtEditor& Editor() { return *fEditor; }
    // The program quits: the edits end; what still waits to be sent stays.
    void Quit();

private:
    seams::TransferQueue& fQueue;
    std::unique_ptr<window::NExtEditor> fEditor;
    seams::TransferQueue::ObserverId fResults = 0;
};
