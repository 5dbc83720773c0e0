#include "browser/InotifySource.h"

#include <QSocketNotifier>

namespace browser {

InotifySource::InotifySource(Handler handler, QObject* parent) : QObject(parent), fHandler(std::move(handler)) {
    if (fWatcher.Fd() < 0) return;
    fNotifier = new QSocketNotifier(fWatcher.Fd(), QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, [this] { ReadNow(); });
}

InotifySource::~InotifySource() = default;

void InotifySource::ReadNow() {
    // A handler may remove watches: it gets a copy of the batch.
    const auto events = fWatcher.ReadEvents();
    for (const auto& event : events) fHandler(event);
}

}  // namespace browser
