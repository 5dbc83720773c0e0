// The reachability light of the server editor: whether the address's host
// has a name and a route from this computer. It looks the name up and asks
// the kernel for a route to each address (a UDP socket connected, which
// sends nothing); it never sends anything to the server itself. The check
// runs on a worker thread, one at a time per checker; the answer comes back
// on the main thread. A checker going away stops its check and waits for
// its worker, which gives up within a fraction of a second.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

// The host of an address: after "://" when there is one, before ":" (the
// port); a bracketed IPv6 address keeps its inside.
std::string ReachabilityHost(const std::string& address);

// For the worker: blocks until the answer, a stop request, or the look-up's
// time limit. An empty host, a name without an ASCII form and the reserved
// ".invalid" names are unreachable without any look-up.
bool HostReachable(const std::string& host, std::stop_token stop = {});

// How long a name look-up may take, and how often a waiting one looks
// whether it was asked to stop.
inline constexpr std::chrono::seconds kReachabilityLookupLimit{10};
inline constexpr std::chrono::milliseconds kReachabilityStopPoll{100};

inline constexpr const char* kReachableImage = "greendot";
inline constexpr const char* kUnreachableImage = "reddot";
inline constexpr const char* kReachableTip = "AccSrvOK";
inline constexpr const char* kUnreachableTip = "CantAccSrv";

class ReachabilityChecker : public QObject {
    Q_OBJECT
public:
    // Runs on the worker; returns soon once `stop` is requested.
    using Test = std::function<bool(const std::string& host, std::stop_token stop)>;
    explicit ReachabilityChecker(QObject* parent = nullptr, Test test = HostReachable);
    ~ReachabilityChecker() override;

    // An empty address answers at once; any other goes to the worker. A
    // newer check makes the answers of older ones be dropped; while one
    // runs, only the newest waiting one follows it.
    void TestReachability(const QString& address);
    void CancelPending();
    bool IsChecking() const { return fRunning; }

signals:
    // Image and tooltip keys of the light.
    void lightChanged(const QString& image, const QString& tipKey);

private:
    void Start(const std::string& host, unsigned generation);
    // The worker's answer, on the main thread.
    void Finished(unsigned generation, bool reachable);
    void Answer(unsigned generation, bool reachable);

    Test fTest;
    unsigned fGeneration = 0;
    std::jthread fWorker;
    bool fRunning = false;
    // The newest check asked for while the worker was busy.
    std::optional<std::pair<std::string, unsigned>> fWaiting;
};
