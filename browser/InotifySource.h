// Serves inotify from Qt's event loop: when its descriptor is readable,
// every event that arrived goes to the handler of the source that added the
// watch, on the main thread. Every source of the program shares one inotify
// instance (a user may have as few as 128), made with the first source and
// closed with the last; each adds and removes only its own watches.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/InotifyWatcher.h"

namespace browser {

class InotifySource final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const plat::InotifyWatcher::Event&)>;
    explicit InotifySource(Handler handler, QObject* parent = nullptr);
    ~InotifySource() override;

    // As the watcher's, served from here on.
    int AddFile(const std::string& path);
    int AddFolder(const std::string& path);
    void Remove(int id);
    // Hands over what arrived, to every source, without waiting for the event loop.
    void ReadNow();
    // The shared instance's descriptor; -1 before its first watch.
    int Fd() const;
    // Hands events to the sources whose watches they name, as a read does.
    static void HandOut(const std::vector<plat::InotifyWatcher::Event>& events);
    // The shared watcher, for made-up kernel records; none without a source.
    static plat::InotifyWatcher* SharedWatcher();

    struct Shared;

private:
    int Served(int id);
    std::shared_ptr<Shared> fShared;
    Handler fHandler;
    std::set<int> fIds;
};

}  // namespace browser
