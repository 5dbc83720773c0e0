// Ejecting volumes: which tool each kind of volume gets, as an argument list,
// and a run of two ejects through stand-in tools on the search path (one
// volume stays busy) that reports the one that stayed.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/WaitFor.h"
#include "window/VolumeEject.h"

namespace {

using window::VolumeEjectCommand;
using window::VolumeEjector;

TEST(VolumeEject, ADeviceGoesThroughUdisksAnyOtherMountThroughUmount) {
    const struct {
        const char* source;
        const char* root;
        QStringList command;
    } cases[] = {
        {"/dev/sdb1", "/media/me/STICK", {"udisksctl", "unmount", "--block-device", "/dev/sdb1"}},
        {"/dev/mapper/luks-1", "/run/media/me/Safe", {"udisksctl", "unmount", "--block-device", "/dev/mapper/luks-1"}},
        {"nas:/export", "/mnt/nas", {"umount", "/mnt/nas"}},
        // A name with a space or a quote stays one argument.
        {"//host/my share", "/mnt/my 'share'", {"umount", "/mnt/my 'share'"}},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeEjectCommand(c.source, c.root), c.command) << c.source;
}

// Stand-ins that write their arguments to a log, one line per run; the
// udisks one refuses the device named "busy".
bool WriteTool(const QString& path, const QString& log, bool refuseBusy) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QString script = QStringLiteral("#!/bin/sh\necho \"$0 $*\" >> '%1'\n").arg(log);
    if (refuseBusy) script += QStringLiteral("case \"$3\" in *busy*) echo 'target is busy' >&2; exit 1;; esac\n");
    script += QStringLiteral("exit 0\n");
    file.write(script.toUtf8());
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Serves the events until the run has told its end.
bool Ended(const std::optional<QStringList>& failed) {
    return testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return failed.has_value();
    }, 20.0);
}

TEST(VolumeEject, TheVolumesAreEjectedOneAfterAnotherAndTheBusyOneIsNamed) {
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString log = tools.filePath(QStringLiteral("runs.log"));
    ASSERT_TRUE(WriteTool(tools.filePath(QStringLiteral("udisksctl")), log, true));
    ASSERT_TRUE(WriteTool(tools.filePath(QStringLiteral("umount")), log, false));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ":" + path);

    VolumeEjector ejector;
    std::optional<QStringList> failed;
    ASSERT_TRUE(ejector.Eject({{QStringLiteral("Busy stick"), "/dev/busy1", "/media/me/Busy"},
                               {QStringLiteral("Share"), "nas:/export", "/mnt/nas"},
                               {QStringLiteral("Free stick"), "/dev/sdc1", "/media/me/Free"}},
                              [&](const QStringList& names) { failed = names; }));
    EXPECT_FALSE(ejector.Eject({{QStringLiteral("Other"), "/dev/sdd1", "/media/me/Other"}}, {}))
        << "one run at a time";
    const bool ended = Ended(failed);
    qputenv("PATH", path);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*failed, QStringList{QStringLiteral("Busy stick")});
    QFile runs(log);
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    const QString dir = tools.path();
    EXPECT_EQ(QString::fromUtf8(runs.readAll()),
              dir + "/udisksctl unmount --block-device /dev/busy1\n" + dir + "/umount /mnt/nas\n" + dir +
                  "/udisksctl unmount --block-device /dev/sdc1\n");
    EXPECT_FALSE(ejector.Running());
}

TEST(VolumeEject, AToolThatCannotStartCountsAsAFailure) {
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    VolumeEjector ejector;
    std::optional<QStringList> failed;
    ASSERT_TRUE(ejector.Eject({{QStringLiteral("Stick"), "/dev/sdb1", "/media/me/Stick"}},
                              [&](const QStringList& names) { failed = names; }));
    const bool ended = Ended(failed);
    qputenv("PATH", path);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*failed, QStringList{QStringLiteral("Stick")});
}

}  // namespace
