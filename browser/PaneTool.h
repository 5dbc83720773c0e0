// A tool window that works on one remote pane (Get Info, Find). It registers
// with the pane for as long as it lives; the pane tells it when it connects
// elsewhere and when it goes, so no tool keeps a pane that is no more.
#pragma once

namespace browser {

class PaneTool {
public:
    virtual ~PaneTool() = default;
    // The pane connects to another server: the tool forgets it and starts no more commands.
    virtual void CloseGetInfo() = 0;
    // The pane goes with its tab or window: the tool's window closes.
    virtual void PaneClosed() = 0;
};

}  // namespace browser
