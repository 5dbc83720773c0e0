#include "browser/InotifySource.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <map>

namespace browser {

namespace {

// How deep the notifier's own signal is running (main thread only).
int gInNotifierSignal = 0;

}  // namespace

// Main thread only, as every source is.
struct InotifySource::Shared {
    plat::InotifyWatcher watcher;
    QSocketNotifier* notifier = nullptr;
    std::map<int, InotifySource*> owners;  // watch id -> the source that added it
    ~Shared() {
        if (!notifier) return;
        notifier->setEnabled(false);
        // The last source may go from inside the notifier's own signal: then the
        // notifier goes once the signal is over (or with the application).
        if (gInNotifierSignal > 0)
            notifier->deleteLater();
        else
            delete notifier;
    }
};

namespace {

// Held by the sources: the instance lives while one of them does.
std::weak_ptr<InotifySource::Shared>& SharedInstance() {
    static std::weak_ptr<InotifySource::Shared> instance;
    return instance;
}

std::shared_ptr<InotifySource::Shared> TakeShared() {
    std::shared_ptr<InotifySource::Shared> shared = SharedInstance().lock();
    if (!shared) {
        shared = std::make_shared<InotifySource::Shared>();
        SharedInstance() = shared;
    }
    return shared;
}

}  // namespace

InotifySource::InotifySource(Handler handler, QObject* parent)
    : QObject(parent), fShared(TakeShared()), fHandler(std::move(handler)) {}

InotifySource::~InotifySource() {
    for (const int id : std::set<int>(fIds)) Remove(id);
}

int InotifySource::AddFile(const std::string& path) { return Served(fShared->watcher.AddFile(path)); }

int InotifySource::AddFolder(const std::string& path) { return Served(fShared->watcher.AddFolder(path)); }

void InotifySource::Remove(int id) {
    if (!fIds.erase(id)) return;
    fShared->owners.erase(id);
    fShared->watcher.Remove(id);
}

int InotifySource::Fd() const { return fShared->watcher.Fd(); }

int InotifySource::Served(int id) {
    if (id < 0) return id;
    fIds.insert(id);
    fShared->owners[id] = this;
    // The descriptor comes with the first watch of any source.
    if (!fShared->notifier && fShared->watcher.Fd() >= 0) {
        fShared->notifier =
            new QSocketNotifier(fShared->watcher.Fd(), QSocketNotifier::Read, QCoreApplication::instance());
        Shared* shared = fShared.get();
        connect(shared->notifier, &QSocketNotifier::activated, shared->notifier, [shared] {
            ++gInNotifierSignal;
            HandOut(shared->watcher.ReadEvents());  // may end `shared`
            --gInNotifierSignal;
        });
    }
    return id;
}

void InotifySource::ReadNow() { HandOut(fShared->watcher.ReadEvents()); }

void InotifySource::HandOut(const std::vector<plat::InotifyWatcher::Event>& events) {
    const std::shared_ptr<Shared> shared = SharedInstance().lock();
    if (!shared) return;
    // A handler may remove watches, or its whole source: each event finds its owner anew.
    for (const auto& event : events) {
        const auto owner = shared->owners.find(event.id);
        if (owner != shared->owners.end()) owner->second->fHandler(event);
    }
}

plat::InotifyWatcher* InotifySource::SharedWatcher() {
    const std::shared_ptr<Shared> shared = SharedInstance().lock();
    return shared ? &shared->watcher : nullptr;
}

}  // namespace browser
