// Ejecting volumes from the volume list: a device's file system is unmounted
// through udisks ("udisksctl unmount --block-device DEVICE", the desktop's own
// way, which asks for rights through the desktop when needed), a share or any
// other mount through "umount MOUNTPOINT". The tools run one after another as
// child processes with argument lists; the window is never held up by them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QProcess;

namespace window {

// The tool and its arguments that eject the volume mounted at `root` from `source`.
QStringList VolumeEjectCommand(const std::string& source, const std::string& root);

class VolumeEjector final : public QObject {
    Q_OBJECT
public:
    struct SVolume {
        QString name;  // as the volume list shows it
        std::string source;
        std::string root;
    };
    // `failed`: the names of the volumes that stayed, in the order asked.
    using Done = std::function<void(const QStringList& failed)>;

    explicit VolumeEjector(QObject* parent = nullptr) : QObject(parent) {}
    ~VolumeEjector() override;

    // False (nothing begun) while an earlier run goes on or with no volume.
    bool Eject(std::vector<SVolume> volumes, Done done);
    bool Running() const { return fProcess != nullptr; }

private:
    void Next();

    std::vector<SVolume> fVolumes;
    std::size_t fAt = 0;
    QStringList fFailed;
    Done fDone;
    QProcess* fProcess = nullptr;
};

}  // namespace window
