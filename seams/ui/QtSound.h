// Sounds of the running program: the display's beep, and sound files played
// by the desktop's sound player when one is installed. A name without a "/"
// is a sound of the desktop's sound theme.
#pragma once

#include <QString>
#include <QStringList>

#include "seams/DesktopSignals.h"

namespace seams {

// The file of the named sound in the freedesktop sound theme under one of
// `dataFolders` (the XDG data folders); the program's own older names
// ("Tink") are mapped to the theme's. Empty when the theme lacks it.
QString ThemeSoundFile(const QString& name, const QStringList& dataFolders);

class QtSound final : public Sound {
public:
    void beep() override;
    // A path, or a sound theme's name; a beep where neither can be played.
    void play(const QString& pathOrName) override;
};

}  // namespace seams
