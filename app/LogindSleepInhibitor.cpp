#include "app/LogindSleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";

}  // namespace

LogindSleepInhibitor::LogindSleepInhibitor(QObject* parent) : QObject(parent) {}

LogindSleepInhibitor::~LogindSleepInhibitor() { Close(); }

bool LogindSleepInhibitor::Acquire() {
    fWanted = true;
    if (fLock >= 0 || fAsking) return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        if (!fToldNoBus) std::fputs("Ostrel: no system bus; idle sleep cannot be held off.\n", stderr);
        fToldNoBus = true;
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Ostrel") << QStringLiteral("Transfers in progress")
         << QStringLiteral("block");
    // Asked without waiting: the main thread never blocks on the bus.
    fAsking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        done->deleteLater();
        fAsking = false;
        if (reply.isError()) {
            std::fprintf(stderr, "Ostrel: idle sleep cannot be held off: %s\n",
                         reply.error().message().toUtf8().constData());
            return;
        }
        const int lock = dup(reply.value().fileDescriptor());
        if (fWanted) fLock = lock;
        else if (lock >= 0) close(lock);  // released while we were asking
    });
    return true;
}

void LogindSleepInhibitor::Release() {
    fWanted = false;
    Close();
}

void LogindSleepInhibitor::Close() {
    if (fLock >= 0) close(fLock);
    fLock = -1;
}
