// The program's external editor joined to the transfer queue: each save of a
// downloaded copy becomes an upload row, the queue's results tell the editor
// when a copy may go, and a copy that has to stay is told to the user; a
// save that could not be sent brings its queue row forward as well.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "seams/TransferQueue.h"

namespace seams {
class Scheduler;
}
namespace window {
class NExtEditor;
}

class ProgramEditor {
public:
    // `showUnsent`: shows the queue's row of an upload that ended unsent.
    ProgramEditor(seams::Scheduler& scheduler, seams::TransferQueue& queue,
                  std::function<void(const QString& localPath)> showUnsent);
    ~ProgramEditor();
    window::NExtEditor& Editor() { return *fEditor; }
    // The program quits: the edits end; what still waits to be sent stays.
    void Quit();

private:
    seams::TransferQueue& fQueue;
    std::unique_ptr<window::NExtEditor> fEditor;
    seams::TransferQueue::ObserverId fResults = 0;
};
