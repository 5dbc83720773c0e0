#include "seams/ui/QtSound.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace seams {

namespace {

// The sound players of the common desktops, tried in order.
constexpr const char* kPlayers[] = {"paplay", "pw-play", "aplay"};

// The program's own sound names and the theme's sounds that say the same.
constexpr std::pair<const char*, const char*> kThemeNames[] = {
    {"Tink", "message"},
    {"Glass", "complete"},
    {"Basso", "dialog-warning"},
};

// The theme's files come in these forms; the sound spec's order.
constexpr const char* kExtensions[] = {".oga", ".ogg", ".wav"};

}  // namespace

QString ThemeSoundFile(const QString& name, const QStringList& dataFolders) {
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) return {};
    QString id = name;
    for (const auto& [own, theme] : kThemeNames)
        if (name == QLatin1String(own)) id = QString::fromLatin1(theme);
    for (const QString& folder : dataFolders)
        for (const char* extension : kExtensions) {
            const QString file = folder + QStringLiteral("/sounds/freedesktop/stereo/") + id + QLatin1String(extension);
            if (QFileInfo(file).isFile()) return file;
        }
    return {};
}

void QtSound::beep() { QApplication::beep(); }

void QtSound::play(const QString& pathOrName) {
    const QString path = pathOrName.contains(u'/')
                             ? pathOrName
                             : ThemeSoundFile(pathOrName, QStandardPaths::standardLocations(
                                                              QStandardPaths::GenericDataLocation));
    if (path.isEmpty() || !QFileInfo(path).isFile()) return beep();
    for (const char* player : kPlayers) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (program.isEmpty()) continue;
        if (QProcess::startDetached(program, {path})) return;
    }
    beep();
}

}  // namespace seams
