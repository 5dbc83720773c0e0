/*
 * Turns each notice into one Notify call on the session bus and returns at once, so notify cannot
 * tell whether the notice was shown. A missing bus and a failed send share one flag, so whichever
 * comes first is the only one logged.
 */
#include "seams/ui/DBusNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QVariantMap>

namespace seams {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kMethod = "Notify";
constexpr unsigned kNoNoticeToReplace = 0;
constexpr int kServerDefaultTimeout = -1;

}  // namespace

DBusNotifications::DBusNotifications(QString applicationName)
    : fApplicationName(std::move(applicationName)) {}

void DBusNotifications::notify(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!fToldUnavailable) qInfo() << "No session bus: notices are not shown.";
        // The flag silences only the log: later notices still try the bus.
        fToldUnavailable = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, kMethod);
    // Order and types must match Notify's signature, susssasa{sv}i; kNoNoticeToReplace is unsigned
    // so that it goes out as u.
    call << fApplicationName << kNoNoticeToReplace << QString() << title << text << QStringList()
         << QVariantMap() << kServerDefaultTimeout;
    // No reply is awaited: the main thread never waits on another process.
    if (!bus.send(call) && !fToldUnavailable) {
        qInfo() << "The notification service could not be reached: notices are not shown.";
        fToldUnavailable = true;
    }
}

}  // namespace seams
