// The Get Info panel of local items offscreen: a folder's size counted on
// the worker, a permission change written and read back, a recursive change
// that leaves what a link points at outside the folder alone, a red text
// applied nowhere, a link whose permissions are never changed, an owner name
// that names no account refused, and a selection's mixed boxes applied to
// each item with its own bits kept.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QAction>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QDragEnterEvent>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "seams/ManualScheduler.h"
#include "seams/Strings.h"
#include "tools/ui/NGetInfo.h"
#include "tools/ui/NPermService.h"
#include "tools/ui/NPermissions.h"

namespace {

namespace fs = std::filesystem;

// Owns one temporary directory for the length of a test: the constructor makes it and the
// destructor removes it with everything inside. A test declares its Folder before it builds a
// panel, so the files exist by the time the panel reads them.
class Folder {
public:
    Folder() {
        // mkdtemp replaces the six X characters in place, hence the writable buffer. fPath is set
        // only once the directory exists.
        std::string path = (fs::temp_directory_path() / "ostrel-getinfo-XXXXXX").string();
        if (mkdtemp(path.data())) fPath = path;
    }
    ~Folder() {
        std::error_code ignored;  // a leftover temporary folder harms no test
        // A folder without owner read, write and search permission could not be emptied by an
        // ordinary account, so those bits are added back first. This reaches the top folder only,
        // not the folders a test makes below it.
        fs::permissions(fPath, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(fPath, ignored);
    }
    // Creates missing parent folders, so a name such as tree/sub/two.txt builds its own tree.
    // Returns the full path, ready for the system calls and for ForLocal.
    std::string Write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
        const fs::path path = fs::path(fPath) / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the mode changes and even a read-only mode can be asked for.
        std::ofstream(path, std::ios::binary) << bytes;
        // An explicit chmod gives exactly the requested bits. The mode of a newly created file
        // would depend on the umask of whoever runs the tests.
        chmod(path.c_str(), mode);
        return path.string();
    }
    // With no name the result is the folder itself, written with a trailing slash, since joining
    // an empty path adds a separator.
    std::string Path(const std::string& name = {}) const { return (fs::path(fPath) / name).string(); }

private:
    std::string fPath;
};

// Reads the mode with lstat, so a link reports its own bits and not those of its target. The mask
// 07777 keeps the set-id and sticky bits beside the nine permission bits, so a stray high bit
// fails a comparison. If lstat fails, the zeroed struct gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs the scheduler's polls until the worker's result shows.
void RunUntil(seams::ManualScheduler& scheduler, const std::function<bool()>& done) {
    // Two clocks are at work: the sleep gives the worker thread real time, while advance moves the
    // manual clock on by one poll interval so that due polls run. At 10 ms a round, 200 rounds
    // wait about two seconds. A timeout returns silently, so callers must check the result
    // themselves afterwards. A condition that already holds costs no round.
    for (int i = 0; i < 200 && !done(); ++i) {
        usleep(10000);
        scheduler.advance(NGetInfo::kPollInterval);
        QApplication::processEvents();
    }
}

// Refusals appear as message boxes, which are top-level windows, so they are found through the
// application and not through a panel. Tests call this before deleting the panel, so that no box
// is left open for the next test.
void CloseMessages() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
}

// Every test gets a fresh fixture and so its own manual clock. The panels are deleted inside the
// test bodies, while fScheduler is still alive.
class GetInfoLocal : public testing::Test {
protected:
    seams::ManualScheduler fScheduler;
    NGetInfo::Services Services() { return {fScheduler, seams::DefaultStrings()}; }
};

}  // namespace

// Three bytes in one.txt and five in two.txt make the expected 8 B. The folder count is 1 because
// sub is counted but tree, the item shown, is not.
TEST_F(GetInfoLocal, FolderSizeIsCountedOnTheWorker) {
    Folder folder;
    folder.Write("tree/one.txt", "abc");
    folder.Write("tree/sub/two.txt", "defgh");
    NGetInfo* panel = NGetInfo::ForLocal(folder.Path("tree"), Services(), nullptr);
    // No poll has run yet, because the manual clock has not moved, so the field must still show
    // the placeholder text whatever the worker has done by now.
    EXPECT_EQ(panel->ShownText("iSize1"), seams::DefaultStrings().Localized("StatSIZE"));
    RunUntil(fScheduler, [&] { return panel->ShownText("iSize1").startsWith(QLatin1Char('8')); });
    EXPECT_TRUE(panel->ShownText("iSize1").startsWith(QStringLiteral("8 B"))) << panel->ShownText("iSize1").toStdString();
    EXPECT_EQ(panel->ShownText("iSize2").toStdString(), "2 files and 1 folder.");
    panel->resize(480, 360);
    panel->show();
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    panel->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/getinfo-local-folder-offscreen.png"));
    delete panel;
}

// The four names counted as files are big.bin, sub/big.again, small.txt and sym. The bytes are
// 100000 + 5 = 100005: the second name of big.bin adds nothing, and neither does the link sym.
TEST_F(GetInfoLocal, AFolderHoldingSeveralNamesOfOneFileShowsItsBytesAndBlocksOnce) {
    // big.bin is also sub/big.again; sym is a link to it, never followed.
    Folder folder;
    const std::string big = folder.Write("tree/big.bin", std::string(100000, 'b'));
    folder.Write("tree/small.txt", "12345");
    fs::create_directories(folder.Path("tree/sub"));
    // A hard link: both names lead to the same inode, so adding up sizes name by name would give
    // 200005.
    ASSERT_EQ(link(big.c_str(), folder.Path("tree/sub/big.again").c_str()), 0);
    ASSERT_EQ(symlink("big.bin", folder.Path("tree/sym").c_str()), 0);
    std::uint64_t blocks = 0;
    // The expected disk use is worked out from the file system itself, as block allocation differs
    // between machines. sub/big.again is left out because its blocks are those of big.bin.
    for (const char* name : {"tree/big.bin", "tree/small.txt"}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.Path(name).c_str(), &st), 0);
        // st_blocks counts units of 512 bytes on Linux, whatever block size the file system uses.
        blocks += std::uint64_t(st.st_blocks) * 512;
    }
    NGetInfo* panel = NGetInfo::ForLocal(folder.Path("tree"), Services(), nullptr);
    RunUntil(fScheduler, [&] { return panel->ShownText("iSize1").startsWith(QLatin1Char('1')); });
    // The exact count before the byte unit, whatever separates its thousands.
    const auto exact = [&](const char* field) {
        // Keeps the digits found before the first letter B, so a text such as 100,005 B gives
        // 100005 under any locale's thousands separator.
        QString digits;
        for (const QChar c : panel->ShownText(field).section(QLatin1Char('B'), 0, 0))
            if (c.isDigit()) digits += c;
        return digits.toStdString();
    };
    EXPECT_EQ(exact("iSize1"), "100005");
    EXPECT_EQ(panel->ShownText("iSize2").toStdString(), "4 files and 1 folder.");
    EXPECT_EQ(exact("iSize3"), std::to_string(blocks));
    delete panel;
}

// Deeper than the walk goes, the size is what lies above the limit: shown as approximate, with
// the walk's notice beside the counts.
TEST_F(GetInfoLocal, ATreeDeeperThanTheWalkGoesShowsTheSizeAboveTheLimitWithItsNotice) {
    // The tree holds 300 nested folders against a limit of 256. top.txt with its 3 bytes lies
    // above the limit and is counted; deep.txt with 5 bytes lies below it and must be missing from
    // both the size and the file count.
    Folder folder;
    folder.Write("tree/top.txt", "abc");
    std::string deep = "tree";
    for (int level = 0; level < 300; ++level) deep += "/n";
    folder.Write(deep + "/deep.txt", "defgh");
    NGetInfo* panel = NGetInfo::ForLocal(folder.Path("tree"), Services(), nullptr);
    // The leading tilde marks an approximate size and appears only with the finished result, so it
    // serves as the signal that the walk has ended.
    RunUntil(fScheduler, [&] { return panel->ShownText("iSize1").startsWith(QLatin1Char('~')); });
    EXPECT_TRUE(panel->ShownText("iSize1").startsWith(QStringLiteral("~3 B"))) << panel->ShownText("iSize1").toStdString();
    EXPECT_EQ(panel->ShownText("iSize2").toStdString(),
              "1 file and 256 folders.\nThe folder tree is deeper than 256 levels; the walk stops here.");
    delete panel;
}

TEST_F(GetInfoLocal, ThePreviewTabShowsAPictureAFilesFirstBytesOrAFoldersNames) {
    Folder folder;
    // The file is 100005 bytes long and the expected preview has 100000 characters, so the TAIL!
    // marker shows up in the text if the cut is made too late.
    const std::string longText = std::string(100000, 'a') + "TAIL!";
    folder.Write("long.txt", longText);
    // b.txt is written before a.txt, while the expected listing has a.txt first, so the names must
    // come out sorted and not in order of creation.
    folder.Write("box/b.txt", "b");
    folder.Write("box/a.txt", "a");
    QImage picture(5, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder.Path("pic.png"))));
    struct SCase {
        const char* name;
        QString text;  // the text shown; empty for a picture
        // Left at its default, a QSize is invalid. The text cases rely on this: the panel must
        // report an invalid image size for them, and the isValid test below skips their picture
        // screenshot.
        QSize picture;
    };
    const SCase cases[] = {
        {"long.txt", QString::fromStdString(std::string(100000, 'a')), {}},
        {"box", QStringLiteral("a.txt\nb.txt\n"), {}},
        {"pic.png", QString(), QSize(5, 4)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        NGetInfo* panel = NGetInfo::ForLocal(folder.Path(c.name), Services(), nullptr);
        panel->resize(480, 360);
        panel->show();
        auto* tab = panel->findChild<QAction*>(QStringLiteral("GIIco"));
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->isVisible()) << "a single local item has a preview";
        EXPECT_FALSE(panel->PreviewShown()) << "nothing is read before the tab is chosen";
        // Choosing the tab starts the read, which finishes on a later poll; hence the wait before
        // the text and the image size are compared.
        tab->trigger();
        RunUntil(fScheduler, [&] { return panel->PreviewShown(); });
        ASSERT_TRUE(panel->PreviewShown());
        EXPECT_EQ(panel->PreviewText(), c.text);
        EXPECT_EQ(panel->PreviewImageSize(), c.picture);
        if (c.picture.isValid()) {
            QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
            panel->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/getinfo-local-preview-picture.png"));
        }
        if (std::string(c.name) == "box")
            panel->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/getinfo-local-preview-folder.png"));
        delete panel;
    }
}

// Follows one mode through the matrix, the text field and the file, then through a value that the
// file does not give back. The file is checked with ModeOf, independently of what the panel shows.
TEST_F(GetInfoLocal, PermissionChangeIsWrittenAndReadBack) {
    Folder folder;
    const std::string file = folder.Write("file.txt", "x", 0644);
    NGetInfo* panel = NGetInfo::ForLocal(file, Services(), nullptr);
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("644"));
    panel->ShowTab(NGetInfo::kPermissionsTab);
    // Group write ticked: the text follows, the file takes it.
    panel->Permissions().Cell(4)->click();
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("664"));
    panel->SetPerm();
    EXPECT_EQ(ModeOf(file), 0664u);
    EXPECT_EQ(panel->ShownText("iSetOk"), seams::DefaultStrings().Localized("SetOk"));
    // A value above the nine bits is written but never reads back as given.
    auto* text = panel->findChild<QLineEdit*>(QStringLiteral("iCHMOD"));
    text->setText(QStringLiteral("1755"));
    panel->SetPerm();
    auto* refused = panel->findChild<QMessageBox*>(QStringLiteral("getInfoMessage"));
    ASSERT_NE(refused, nullptr) << "a mode that does not read back is refused";
    EXPECT_EQ(refused->text(), seams::DefaultStrings().Localized("PermErr4"));
    // After the refusal the field shows what was read back from the file: 1755 without its highest
    // digit is 755.
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("755"));
    CloseMessages();
    delete panel;
}

TEST_F(GetInfoLocal, OnlyATextThatIsNotRedIsApplied) {
    // Whatever the field shows red is no mode: the file keeps its own and
    // the panel says so; a clean text is applied.
    const struct {
        const char* text;
        // The file starts at 0600, so that value in a row means nothing was written. The digits
        // are read as octal without padding: 5 gives 0005, which leaves the owner no access at
        // all.
        mode_t mode;
        const char* message;  // nullptr: applied and confirmed
    } cases[] = {
        {"644", 0644, nullptr}, {"0755", 0755, nullptr}, {"5", 0005, nullptr},
        {"64x", 0600, "PermErr6"}, {"99", 0600, "PermErr6"}, {"", 0600, "PermErr6"},
        {"644 ", 0600, "PermErr6"}, {"-644", 0600, "PermErr6"}, {"8", 0600, "PermErr6"},
    };
    const seams::Strings& strings = seams::DefaultStrings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new file and a new panel for each row, so that neither a mode nor a message from one
        // row can satisfy the checks of the next.
        Folder folder;
        const std::string file = folder.Write("file.txt", "x", 0600);
        NGetInfo* panel = NGetInfo::ForLocal(file, Services(), nullptr);
        panel->ShowTab(NGetInfo::kPermissionsTab);
        auto* text = panel->findChild<QLineEdit*>(QStringLiteral("iCHMOD"));
        // The old text is deleted by a key press of its own because the empty row types nothing;
        // without it the field would keep 600 and count as clean. Real key events are used so that
        // the text arrives the way a user's typing does.
        text->selectAll();
        QTest::keyClick(text, Qt::Key_Delete);
        QTest::keyClicks(text, QString::fromLatin1(c.text));
        // The colour and the refusal follow the one rule.
        EXPECT_EQ(panel->Permissions().TextIsClean(), c.message == nullptr);
        EXPECT_EQ(text->palette().color(QPalette::Base) == QColor(Qt::red), c.message != nullptr);
        panel->findChild<QPushButton*>(QStringLiteral("iAttrBtn"))->click();
        EXPECT_EQ(ModeOf(file), c.mode);
        auto* message = panel->findChild<QMessageBox*>(QStringLiteral("getInfoMessage"));
        if (c.message) {
            ASSERT_NE(message, nullptr);
            // The message quotes the rejected text in place of the %@ mark, so the expected string
            // is built from the same localized pattern.
            EXPECT_EQ(message->text(), strings.Localized(c.message).replace(QStringLiteral("%@"), QString::fromLatin1(c.text)));
            EXPECT_TRUE(panel->ShownText("iSetOk").isEmpty());
        } else {
            EXPECT_EQ(message, nullptr);
            EXPECT_EQ(panel->ShownText("iSetOk"), strings.Localized("SetOk"));
        }
        CloseMessages();
        delete panel;
    }
}

// The sheet applies the same rule as the panel but shows it through its Ok button: red text
// disables Ok, so the sheet cannot be accepted with it.
TEST_F(GetInfoLocal, TheUploadPermissionsSheetTakesNoRedText) {
    NPermissions sheet(seams::DefaultStrings());
    sheet.SetPermissions(0644);
    auto* text = sheet.findChild<QLineEdit*>(QStringLiteral("iUmask"));
    QPushButton* ok = sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());
    for (const char* red : {"99", "64x", ""}) {
        text->selectAll();
        QTest::keyClick(text, Qt::Key_Delete);
        QTest::keyClicks(text, QString::fromLatin1(red));
        EXPECT_FALSE(ok->isEnabled()) << red;
    }
    text->selectAll();
    // The last red text was the empty one, so this also shows that Ok comes back once a valid mode
    // is typed.
    QTest::keyClicks(text, QStringLiteral("640"));
    ASSERT_TRUE(ok->isEnabled());
    ok->click();
    // The result is the octal text of the mode, not its numeric value.
    EXPECT_EQ(sheet.Permission(), "640");
}

// Checks both barriers: the controls are disabled, and SetPerm called directly still changes
// nothing.
TEST_F(GetInfoLocal, ALinksPermissionsAreShownButNeverChanged) {
    Folder folder;
    const std::string target = folder.Write("target.txt", "t", 0644);
    fs::create_symlink("target.txt", folder.Path("link"));
    NGetInfo* panel = NGetInfo::ForLocal(folder.Path("link"), Services(), nullptr);
    panel->ShowTab(NGetInfo::kPermissionsTab);
    for (const char* control : {"iCHMOD", "iAttrBtn", "iMatrix"})
        EXPECT_FALSE(panel->findChild<QWidget*>(QString::fromLatin1(control))->isEnabled()) << control;
    // Even asked directly, the change goes nowhere: a mode set on a link lands on its target.
    panel->findChild<QLineEdit*>(QStringLiteral("iCHMOD"))->setText(QStringLiteral("600"));
    panel->SetPerm();
    // The target is checked, since chmod follows links: had the call gone through, its mode would
    // be 0600 instead of 0644.
    EXPECT_EQ(ModeOf(target), 0644u);
    EXPECT_TRUE(panel->ShownText("iSetOk").isEmpty());
    delete panel;
}

// outside.txt lies next to tree and is reachable from it only through the link. It starts at 0600,
// so a walk that followed the link would leave it at 0755.
TEST_F(GetInfoLocal, RecursiveChangeNeverFollowsALinkOutOfTheFolder) {
    Folder folder;
    const std::string outside = folder.Write("outside.txt", "keep", 0600);
    const std::string inside = folder.Write("tree/inner.txt", "x", 0600);
    fs::create_symlink(outside, folder.Path("tree/link"));
    // The folder starts at a mode other than 755, so the check at the end proves that the top
    // folder is changed along with its contents.
    chmod(folder.Path("tree").c_str(), 0700);
    NGetInfo* panel = NGetInfo::ForLocal(folder.Path("tree"), Services(), nullptr);
    panel->show();
    panel->ShowTab(NGetInfo::kPermissionsTab);
    panel->findChild<QLineEdit*>(QStringLiteral("iCHMOD"))->setText(QStringLiteral("755"));
    panel->findChild<QCheckBox*>(QStringLiteral("iRecurse"))->setChecked(true);
    // The walk runs on a worker; its end shows the confirmation.
    const QString setOk = seams::DefaultStrings().Localized("SetOk");
    // With iRecurse ticked this returns before the walk is done, so the modes may be compared only
    // after the confirmation has appeared.
    panel->SetPerm();
    RunUntil(fScheduler, [&] { return panel->ShownText("iSetOk") == setOk; });
    EXPECT_EQ(panel->ShownText("iSetOk"), setOk);
    EXPECT_EQ(panel->findChild<QMessageBox*>(QStringLiteral("getInfoMessage")), nullptr);
    EXPECT_EQ(ModeOf(folder.Path("tree")), 0755u);
    EXPECT_EQ(ModeOf(inside), 0755u);
    EXPECT_EQ(ModeOf(outside), 0600u);
    CloseMessages();
    delete panel;
}

// The owner name is looked up before anything is written: an unknown one is refused with the name
// in the message, and the file's user id stays as it was.
TEST_F(GetInfoLocal, AnOwnerNameWithoutAnAccountIsRefused) {
    Folder folder;
    const std::string file = folder.Write("file.txt", "x");
    struct stat before {};
    lstat(file.c_str(), &before);
    NGetInfo* panel = NGetInfo::ForLocal(file, Services(), nullptr);
    auto* owner = panel->findChild<QComboBox*>(QStringLiteral("iOwner"));
    // setCurrentText on a pop-up that is not editable selects only an entry already in the list,
    // so the unknown name has to be added first.
    owner->addItem(QStringLiteral("no-such-account-here"));
    owner->setCurrentText(QStringLiteral("no-such-account-here"));
    panel->SetOwnerGroup(1);
    EXPECT_TRUE(panel->LastRefusal().contains(QStringLiteral("no-such-account-here")));
    struct stat after {};
    lstat(file.c_str(), &after);
    EXPECT_EQ(after.st_uid, before.st_uid);
    // The pop-up shows the owner the file really has again.
    EXPECT_NE(owner->currentText(), QStringLiteral("no-such-account-here"));
    CloseMessages();
    delete panel;
}

// The file is handed to nobody and nogroup, then given to root through the program at
// OSTREL_AUTHTOOL. Only the owner may change: the group must still be nogroup afterwards.
TEST_F(GetInfoLocal, AnItemOfAnotherAccountIsChangedThroughThePrivilegedHelper) {
    if (geteuid() != 0) GTEST_SKIP() << "giving an item to another account needs root";
    const passwd* nobody = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    // Both lookups return null where the system lacks the account or group, and their ids are used
    // just below.
    ASSERT_TRUE(nobody && nogroup);
    Folder folder;
    const std::string file = folder.Write("file.txt", "x");
    ASSERT_EQ(lchown(file.c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
    NGetInfo* panel = NGetInfo::ForLocal(file, Services(), nullptr);
    panel->SetAuthToolPath(OSTREL_AUTHTOOL);
    auto* owner = panel->findChild<QComboBox*>(QStringLiteral("iOwner"));
    ASSERT_NE(owner, nullptr);
    // findText returns -1 for a name that is not listed; root is added only then, so the list gets
    // no duplicate.
    if (owner->findText(QStringLiteral("root")) < 0) owner->addItem(QStringLiteral("root"));
    owner->setCurrentText(QStringLiteral("root"));
    panel->SetOwnerGroup(1);
    struct stat after {};
    // The condition itself fills after on each round, so the two checks below compare the state
    // seen by the last lstat.
    RunUntil(fScheduler, [&] { return lstat(file.c_str(), &after) == 0 && after.st_uid == 0; });
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, nogroup->gr_gid);
    // The pop-up, read again once the helper ended, shows the new owner.
    RunUntil(fScheduler, [&] { return owner->currentText() == QStringLiteral("root"); });
    EXPECT_EQ(owner->currentText(), QStringLiteral("root"));
    CloseMessages();
    delete panel;
}

TEST_F(GetInfoLocal, AMountPointShowsItsCapacityAndFreeSpace) {
    // The root folder is a mount point wherever the tests run.
    NGetInfo* panel = NGetInfo::ForLocal("/", Services(), nullptr);
    EXPECT_EQ(panel->ShownText("iKind"), seams::DefaultStrings().Localized("Volume"));
    EXPECT_FALSE(panel->ShownText("iCapacity").isEmpty());
    // The localized label is trimmed because the blanks around it need not survive in the composed
    // text. The amount is not compared, as it differs from machine to machine.
    EXPECT_TRUE(panel->ShownText("iFreeSpace").contains(seams::DefaultStrings().Localized("FreeSpace1").trimmed()));
    // A link shows its original.
    Folder folder;
    const std::string target = folder.Write("target.txt", "x");
    fs::create_symlink(target, folder.Path("alias"));
    NGetInfo* link = NGetInfo::ForLocal(folder.Path("alias"), Services(), nullptr);
    EXPECT_EQ(link->ShownText("iOriginal").toStdString(), target);
    EXPECT_EQ(link->ShownText("iKind"), seams::DefaultStrings().Localized("FileLnk"));
    delete link;
    delete panel;
}

// Locking takes the owner's write bit, so 0644 becomes 0444, and unlocking brings 0644 back. The
// codes are then stored with the file and read by a second panel.
TEST_F(GetInfoLocal, TheLockBoxAndTheCodesAreWrittenToTheItemAndReadBack) {
    Folder folder;
    const std::string file = folder.Write("file.txt", "x", 0644);
    NGetInfo* panel = NGetInfo::ForLocal(file, Services(), nullptr);
    auto* locked = panel->findChild<QCheckBox*>(QStringLiteral("iLocked"));
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(locked->isChecked());
    EXPECT_TRUE(panel->ShownText("iCreator").isEmpty()) << "a file without codes shows none";
    locked->click();
    EXPECT_TRUE(locked->isChecked());
    EXPECT_EQ(ModeOf(file), 0444u);
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("444")) << "the boxes show the bit the lock took";
    locked->click();
    EXPECT_EQ(ModeOf(file), 0644u);

    panel->findChild<QLineEdit*>(QStringLiteral("iCreator"))->setText(QStringLiteral("ab"));
    panel->findChild<QLineEdit*>(QStringLiteral("iType"))->setText(QStringLiteral("TEXT"));
    panel->findChild<QPushButton*>(QStringLiteral("iSetAttrBtn"))->click();
    // A code is four characters long, and a shorter one is filled up with blanks: ab becomes ab
    // and two spaces. The field shows the filled form at once, so it has been read back.
    EXPECT_EQ(panel->ShownText("iCreator"), QStringLiteral("ab  "));
    // A new panel reads them from the file.
    NGetInfo* again = NGetInfo::ForLocal(file, Services(), nullptr);
    EXPECT_EQ(again->ShownText("iCreator"), QStringLiteral("ab  "));
    EXPECT_EQ(again->ShownText("iType"), QStringLiteral("TEXT"));
    // A folder has no codes to set, but can be locked.
    NGetInfo* box = NGetInfo::ForLocal(folder.Path(), Services(), nullptr);
    EXPECT_FALSE(box->findChild<QPushButton*>(QStringLiteral("iSetAttrBtn"))->isEnabled());
    EXPECT_TRUE(box->findChild<QCheckBox*>(QStringLiteral("iLocked"))->isEnabled());
    panel->resize(480, 420);
    panel->show();
    QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
    panel->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/getinfo-local-lock-codes.png"));
    delete box;
    delete again;
    delete panel;
}

// The two files differ in name, text and mode, so the title, the mode field and the preview each
// tell which one the panel is showing.
TEST_F(GetInfoLocal, OneItemDroppedOnThePanelIsShownInTheSamePanel) {
    Folder folder;
    const std::string first = folder.Write("first.txt", "12345", 0644);
    const std::string second = folder.Write("second.txt", "second text", 0600);
    NGetInfo* panel = NGetInfo::ForLocal(first, Services(), nullptr);
    panel->resize(480, 420);
    panel->show();
    panel->ShowTab(NGetInfo::kPreviewTab);
    RunUntil(fScheduler, [&] { return panel->PreviewShown(); });
    EXPECT_EQ(panel->PreviewText(), QStringLiteral("12345"));
    auto* view = panel->findChild<QWidget*>(QStringLiteral("getInfoDropView"));
    ASSERT_NE(view, nullptr);
    struct SCase {
        const char* what;
        QList<QUrl> urls;
        bool taken;
    };
    const QUrl secondUrl = QUrl::fromLocalFile(QString::fromStdString(second));
    // The accepted case stands last because it replaces the item shown; the refused ones before it
    // stop at the enter event and get no drop.
    const SCase cases[] = {
        {"two items", {secondUrl, QUrl::fromLocalFile(QString::fromStdString(first))}, false},
        {"a missing item", {QUrl::fromLocalFile(QString::fromStdString(folder.Path("gone.txt")))}, false},
        {"a server's address", {QUrl(QStringLiteral("ftp://127.0.0.1/x.txt"))}, false},
        {"one item", {secondUrl}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The events keep a pointer to this data, so it has to outlive both of them within the
        // round.
        QMimeData data;
        data.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        if (!c.taken) continue;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    // The same panel now shows the dropped file, its preview tab still chosen.
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("second.txt"));
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("600"));
    RunUntil(fScheduler, [&] { return panel->PreviewShown(); });
    EXPECT_EQ(panel->PreviewText(), QStringLiteral("second text"));
    // The number of accounts depends on the machine, so a panel that has loaded just one item
    // supplies the expected count.
    NGetInfo* fresh = NGetInfo::ForLocal(first, Services(), nullptr);
    EXPECT_EQ(panel->findChild<QComboBox*>(QStringLiteral("iOwner"))->count(),
              fresh->findChild<QComboBox*>(QStringLiteral("iOwner"))->count())
        << "the owner pop-up is filled once, not twice";
    delete fresh;
    delete panel;
}
