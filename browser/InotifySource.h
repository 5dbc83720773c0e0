// Serves a platform inotify watcher from Qt's event loop: when its descriptor
// is readable, every event that arrived goes to the handler, on the main thread.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "platform/InotifyWatcher.h"

class QSocketNotifier;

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
    void Remove(int id) { fWatcher.Remove(id); }
    // Hands over what arrived without waiting for the event loop.
    void ReadNow();

private:
    int Served(int id);
    plat::InotifyWatcher fWatcher;
    Handler fHandler;
    QSocketNotifier* fNotifier = nullptr;
};

}  // namespace browser
