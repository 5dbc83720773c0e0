#include "seams/ui/QtSound.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

namespace seams {

namespace {

// The sound players of the common desktops, tried in order.
constexpr const char* kPlayers[] = {"paplay", "pw-play", "aplay"};

}  // namespace

void QtSound::beep() { QApplication::beep(); }

void QtSound::play(const QString& path) {
    for (const char* player : kPlayers) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (program.isEmpty()) continue;
        if (QProcess::startDetached(program, {path})) return;
    }
    beep();
}

}  // namespace seams
