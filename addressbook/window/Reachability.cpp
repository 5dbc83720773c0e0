#include "addressbook/window/Reachability.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <netdb.h>
#include <unistd.h>

#include <thread>

std::string ReachabilityHost(const std::string& address) {
    std::string host = address;
    if (const std::size_t scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        return close == std::string::npos ? host.substr(1) : host.substr(1, close - 1);
    }
    if (const std::size_t colon = host.find(':'); colon != std::string::npos) host = host.substr(0, colon);
    // A path after the host is no part of it.
    if (const std::size_t slash = host.find('/'); slash != std::string::npos) host = host.substr(0, slash);
    return host;
}

namespace {

bool IsReservedInvalid(const std::string& ascii) {
    const std::string suffix = ".invalid";
    std::string lower;
    for (char c : ascii) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    while (!lower.empty() && lower.back() == '.') lower.pop_back();
    return lower == "invalid" || (lower.size() > suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0);
}

// Whether the kernel has a route to the address; a UDP connect only picks one.
bool HasRoute(const addrinfo& address) {
    const int fd = socket(address.ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool routed = connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    close(fd);
    return routed;
}

}  // namespace

bool HostReachable(const std::string& host) {
    if (host.empty()) return false;
    const QByteArray ascii = QUrl::toAce(QString::fromStdString(host));
    if (ascii.isEmpty()) return false;
    const std::string name = ascii.toStdString();
    if (IsReservedInvalid(name)) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // Port 9 (discard) only gives the socket address a port; nothing is sent.
    if (getaddrinfo(name.c_str(), "9", &hints, &found) != 0 || !found) return false;
    bool reachable = false;
    for (const addrinfo* a = found; a && !reachable; a = a->ai_next) reachable = HasRoute(*a);
    freeaddrinfo(found);
    return reachable;
}

ReachabilityChecker::ReachabilityChecker(QObject* parent, Test test)
    : QObject(parent), fTest(std::move(test)) {}

ReachabilityChecker::~ReachabilityChecker() = default;

void ReachabilityChecker::CancelPending() { ++fGeneration; }

void ReachabilityChecker::TestReachability(const QString& address) {
    const unsigned generation = ++fGeneration;
    const std::string host = ReachabilityHost(address.toStdString());
    if (host.empty()) {
        Answer(generation, false);
        return;
    }
    QPointer<ReachabilityChecker> self(this);
    std::thread([self = std::move(self), test = fTest, host, generation]() mutable {
        const bool reachable = test(host);
        // The answer goes to the application object, which outlives every
        // window; only there, on the main thread, is the checker looked at.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app, [self = std::move(self), generation, reachable] { if (self) self->Answer(generation, reachable); },
            Qt::QueuedConnection);
    }).detach();
}

void ReachabilityChecker::Answer(unsigned generation, bool reachable) {
    if (generation != fGeneration) return;
    emit lightChanged(QString::fromLatin1(reachable ? kReachableImage : kUnreachableImage),
                      QString::fromLatin1(reachable ? kReachableTip : kUnreachableTip));
}
