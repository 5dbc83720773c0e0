/*
 * Takes and gives back a sleep lock from the login manager over D-Bus without waiting for the
 * answer. Acquire sends the request and the reply handler stores the descriptor, so fWanted
 * records what the caller wants now while fAsking marks a request still under way. Release may
 * come before the answer does; the handler then closes the descriptor at once. Destroying the
 * object closes a held lock.
 */
#include "app/LogindSleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr const char* kDefaultSystemBus = "/run/dbus/system_bus_socket";
constexpr std::string_view kUnixPathPrefix = "unix:path=";

// Whether a system bus can be there at all, looked at without starting the
// bus machinery: a plain socket address whose file is missing means none.
bool SystemBusMayExist() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::string_view text = address ? address : "";
    std::string path;
    if (text.empty()) path = kDefaultSystemBus;
    else if (text.rfind(kUnixPathPrefix, 0) == 0 && text.find_first_of(",;") == std::string_view::npos)
        path = std::string(text.substr(kUnixPathPrefix.size()));
    else return true;  // another form of address: the bus library decides
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

LogindSleepInhibitor::LogindSleepInhibitor(QObject* parent) : QObject(parent) {}

LogindSleepInhibitor::~LogindSleepInhibitor() { Close(); }

bool LogindSleepInhibitor::Acquire() {
    fWanted = true;
    // With a lock held or a request pending, nothing new is sent. Acquire, Release, Acquire during
    // one request therefore ends with that request's lock being kept.
    if (fLock >= 0 || fAsking) return true;
    if (!SystemBusMayExist() || !QDBusConnection::systemBus().isConnected()) {
        if (!fToldNoBus) std::fputs("Ostrel: no system bus; idle sleep cannot be held off.\n", stderr);
        fToldNoBus = true;
        return false;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Ostrel") << QStringLiteral("Transfers in progress")
         << QStringLiteral("block");
    // Asked without waiting: the main thread never blocks on the bus.
    fAsking = true;
    // The watcher is a child of this object, so an answer arriving after destruction calls no
    // handler.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        done->deleteLater();
        // Cleared before the error check, so that a later Acquire can ask again after a refusal.
        fAsking = false;
        if (reply.isError()) {
            std::fprintf(stderr, "Ostrel: idle sleep cannot be held off: %s\n",
                         reply.error().message().toUtf8().constData());
            return;
        }
        // The reply closes its own descriptor when it goes out of scope; the duplicate keeps the
        // lock held beyond this handler.
        const int lock = dup(reply.value().fileDescriptor());
        if (fWanted) fLock = lock;
        else if (lock >= 0) close(lock);  // released while we were asking
    });
    // True means the request was sent, not that the lock was granted.
    return true;
}

void LogindSleepInhibitor::Release() {
    // Cleared first, so an answer still on its way is not kept.
    fWanted = false;
    Close();
}

void LogindSleepInhibitor::Close() {
    if (fLock >= 0) close(fLock);
    // Back to -1, so a repeated Close cannot close a descriptor number that has since been reused.
    fLock = -1;
}
