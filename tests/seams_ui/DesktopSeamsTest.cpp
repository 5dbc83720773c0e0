// The desktop implementations of the seams on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "seams/ui/DBusNotifications.h"
#include "seams/ui/QtKeyboardModifiers.h"
#include "seams/ui/QtPasteboard.h"
#include "seams/ui/QtSound.h"
#include "seams/ui/QtWorkspace.h"

namespace {

// Makes the application on the first call and returns the same one afterwards, so tests can run
// alone or in any order. It is never deleted, and so no QApplication destructor runs while statics
// are torn down.
QApplication& App() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // These are static because QApplication refers to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "test_seams_ui";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

TEST(QtPasteboard, TextAndOwnFormatsRoundTripAndClearEmpties) {
    App();
    seams::QtPasteboard pasteboard;
    pasteboard.setText("ftp://example.org/pub/");
    EXPECT_EQ(pasteboard.text(), "ftp://example.org/pub/");
    // The format name is not a MIME type, yet it must come back unchanged, both as a key for
    // data() and in the list of formats.
    pasteboard.setData("KWEL Local Drag Type", QByteArray("/home/anna/a.txt"));
    EXPECT_EQ(pasteboard.data("KWEL Local Drag Type"), QByteArray("/home/anna/a.txt"));
    EXPECT_TRUE(pasteboard.formats().contains("KWEL Local Drag Type"));
    pasteboard.clear();
    EXPECT_TRUE(pasteboard.data("KWEL Local Drag Type").isEmpty());
}

TEST(QtWorkspace, KindsComeFromTheMimeDatabaseAndTheTrashTakesItems) {
    App();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A trash of this test's own: the freedesktop trash lives under the data folder.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    const QString file = home.filePath("notes.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("plain text\n");
    out.close();
    seams::QtWorkspace workspace;
    EXPECT_EQ(workspace.mimeTypeOf(file), "text/plain");
    EXPECT_FALSE(workspace.kindOf(file).isEmpty());
    std::string trashed;
    int error = 0;
    // The path goes in as bytes in the file system's encoding, hence encodeName; the place in the
    // trash comes back through the second argument.
    ASSERT_TRUE(workspace.moveToTrash(QFile::encodeName(file).toStdString(), &trashed, &error)) << error;
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(trashed)));
    // rfind with start position 0 can match only at the beginning, so this checks that the path
    // starts with this test's own trash folder.
    EXPECT_EQ(trashed.rfind(home.filePath("data/Trash/files/").toStdString(), 0), 0u) << trashed;
}

TEST(QtWorkspace, VolumesIncludeTheRootAndOpenWithAnUnknownProgramFails) {
    App();
    seams::QtWorkspace workspace;
    bool root = false;
    // One volume mounted at "/" is enough; the others depend on the machine.
    for (const seams::Volume& volume : workspace.volumes()) root |= volume.path == "/";
    EXPECT_TRUE(root);
    EXPECT_FALSE(workspace.openWith("/tmp", "no-such-program-anywhere"));
}

// Needs no application: the folders to search are passed in, so the sounds installed on the
// machine play no part.
TEST(QtSound, NamedSoundsAreFoundInTheSoundThemeAndNothingElseIsTakenForOne) {
    QTemporaryDir first;
    QTemporaryDir second;
    // Creates an empty file, since the lookup is judged by names and places alone. The ASSERT
    // leaves just this lambda when it fails, not the test around it.
    const auto put = [](const QTemporaryDir& dir, const QString& file) {
        QDir(dir.path()).mkpath(QStringLiteral("sounds/freedesktop/stereo"));
        QFile out(dir.path() + QStringLiteral("/sounds/freedesktop/stereo/") + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    };
    // "message" is in both folders with different endings, so the first folder must win.
    // "trash-empty" is only in the second, so the search must go on when the first has no match.
    put(first, QStringLiteral("message.oga"));
    put(second, QStringLiteral("message.wav"));
    put(second, QStringLiteral("trash-empty.ogg"));
    const QStringList folders{first.path(), second.path()};
    const QString theme = QStringLiteral("/sounds/freedesktop/stereo/");
    // An expected QString() means that no file is found. "../stereo/message" would lead back to
    // the existing message.oga if it were joined to the folder as a path, so its row shows that a
    // name with a slash is turned down rather than resolved.
    const struct {
        const char* name;
        QString expected;
    } cases[] = {
        {"Tink", first.path() + theme + QStringLiteral("message.oga")},  // the older name, the first folder
        {"message", first.path() + theme + QStringLiteral("message.oga")},
        {"trash-empty", second.path() + theme + QStringLiteral("trash-empty.ogg")},
        {"complete", QString()},  // the theme lacks it: the caller beeps
        {"", QString()},
        {"../stereo/message", QString()},
        {"stereo/message", QString()},
        {".hidden", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(seams::ThemeSoundFile(QString::fromLatin1(c.name), folders), c.expected) << c.name;
}

TEST(QtKeyboardModifiers, NothingHeldOffscreen) {
    App();
    // A default Modifiers value stands for no key held.
    EXPECT_EQ(seams::QtKeyboardModifiers().current(), seams::Modifiers());
}

TEST(DBusNotifications, WithoutASessionBusNothingIsShownAndNothingFails) {
    App();
    // Names a socket that does not exist, and has to be set before the notifier is made so that no
    // connection to a real session bus is opened first.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus");
    seams::DBusNotifications notices("Ostrel");
    notices.notify("Download finished", "report.pdf");
    notices.notify("Download finished", "again: logged only once");
    // There is no result to compare: the test passes when both calls return, the first meeting the
    // missing bus and the second coming after that failure.
    SUCCEED();
}

}  // namespace
