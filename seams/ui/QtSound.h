// Sounds of the running program: the display's beep, and sound files played
// by the desktop's sound player when one is installed.
#pragma once

#include "seams/DesktopSignals.h"

namespace seams {

class QtSound final : public Sound {
public:
    void beep() override;
    void play(const QString& path) override;
};

}  // namespace seams
