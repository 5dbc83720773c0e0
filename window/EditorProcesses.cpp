#include "window/EditorProcesses.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace window {

namespace {

QString Executable(const QString& program) {
    if (program.contains(QLatin1Char('/'))) return program;
    return QStandardPaths::findExecutable(program);
}

}  // namespace

bool EditorProcesses::Open(const QString& program, const QString& file) {
    const QString executable = Executable(program);
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) return false;
    // The file is the one argument: no shell ever reads its name.
    return QProcess::startDetached(executable, {file});
}

}  // namespace window
