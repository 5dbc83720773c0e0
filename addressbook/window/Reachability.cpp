#include "addressbook/window/Reachability.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>

#include <netdb.h>
#include <unistd.h>

#include <mutex>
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

namespace {

// A look-up given up while the resolver still works on it stays with the
// resolver: its request must outlive the worker that asked.
struct SLookup {
    std::string name;
    addrinfo hints{};
    gaicb request{};
};

void Abandon(std::unique_ptr<SLookup> lookup) {
    static std::mutex guard;
    static std::vector<std::unique_ptr<SLookup>> abandoned;
    std::lock_guard lock(guard);
    abandoned.push_back(std::move(lookup));
}

// The addresses of the name, waiting in slices so that a stop request or
// the time limit ends the wait; null when there are none.
addrinfo* LookUp(const std::string& name, const std::stop_token& stop) {
    auto lookup = std::make_unique<SLookup>();
    lookup->name = name;
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_DGRAM;
    lookup->request.ar_name = lookup->name.c_str();
    // Port 9 (discard) only gives the socket address a port; nothing is sent.
    lookup->request.ar_service = "9";
    lookup->request.ar_request = &lookup->hints;
    gaicb* requests[] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr) != 0) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kReachabilityLookupLimit;
    while (gai_error(&lookup->request) == EAI_INPROGRESS) {
        if (stop.stop_requested() || std::chrono::steady_clock::now() > deadline) {
            if (gai_cancel(&lookup->request) != EAI_CANCELED && gai_error(&lookup->request) == EAI_INPROGRESS) {
                Abandon(std::move(lookup));
                return nullptr;
            }
            break;
        }
        const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(kReachabilityStopPoll);
        const timespec wait{0, static_cast<long>(slice.count())};
        // Wakes when the look-up ends or the slice is over; either way the loop looks again.
        (void)gai_suspend(requests, 1, &wait);
    }
    return gai_error(&lookup->request) == 0 ? lookup->request.ar_result : nullptr;
}

}  // namespace

bool HostReachable(const std::string& host, std::stop_token stop) {
    if (host.empty()) return false;
    const QByteArray ascii = QUrl::toAce(QString::fromStdString(host));
    if (ascii.isEmpty()) return false;
    const std::string name = ascii.toStdString();
    if (IsReservedInvalid(name)) return false;
    addrinfo* found = LookUp(name, stop);
    if (!found) return false;
    bool reachable = false;
    for (const addrinfo* a = found; a && !reachable && !stop.stop_requested(); a = a->ai_next) reachable = HasRoute(*a);
    freeaddrinfo(found);
    return reachable;
}

ReachabilityChecker::ReachabilityChecker(QObject* parent, Test test)
    : QObject(parent), fTest(std::move(test)) {}

ReachabilityChecker::~ReachabilityChecker() {
    // The worker gives up at its next look; its answer is never delivered.
    fWorker.request_stop();
    if (fWorker.joinable()) fWorker.join();
}

void ReachabilityChecker::CancelPending() {
    ++fGeneration;
    fWaiting.reset();
}

void ReachabilityChecker::TestReachability(const QString& address) {
    const unsigned generation = ++fGeneration;
    const std::string host = ReachabilityHost(address.toStdString());
    if (host.empty()) {
        fWaiting.reset();
        Answer(generation, false);
        return;
    }
    if (fRunning) {
        fWaiting = std::make_pair(host, generation);
        return;
    }
    Start(host, generation);
}

void ReachabilityChecker::Start(const std::string& host, unsigned generation) {
    // The last worker posted its answer as its very last act: joining it
    // takes no time.
    if (fWorker.joinable()) fWorker.join();
    fRunning = true;
    fWorker = std::jthread([this, test = fTest, host, generation](std::stop_token stop) {
        const bool reachable = test(host, stop);
        if (stop.stop_requested()) return;
        // Queued to this checker: dropped with it if it goes first.
        QMetaObject::invokeMethod(
            this, [this, generation, reachable] { Finished(generation, reachable); }, Qt::QueuedConnection);
    });
}

void ReachabilityChecker::Finished(unsigned generation, bool reachable) {
    fRunning = false;
    if (fWaiting) {
        const auto [host, waiting] = *std::exchange(fWaiting, std::nullopt);
        Start(host, waiting);
    }
    Answer(generation, reachable);
}

void ReachabilityChecker::Answer(unsigned generation, bool reachable) {
    if (generation != fGeneration) return;
    emit lightChanged(QString::fromLatin1(reachable ? kReachableImage : kUnreachableImage),
                      QString::fromLatin1(reachable ? kReachableTip : kUnreachableTip));
}
