// Watches a set of local folders and tells its listener which of them
// changed. Changes are gathered for the latency (2 s) from the first one and
// then reported once per folder, so a burst of changes gives one report. Only
// the folders' own entries count: a change inside a sub-folder is not seen.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

#include "browser/InotifySource.h"
#include "seams/Scheduler.h"

namespace browser {

class SCEvents {
public:
    static constexpr seams::Scheduler::Duration kNotificationLatency{2000};
    // Gets the changed folder's path, without a final "/".
    using Listener = std::function<void(const QString& path)>;

    SCEvents(seams::Scheduler& scheduler, Listener listener,
             seams::Scheduler::Duration latency = kNotificationLatency);
    ~SCEvents();

    // False with no paths, or while watching (stop first).
    bool StartWatchingPaths(const QStringList& paths);
    // False when nothing was watched. Changes not yet reported are dropped.
    bool StopWatchingPaths();
    // Watches these paths from now on (none: stops); what was gathered for a
    // path that stays is still reported when its batch is due.
    void ChangeWatchedPaths(const QStringList& paths);
    // Reports what is gathered now; false when nothing is watched.
    bool FlushEventStreamSync();
    bool IsWatchingPaths() const { return fWatching; }
    QStringList WatchedPaths() const { return fPaths; }

private:
    void Event(const plat::InotifyWatcher::Event& event);
    void AddPath(const QString& path);
    void Deliver();

    seams::Scheduler& fScheduler;
    Listener fListener;
    seams::Scheduler::Duration fLatency;
    bool fWatching = false;
    QStringList fPaths;
    std::map<int, QString> fIds;        // watch id -> folder
    std::vector<QString> fChanged;      // gathered, in arrival order, each once
    seams::Scheduler::TimerId fBatch = seams::Scheduler::kNoTimer;
    InotifySource fSource;
};

}  // namespace browser
