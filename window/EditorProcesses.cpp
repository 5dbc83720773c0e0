#include "window/EditorProcesses.h"

#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Workspace.h"

namespace window {

namespace {

bool IsDesktopOpener(const QString& program) {
    return QFileInfo(program).fileName() == QLatin1String(plat::kDefaultOpener);
}

QString Executable(const QString& program) {
    if (program.contains(QLatin1Char('/'))) return program;
    return QStandardPaths::findExecutable(program);
}

// A descriptor that becomes readable when the process ends; -1 when the
// system has none for it.
int ProcessFd(qint64 pid) {
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    return -1;
#endif
}

}  // namespace

EditorProcesses::EditorProcesses(Ended ended, QObject* parent) : QObject(parent), fEnded(std::move(ended)) {}

EditorProcesses::~EditorProcesses() {
    // The editors run on; only our views of them close.
    for (const auto& [fd, program] : fWatched) close(fd);
}

int EditorProcesses::Running(const QString& program) const {
    const auto found = fRunning.find(program);
    return found == fRunning.end() ? 0 : found->second;
}

bool EditorProcesses::Open(const QString& program, const QString& file) {
    const QString executable = Executable(program);
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) return false;
    qint64 pid = 0;
    // The file is the one argument: no shell ever reads its name.
    if (!QProcess::startDetached(executable, {file}, QString(), &pid)) return false;
    if (!IsDesktopOpener(program)) Watch(program, pid);
    return true;
}

void EditorProcesses::Watch(const QString& program, qint64 pid) {
    const int fd = ProcessFd(pid);
    // Without a way to see its end the edits last until the program quits.
    if (fd < 0) return;
    ++fRunning[program];
    fWatched.emplace(fd, program);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, fd, program] {
        notifier->setEnabled(false);
        notifier->deleteLater();
        close(fd);
        fWatched.erase(fd);
        if (--fRunning[program] > 0) return;
        fRunning.erase(program);
        fEnded(program);
    });
}

}  // namespace window
