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
namespace browser {
class LocalFolderReads;
}
namespace window {
class NExtEditor;
class NExtEditorData;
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
    // A save of an edit (the editor's save handler): its copy looked at on a worker, then its
    // upload queued. True when it will be, or the editor hears it was not.
    bool SendSave(const window::NExtEditorData& data);

private:

    seams::TransferQueue& fQueue;
    std::unique_ptr<window::NExtEditor> fEditor;
    // Where saves' copies are looked at; their answers come to the editor.
    std::unique_ptr<browser::LocalFolderReads> fLooks;
    seams::TransferQueue::ObserverId fResults = 0;
};
