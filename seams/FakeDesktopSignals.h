// Fakes of the small desktop services: they record what was asked.
#pragma once

#include "seams/DesktopSignals.h"

#include <QPair>
#include <QStringList>
#include <QVector>

namespace seams {

class FakeNotifications final : public Notifications {
public:
    void notify(const QString& title, const QString& text) override { shown.append({title, text}); }
    void notifyNamed(const QString& name, const QString& title, const QString& text) override {
        names.append(name);
        notify(title, text);
    }
    QVector<QPair<QString, QString>> shown;
    QStringList names;  // the names of the notices posted with one
};

class FakeSound final : public Sound {
public:
    void beep() override { ++beeps; }
    void play(const QString& path) override { played.append(path); }
    int beeps = 0;
    QStringList played;
};

class FakeKeyboardModifiers final : public KeyboardModifiers {
public:
    Modifiers current() const override { return held; }
    Modifiers held;
};

}  // namespace seams
