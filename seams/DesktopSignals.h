// Small services of the desktop a window uses: notices, sounds and the
// keyboard modifiers held down.
#pragma once

#include <QString>

namespace seams {

class Notifications {
public:
    virtual ~Notifications() = default;
    // Shows a passing notice; nothing happens where the desktop has none.
    virtual void notify(const QString& title, const QString& text) = 0;
    // The same under a notification name the desktop may group by; the
    // name is dropped where the desktop has no use for it.
    virtual void notifyNamed(const QString& name, const QString& title, const QString& text) {
        (void)name;
        notify(title, text);
    }
};

class Sound {
public:
    virtual ~Sound() = default;
    virtual void beep() = 0;
    // Plays a sound file; a beep where it cannot be played.
    virtual void play(const QString& path) = 0;
};

// The modifier keys under their program names: Option is Alt, Command is
// Ctrl and Control is Meta.
struct Modifiers {
    bool shift = false;
    bool option = false;
    bool command = false;
    bool control = false;
    bool operator==(const Modifiers&) const = default;
};

class KeyboardModifiers {
public:
    virtual ~KeyboardModifiers() = default;
    virtual Modifiers current() const = 0;
};

}  // namespace seams
