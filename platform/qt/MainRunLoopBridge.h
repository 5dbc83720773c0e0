// Serves the main thread's run loop from inside Qt's event loop, so message
// port callbacks meant for the main thread run on the GUI thread.
#pragma once

#include <memory>

class QSocketNotifier;

namespace plat {

class MainRunLoopBridge {
public:
    // Construct on the GUI thread after the Qt application object exists: the
    // calling thread's run loop becomes the main one and is served from then on.
    MainRunLoopBridge();
    ~MainRunLoopBridge();
    MainRunLoopBridge(const MainRunLoopBridge&) = delete;
    MainRunLoopBridge& operator=(const MainRunLoopBridge&) = delete;

private:
    std::unique_ptr<QSocketNotifier> fNotifier;
};

}  // namespace plat
