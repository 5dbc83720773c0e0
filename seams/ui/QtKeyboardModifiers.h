// The modifier keys held down, as the window system reports them now.
#pragma once

#include "seams/DesktopSignals.h"

namespace seams {

class QtKeyboardModifiers final : public KeyboardModifiers {
public:
    Modifiers current() const override;
};

}  // namespace seams
