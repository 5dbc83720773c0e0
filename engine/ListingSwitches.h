// Three-valued switches that a caller sets for one listing to override a
// preference.
#pragma once

// -1 take the preference, 0 off, 1 on.
enum bool3 : signed char {
    kSwitchFromPrefs = -1,
    kSwitchOff = 0,
    kSwitchOn = 1,
};

// The preference `preference` while the switch defers to it, else the switch.
inline bool GetSwitchValue(bool3 value, bool preference) {
    return value == kSwitchFromPrefs ? preference : value == kSwitchOn;
}

// `b` when the switch is on, not-`b` when off, false while it defers.
inline bool IsEqual(bool3 value, bool b) {
    if (value == kSwitchOn) return b;
    if (value == kSwitchOff) return !b;
    return false;
}
