// The private local socket on which the running program receives events: it
// lives in the user's runtime folder ($XDG_RUNTIME_DIR/Ostrel, mode 0700; the
// socket 0600), accepts only peers of the same user and answers each event
// with one reply event.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/AppEvent.h"
#include "app/EventClient.h"
#include "seams/Scheduler.h"

class QSocketNotifier;


class EventServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<appevent::Event(const appevent::Event&)>;

    // How long a connection may stay without sending its whole event.
    static constexpr std::chrono::seconds kConnectionIdleLimit{10};
    // More connections at once are refused.
    static constexpr std::size_t kMaxConnections = 16;

    EventServer(seams::Scheduler& scheduler, Handler handler, QObject* parent = nullptr);
    ~EventServer() override;

    // Listens at `path` (folder prepared, socket mode 0600). A socket file left
    // by an ended run is removed; false when another program answers there or
    // the folder is not private.
    bool Listen(const std::string& path, std::string* why = nullptr);
    const std::string& Path() const { return fPath; }
    std::size_t OpenConnections() const { return fConnections.size(); }

private:
    struct Connection;
    void Accept();
    void Read(int socket);
    void Write(int socket);
    void Close(int socket);

    seams::Scheduler& fScheduler;
    Handler fHandler;
    std::string fPath;
    int fListener = -1;
    QSocketNotifier* fNotifier = nullptr;
    std::map<int, std::unique_ptr<Connection>> fConnections;
};
