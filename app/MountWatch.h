// Mounts and unmounts while the program runs: the kernel marks the mount
// table as changed (an exceptional condition on /proc/self/mounts), and every
// local pane that shows the volume list lists the volumes again.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

class MountWatch final : public QObject {
    Q_OBJECT
public:
    // `changed` runs once per change of the table, on the main thread.
    explicit MountWatch(std::function<void()> changed, const QString& table = QStringLiteral("/proc/self/mounts"),
                        QObject* parent = nullptr);
    ~MountWatch() override;
    bool Watching() const { return fNotifier != nullptr; }

private:
    void TableChanged();

    std::function<void()> fChanged;
    int fFd = -1;
    QSocketNotifier* fNotifier = nullptr;
};
