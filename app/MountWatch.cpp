#include "app/MountWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

MountWatch::MountWatch(std::function<void()> changed, const QString& table, QObject* parent)
    : QObject(parent), fChanged(std::move(changed)) {
    fFd = open(QFile::encodeName(table).constData(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0) return;
    // The table reads as changed from its opening until it was read once.
    TableChanged();
    fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Exception, this);
    connect(fNotifier, &QSocketNotifier::activated, this, [this] {
        TableChanged();
        if (fChanged) fChanged();
    });
}

MountWatch::~MountWatch() {
    delete fNotifier;
    if (fFd >= 0) close(fFd);
}

void MountWatch::TableChanged() {
    // Reading the table to its end clears the mark until the next change.
    char buffer[4096];
    lseek(fFd, 0, SEEK_SET);
    while (read(fFd, buffer, sizeof buffer) > 0) {
    }
}
