/*
 * Maps watch ids to folders and turns single events into batched reports. Event looks up the
 * folder, adds it to the gathered list and starts one timer; Deliver empties the list into the
 * listener when the timer fires or a flush asks for it. The paths, ids, gathered changes and timer
 * have to agree, so stopping or changing the watch updates them together.
 */
#include "browser/SCEvents.h"

#include <QFile>

#include <algorithm>

namespace browser {

namespace {

QString WithoutFinalSlash(QString path) {
    // The length test keeps the root "/" from becoming an empty path.
    if (path.size() >= 2 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

}  // namespace

SCEvents::SCEvents(seams::Scheduler& scheduler, Listener listener, seams::Scheduler::Duration latency)
    : fScheduler(scheduler),
      fListener(std::move(listener)),
      fLatency(latency),
      fSource([this](const plat::InotifyWatcher::Event& e) { Event(e); }) {}

// Also cancels the batch timer, whose callback holds `this`.
SCEvents::~SCEvents() { StopWatchingPaths(); }

bool SCEvents::StartWatchingPaths(const QStringList& paths) {
    if (paths.isEmpty() || fWatching) return false;
    for (const QString& given : paths) AddPath(WithoutFinalSlash(given));
    fWatching = true;
    return true;
}

void SCEvents::AddPath(const QString& path) {
    if (fPaths.contains(path)) return;
    fPaths.append(path);
    // A folder that cannot be watched stays in the list: it reports nothing.
    const int id = fSource.AddFolder(QFile::encodeName(path).toStdString());
    if (id >= 0) fIds.emplace(id, path);
}

void SCEvents::ChangeWatchedPaths(const QStringList& given) {
    QStringList paths;
    for (const QString& path : given)
        if (!paths.contains(WithoutFinalSlash(path))) paths.append(WithoutFinalSlash(path));
    if (paths.isEmpty()) {
        StopWatchingPaths();
        return;
    }
    for (auto it = fIds.begin(); it != fIds.end();) {
        if (paths.contains(it->second)) {
            ++it;
            continue;
        }
        fSource.Remove(it->first);
        it = fIds.erase(it);
    }
    fPaths.erase(std::remove_if(fPaths.begin(), fPaths.end(), [&](const QString& p) { return !paths.contains(p); }),
                 fPaths.end());
    fChanged.erase(std::remove_if(fChanged.begin(), fChanged.end(), [&](const QString& p) { return !paths.contains(p); }),
                   fChanged.end());
    // With nothing left to report the timer goes too; otherwise it keeps running and the remaining
    // changes keep their original due time.
    if (fChanged.empty()) {
        fScheduler.cancel(fBatch);
        fBatch = seams::Scheduler::kNoTimer;
    }
    for (const QString& path : paths) AddPath(path);
    fWatching = true;
}

bool SCEvents::StopWatchingPaths() {
    if (!fWatching) return false;
    for (const auto& [id, path] : fIds) fSource.Remove(id);
    fIds.clear();
    fPaths.clear();
    fChanged.clear();
    fScheduler.cancel(fBatch);
    fBatch = seams::Scheduler::kNoTimer;
    fWatching = false;
    return true;
}

bool SCEvents::FlushEventStreamSync() {
    if (!fWatching) return false;
    fSource.ReadNow();
    // Cancelled after the read, since an event handled during it may start a timer.
    fScheduler.cancel(fBatch);
    Deliver();
    return true;
}

void SCEvents::Event(const plat::InotifyWatcher::Event& event) {
    const auto found = fIds.find(event.id);
    if (found == fIds.end()) return;
    // A copy, because erasing the id below destroys the string in the map.
    const QString path = found->second;
    if (event.bits & plat::InotifyWatcher::kRevoke) {
        // The folder itself went: its parent's watch, if any, tells of that.
        fIds.erase(found);
    }
    if (std::find(fChanged.begin(), fChanged.end(), path) == fChanged.end()) fChanged.push_back(path);
    // A pending timer is not restarted: with a latency of 2000 ms, changes at 0 and 1500 ms are
    // both reported at 2000 ms, so steady changes cannot put the report off.
    if (!fScheduler.isPending(fBatch)) fBatch = fScheduler.after(fLatency, [this] { Deliver(); });
}

void SCEvents::Deliver() {
    fBatch = seams::Scheduler::kNoTimer;
    // Moved to a local list first, so changes gathered while the listener runs go into a new batch
    // and do not disturb this loop.
    const std::vector<QString> changed = std::move(fChanged);
    fChanged.clear();
    // The listener may stop or restart the watch.
    for (const QString& path : changed) {
        // Tested again for each path, as an earlier call may have dropped it. The listener must
        // not destroy this object, whose members are read after it returns.
        if (!fWatching || !fPaths.contains(path)) continue;
        fListener(path);
    }
}

}  // namespace browser
