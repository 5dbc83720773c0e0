#include "browser/InotifySource.h"

#include <QSocketNotifier>

namespace browser {

InotifySource::InotifySource(Handler handler, QObject* parent) : QObject(parent), fHandler(std::move(handler)) {}

int InotifySource::AddFile(const std::string& path) { return Served(fWatcher.AddFile(path)); }

int InotifySource::AddFolder(const std::string& path) { return Served(fWatcher.AddFolder(path)); }

int InotifySource::Served(int id) {
    // The descriptor comes with the first watch.
    if (!fNotifier && fWatcher.Fd() >= 0) {
        fNotifier = new QSocketNotifier(fWatcher.Fd(), QSocketNotifier::Read, this);
        connect(fNotifier, &QSocketNotifier::activated, this, [this] { ReadNow(); });
    }
    return id;
}

InotifySource::~InotifySource() = default;

void InotifySource::ReadNow() {
    // A handler may remove watches: it gets a copy of the batch.
    const auto events = fWatcher.ReadEvents();
    for (const auto& event : events) fHandler(event);
}

}  // namespace browser
