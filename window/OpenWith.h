// The Open With choices of a local file: the applications whose desktop
// entries (XDG_DATA_HOME and XDG_DATA_DIRS, "applications" folders) name the
// file's type or one it inherits, each desktop file once (the first folder
// wins, as the desktop does), hidden ones left out, sorted by name; and the
// argument list an entry's Exec line gives for the file, never a shell line.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace window {

struct SOpener {
    QString id;     // the desktop file's name ("org.example.Editor.desktop")
    QString name;   // what the menu shows
    QString exec;   // the Exec line as written
    bool operator==(const SOpener&) const = default;
};

// `dataDirs`: the folders to look in, first first (empty: the desktop's own).
std::vector<SOpener> OpenersFor(const QString& path, QStringList dataDirs = {});

// The program and its arguments for the file; none when the line gives no program.
std::optional<QStringList> ExecArguments(const QString& exec, const QString& path);

// Starts the opener on the file; false when it could not start.
bool OpenWith(const SOpener& opener, const QString& path);

}  // namespace window
