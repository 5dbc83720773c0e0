/*
 * Translates Qt's flags for the held keys into the program's own Modifiers, asking anew on each
 * call.
 */
#include "seams/ui/QtKeyboardModifiers.h"

#include <QGuiApplication>

namespace seams {

Modifiers QtKeyboardModifiers::current() const {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    Modifiers modifiers;
    modifiers.shift = held.testFlag(Qt::ShiftModifier);
    modifiers.option = held.testFlag(Qt::AltModifier);
    // Qt's Control flag counts as command, its Meta flag as control.
    modifiers.command = held.testFlag(Qt::ControlModifier);
    modifiers.control = held.testFlag(Qt::MetaModifier);
    return modifiers;
}

}  // namespace seams
