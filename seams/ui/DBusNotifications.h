// Passing notices through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Without a session bus
// or without the service nothing is shown; that is logged once.
#pragma once

#include "seams/DesktopSignals.h"

namespace seams {

class DBusNotifications final : public Notifications {
public:
    // The name the notices carry as their sender.
    explicit DBusNotifications(QString applicationName);
    void notify(const QString& title, const QString& text) override;

private:
    QString fApplicationName;
    bool fToldUnavailable = false;
};

}  // namespace seams
