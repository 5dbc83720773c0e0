// Watches single local files and calls an action once a change has settled:
// a burst of writes, or an editor's save that writes a new file and renames
// it over the old one, gives one call 1.0 s after the last event, and only
// when the file's modification time really changed. A change of permissions
// alone gives none. The file's time is read on a worker: it may lie on a
// mount that hangs.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "browser/InotifySource.h"
#include "browser/LocalFolderReads.h"
#include "seams/Scheduler.h"

namespace browser {

class NFWManager {
public:
    // How long a file must stay quiet before its change counts.
    static constexpr seams::Scheduler::Duration kSettleDelay{1000};
    using Action = std::function<void()>;

    explicit NFWManager(seams::Scheduler& scheduler, seams::Scheduler::Duration settle = kSettleDelay);
    ~NFWManager();

    // False when the path is watched already, or cannot be watched.
    bool AddFolder(const QString& path, Action action);
    // False when the path is not watched. A check still due is dropped.
    bool RemoveFolder(const QString& path);
    bool Watches(const QString& path) const;
    std::size_t Count() const { return fWatches.size(); }
    // Whether a look at a file's time has not answered yet.
    bool LooksPending() const { return fLooksAnswered != fLooksAsked; }

private:
    struct Watch {
        QString path;
        int id = -1;
        std::uint64_t serial = 0;  // this add's, not a later watch under a reused id
        Action action;
        seams::Scheduler::TimerId check = seams::Scheduler::kNoTimer;
        // Unknown until the first look answers, and after it when the file changed before that
        // look: then the next check counts any time it finds as a change.
        std::optional<timespec> lastModified;
        bool timeAsked = true;          // the first look has not answered
        bool changedBeforeTime = false;
    };
    void Event(const plat::InotifyWatcher::Event& event);
    void ItemChanged(int id);
    using TimeRead = std::function<void(Watch& watch, const std::optional<timespec>& time)>;
    // Reads the watch's file time on the worker; `then` gets it here, while the watch is there.
    void LookAtTime(int id, TimeRead then);

    seams::Scheduler& fScheduler;
    seams::Scheduler::Duration fSettle;
    std::map<int, std::unique_ptr<Watch>> fWatches;  // by watch id
    std::uint64_t fNextSerial = 1;
    std::uint64_t fLooksAsked = 0;
    std::uint64_t fLooksAnswered = 0;
    InotifySource fSource;
    // The time looks answer here, in the order they were asked; dropped with this.
    QObject fReceiver;
    LocalFolderReads fLooks{fReceiver};
};

}  // namespace browser
