// Watches single local files and calls an action once a change has settled:
// a burst of writes, or an editor's save that writes a new file and renames
// it over the old one, gives one call 1.0 s after the last event, and only
// when the file's modification time really changed. A change of permissions
// alone gives none.
#pragma once

#include <QString>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "browser/InotifySource.h"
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

private:
    struct Watch {
        QString path;
        int id = -1;
        Action action;
        seams::Scheduler::TimerId check = seams::Scheduler::kNoTimer;
        std::optional<timespec> lastModified;
    };
    void Event(const plat::InotifyWatcher::Event& event);
    void ItemChanged(int id);

    seams::Scheduler& fScheduler;
    seams::Scheduler::Duration fSettle;
    std::map<int, std::unique_ptr<Watch>> fWatches;  // by watch id
    InotifySource fSource;
};

}  // namespace browser
