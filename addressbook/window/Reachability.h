// The reachability light of the server editor: whether the address's host
// has a name and a route from this computer. It looks the name up and asks
// the kernel for a route to each address (a UDP socket connected, which
// sends nothing); it never sends anything to the server itself. The check
// runs on a worker thread; the answer comes back on the main thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

// The host of an address: after "://" when there is one, before ":" (the
// port); a bracketed IPv6 address keeps its inside.
std::string ReachabilityHost(const std::string& address);

// Blocking; for the worker. An empty host, a name without an ASCII form and
// the reserved ".invalid" names are unreachable without any look-up.
bool HostReachable(const std::string& host);

inline constexpr const char* kReachableImage = "greendot";
inline constexpr const char* kUnreachableImage = "reddot";
inline constexpr const char* kReachableTip = "AccSrvOK";
inline constexpr const char* kUnreachableTip = "CantAccSrv";

class ReachabilityChecker : public QObject {
    Q_OBJECT
public:
    using Test = std::function<bool(const std::string& host)>;
    explicit ReachabilityChecker(QObject* parent = nullptr, Test test = HostReachable);
    ~ReachabilityChecker() override;

    // An empty address answers at once; any other goes to a worker. A newer
    // check makes the answers of older ones be dropped.
    void TestReachability(const QString& address);
    void CancelPending();

signals:
    // Image and tooltip keys of the light.
    void lightChanged(const QString& image, const QString& tipKey);

private:
    void Answer(unsigned generation, bool reachable);

    Test fTest;
    unsigned fGeneration = 0;
};
