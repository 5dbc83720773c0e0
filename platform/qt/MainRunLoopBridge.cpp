#include "platform/qt/MainRunLoopBridge.h"

#include <QSocketNotifier>

#include "platform/RunLoop.h"

namespace plat {

MainRunLoopBridge::MainRunLoopBridge() {
    RunLoop::MarkAsMain();
    RunLoop& loop = RunLoop::Main();
    // The wake fd stays readable while tasks are queued, so the notifier keeps
    // firing until ProcessPending has caught up (tasks posted meanwhile wait
    // for the next round and never starve Qt's own events).
    fNotifier = std::make_unique<QSocketNotifier>(loop.WakeFd(), QSocketNotifier::Read);
    QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [&loop] { loop.ProcessPending(); });
}

MainRunLoopBridge::~MainRunLoopBridge() = default;

}  // namespace plat
