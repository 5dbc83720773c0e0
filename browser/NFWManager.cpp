#include "browser/NFWManager.h"

#include <QFile>

#include <sys/stat.h>

namespace browser {

namespace {

std::optional<timespec> ModificationTime(const QString& path) {
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return st.st_mtim;
}

bool SameTime(const std::optional<timespec>& a, const std::optional<timespec>& b) {
    if (!a || !b) return !a && !b;
    return a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec;
}

}  // namespace

NFWManager::NFWManager(seams::Scheduler& scheduler, seams::Scheduler::Duration settle)
    : fScheduler(scheduler), fSettle(settle), fSource([this](const plat::InotifyWatcher::Event& e) { Event(e); }) {}

NFWManager::~NFWManager() {
    for (const auto& [id, watch] : fWatches) fScheduler.cancel(watch->check);
}

bool NFWManager::Watches(const QString& path) const {
    for (const auto& [id, watch] : fWatches)
        if (watch->path == path) return true;
    return false;
}

bool NFWManager::AddFolder(const QString& path, Action action) {
    if (path.isEmpty() || Watches(path)) return false;
    const int id = fSource.AddFile(QFile::encodeName(path).toStdString());
    if (id < 0) return false;
    // What the kernel holds already (another watch's folder may be this one) happened before this
    // watch: handed out now, before the watch is known here, it is no change of the file's.
    fSource.ReadNow();
    auto watch = std::make_unique<Watch>();
    watch->path = path;
    watch->id = id;
    watch->action = std::move(action);
    watch->serial = fNextSerial++;
    fWatches.emplace(id, std::move(watch));
    // What a save is measured against, asked before any save's look so it answers first.
    LookAtTime(id, [this](Watch& found, const std::optional<timespec>& time) {
        // A change the kernel told before the time was read may be in that time already.
        fSource.ReadNow();
        if (!found.changedBeforeTime) found.lastModified = time;
        found.timeAsked = false;
    });
    return true;
}

void NFWManager::LookAtTime(int id, TimeRead then) {
    const auto found = fWatches.find(id);
    if (found == fWatches.end()) return;
    ++fLooksAsked;
    const std::uint64_t serial = found->second->serial;
    fLooks.AskInOrder([this, id, serial, path = found->second->path, then = std::move(then)]() -> std::function<void()> {
        const std::optional<timespec> time = ModificationTime(path);
        return [this, id, serial, time, then] {
            ++fLooksAnswered;
            const auto watch = fWatches.find(id);
            if (watch != fWatches.end() && watch->second->serial == serial) then(*watch->second, time);
        };
    });
}

bool NFWManager::RemoveFolder(const QString& path) {
    for (auto it = fWatches.begin(); it != fWatches.end(); ++it) {
        if (it->second->path != path) continue;
        fScheduler.cancel(it->second->check);
        fSource.Remove(it->first);
        fWatches.erase(it);
        return true;
    }
    return false;
}

void NFWManager::Event(const plat::InotifyWatcher::Event& event) {
    const auto found = fWatches.find(event.id);
    if (found == fWatches.end()) return;
    // Permissions, owner or times alone are no save.
    if (event.bits == plat::InotifyWatcher::kAttributes) return;
    Watch& watch = *found->second;
    if (watch.timeAsked) watch.changedBeforeTime = true;
    fScheduler.cancel(watch.check);
    const int id = event.id;
    watch.check = fScheduler.after(fSettle, [this, id] { ItemChanged(id); });
}

void NFWManager::ItemChanged(int id) {
    const auto found = fWatches.find(id);
    if (found == fWatches.end()) return;
    found->second->check = seams::Scheduler::kNoTimer;
    LookAtTime(id, [](Watch& watch, const std::optional<timespec>& now) {
        // Gone in the middle of a save, or written without a new time: nothing to tell.
        if (!now || SameTime(now, watch.lastModified)) return;
        watch.lastModified = now;
        // The action may remove this watch: it runs from a copy.
        const Action action = watch.action;
        action();
    });
}

}  // namespace browser
