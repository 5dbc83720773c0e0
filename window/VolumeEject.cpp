/*
 * Unmounts a queue of volumes, one child process at a time. Eject stores the queue and calls Next,
 * which starts the tool for the volume at fAt. When that process ends, a failure is noted, fAt
 * advances and Next runs again, until the queue is used up and the callback gets the failed names.
 */
#include "window/VolumeEject.h"

#include <QProcess>

#include <utility>

namespace window {

namespace {

constexpr const char* kUdisksTool = "udisksctl";
constexpr const char* kUnmountTool = "umount";
constexpr const char* kDevicePrefix = "/dev/";

}  // namespace

QStringList VolumeEjectCommand(const std::string& source, const std::string& root) {
    // Matches only at the start: "/dev/sdb1" goes to udisksctl, "//host/share" to umount.
    if (source.rfind(kDevicePrefix, 0) == 0)
        return {QString::fromLatin1(kUdisksTool), QStringLiteral("unmount"), QStringLiteral("--block-device"),
                QString::fromStdString(source)};
    return {QString::fromLatin1(kUnmountTool), QString::fromStdString(root)};
}

VolumeEjector::~VolumeEjector() {
    if (fProcess) {
        // Disconnected before the kill, so that the process's end cannot start the next volume
        // during destruction.
        fProcess->disconnect(this);
        fProcess->kill();
        fProcess->waitForFinished(100);
    }
}

bool VolumeEjector::Eject(std::vector<SVolume> volumes, Done done) {
    if (fProcess || volumes.empty()) return false;
    fVolumes = std::move(volumes);
    fAt = 0;
    fFailed.clear();
    fDone = std::move(done);
    Next();
    return true;
}

void VolumeEjector::Next() {
    if (fAt >= fVolumes.size()) {
        // The members are emptied before the call, so the callback may begin a new run at once.
        Done done = std::exchange(fDone, {});
        const QStringList failed = std::exchange(fFailed, {});
        if (done) done(failed);
        return;
    }
    const SVolume& volume = fVolumes[fAt];
    QStringList command = VolumeEjectCommand(volume.source, volume.root);
    const QString program = command.takeFirst();
    fProcess = new QProcess(this);
    fProcess->setProcessChannelMode(QProcess::MergedChannels);
    auto ended = [this](bool ejected) {
        if (!ejected) fFailed << fVolumes[fAt].name;
        // This runs inside the process's own signal, so deletion has to wait for the event loop.
        fProcess->deleteLater();
        fProcess = nullptr;
        ++fAt;
        Next();
    };
    connect(fProcess, &QProcess::finished, this, [ended](int code, QProcess::ExitStatus status) {
        ended(status == QProcess::NormalExit && code == 0);
    });
    connect(fProcess, &QProcess::errorOccurred, this, [this, ended](QProcess::ProcessError error) {
        // A tool that cannot start never reports its end.
        if (error == QProcess::FailedToStart) ended(false);
    });
    fProcess->start(program, command);
}

}  // namespace window
