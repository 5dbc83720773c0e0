// Idle sleep held off through the login manager's "idle:sleep" block lock on
// the system bus. The lock is a file descriptor: it holds while we keep it
// open. Without a system bus nothing happens (said once).
#pragma once

#include <QObject>

#include "app/IdleSleepInhibitor.h"

class LogindSleepInhibitor final : public QObject, public IdleSleepInhibitor {
    Q_OBJECT
public:
    explicit LogindSleepInhibitor(QObject* parent = nullptr);
    ~LogindSleepInhibitor() override;

    bool Acquire() override;
    void Release() override;

private:
    void Close();

    int fLock = -1;
    bool fWanted = false;
    bool fAsking = false;
    bool fToldNoBus = false;
};
