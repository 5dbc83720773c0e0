// The burning window offscreen: its totals and the gauge's scale, the room
// of the medium and the refusal of a list too large for it, a burn into an
// image file that is read back with xorriso, drops, and the erase sheet.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <fstream>

#include "controls/NProgress.h"
#include "tools/ChildProcess.h"
#include "tools/DiscArguments.h"
#include "tools/ui/DiscRecorder.h"
#include "tools/ui/DiscSheets.h"
#include "tools/ui/NBurn.h"
#include "tools/ui/NGetInfo.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1048576;
// What a stuck run would never reach; the tests wait on the event itself.
constexpr int kEventLimitMillis = 120000;

// A temporary folder for one test, removed with all it holds. Write() and Sparse() return the full
// path as the window takes it, so a call can stand directly in a list of files to add.
class Folder {
public:
    Folder() {
        // mkdtemp writes the folder's final name over the six X's, so it needs the string's own
        // writable buffer. fPath is set only on success and never holds the unfilled pattern.
        std::string path = (fs::temp_directory_path() / "ostrel-burn-XXXXXX").string();
        if (mkdtemp(path.data())) fPath = path;
    }
    ~Folder() {
        std::error_code ignored;  // a leftover temporary folder harms no test
        // The overload with an error code reports a failure instead of throwing, which a
        // destructor must not do.
        fs::remove_all(fPath, ignored);
    }
    QString Write(const std::string& name, const std::string& bytes) const {
        const fs::path path = fs::path(fPath) / name;
        // Names may contain folders, as "Album/Inner/two.txt" does, and an output stream creates
        // none of them.
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return Path(name);
    }
    // A sparse file: its size counts, its blocks are not written.
    QString Sparse(const std::string& name, std::int64_t bytes) const {
        const std::string path = (fs::path(fPath) / name).string();
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, bytes), 0);
        close(fd);
        return Path(name);
    }
    QString Path(const std::string& name) const { return QString::fromStdString((fs::path(fPath) / name).string()); }
    // The same path as Path() gives, in the form that system calls and program arguments take.
    std::string Std(const std::string& name) const { return (fs::path(fPath) / name).string(); }

private:
    std::string fPath;
};

// Draws the widget into a picture and saves it under this name, replacing one from an earlier run.
// A picture that cannot be saved fails the test but does not stop it.
void Shoot(QWidget& widget, const char* name) {
    const QString folder = QStringLiteral(OSTREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
}

// What a program printed, or none when it failed.
std::optional<std::string> RunProgram(const std::vector<std::string>& argv) {
    CChildProcess child;
    if (!child.Start(argv, SToolEnvironment::FromProcess(), {}, {.output = true})) return std::nullopt;
    std::string output;
    char buffer[4096];
    for (;;) {
        childio::WaitFor(child.OutputFd(), -1, -1, 1000);
        // Reset on each round, so a read that brings nothing appends nothing and the loop waits
        // again until the output ends.
        std::size_t got = 0;
        if (childio::ReadSome(child.OutputFd(), buffer, sizeof buffer, &got) == childio::EIo::kEnd) break;
        output.append(buffer, got);
    }
    child.CloseOutput();
    // The output is read to its end before this wait: a child blocked on a full pipe would never
    // exit. A nonzero exit code discards the output, so an empty string as the result means
    // success with nothing printed.
    if (child.Wait() != 0) return std::nullopt;
    return output;
}

// Each test starts with an open, empty window whose target is an image file with the size of a CD.
// A fatal failure in SetUp() skips the test's body, so the bodies use window and targets without
// checking them.
class BurnWindow : public testing::Test {
protected:
    void SetUp() override {
        // A stopped recorder program that does not end at once is killed soon.
        DiscRun::SetStopGrace(std::chrono::milliseconds(1000));
        window = NBurn::Display();
        window->resize(900, 560);
        // The image file is chosen below by its place at the end of the target list, which is only
        // settled once the recorders are known.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->RecordersKnown(); }, kEventLimitMillis));
        targets = window->findChild<QComboBox*>(QStringLiteral("DBComboD"));
        ASSERT_NE(targets, nullptr);
        // The image file, the last target, as a CD.
        window->ChooseTarget(targets->count() - 1);
        window->ChooseImageSize(0);
    }
    void TearDown() override {
        // A test may have closed the window itself and left none open, hence the check.
        if (NBurn::Current()) NBurn::Current()->close();
        QApplication::processEvents();
        // The closed window goes away through a deferred delete, which processEvents() does not
        // carry out here. Sent by hand, it keeps this window from lasting into the next test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A folder's contents are counted after the call that added it has returned, so tests wait
    // here before they read the totals. False means the time limit ran out.
    bool Counted() {
        return QTest::qWaitFor([this] { return !window->Counting(); }, kEventLimitMillis);
    }

    // Destroyed with the fixture, after TearDown() has closed the window that lists its files.
    Folder folder;
    // Not owned: the window is deleted after it closes, and its child targets goes with it.
    // Neither may be used after that.
    NBurn* window = nullptr;
    QComboBox* targets = nullptr;
};

TEST_F(BurnWindow, TotalsSwitchTheGaugesScaleAndFoldersAreCounted) {
    EXPECT_EQ(window->SizeText(), QStringLiteral("0 B"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Burn Disc"));
    NBurn::AddFiles({folder.Sparse("film.mkv", 700 * kMiB)});
    EXPECT_TRUE(window->Totals().cdScale);
    // The CD scale ends at 900 MiB: 700 / 900 is 77.8 percent.
    EXPECT_NEAR(window->Gauge().Levels().valuePercent, 77.8, 0.05);
    EXPECT_EQ(window->Gauge().RulerStep(), 100);
    NBurn::AddFiles({folder.Sparse("extra.bin", 300 * kMiB)});
    EXPECT_FALSE(window->Totals().cdScale);
    // 1000 MiB no longer fit the CD scale. The larger one ends at 9 GiB, or 9216 MiB: 1000 / 9216
    // is about 10.85 percent, just inside the tolerance.
    EXPECT_NEAR(window->Gauge().Levels().valuePercent, 10.9, 0.05);
    EXPECT_EQ(window->Gauge().RulerStep(), 1.0f);
    // Removing the second file goes back to the CD scale.
    QTreeWidget& list = window->List();
    list.setCurrentItem(list.findItems(QStringLiteral("extra.bin"), Qt::MatchExactly).value(0));
    window->RemoveItem();
    EXPECT_TRUE(window->Totals().cdScale);
    EXPECT_EQ(window->Totals().files, 1);

    folder.Write("Album/one.txt", "1");
    folder.Write("Album/Inner/two.txt", "22");
    window->ItemHasBeenAdded({folder.Path("Album")});
    ASSERT_TRUE(Counted());
    EXPECT_EQ(window->Totals().files, 3);
    EXPECT_EQ(window->Totals().folders, 2);  // the folder itself and the one inside it
    // The film's 700 MiB, one byte of one.txt and two of two.txt.
    EXPECT_EQ(window->Totals().bytes, 700 * kMiB + 3);
    // The same name twice cannot stand at the disc's top.
    window->ItemHasBeenAdded({folder.Path("Album")});
    // Still the film and the one Album row: the second Album was not taken.
    EXPECT_EQ(list.topLevelItemCount(), 2);
    Shoot(*window, "burn-window.png");

    // A folder row takes away what was counted in it.
    list.setCurrentItem(list.findItems(QStringLiteral("Album"), Qt::MatchExactly).value(0));
    window->RemoveItem();
    EXPECT_EQ(window->Totals().files, 1);
    EXPECT_EQ(window->Totals().folders, 0);
    EXPECT_EQ(window->Totals().bytes, 700 * kMiB);
}

TEST_F(BurnWindow, AListLargerThanTheDiscShowsPastTheMarkAndBurnRefuses) {
    // A CD's 360,000 blocks: the mark at 78.1 on the CD scale.
    EXPECT_EQ(window->MediumRoom(), 360000u * 2048);
    EXPECT_TRUE(window->Gauge().ShowsCritical());
    EXPECT_NEAR(window->Gauge().Levels().criticalPercent, 78.125, 0.001);
    NBurn::AddFiles({folder.Sparse("too big.iso", 800 * kMiB)});
    EXPECT_TRUE(window->Gauge().AtOrAboveCritical());
    EXPECT_EQ(window->Burn(), NBurn::EBurnStart::kTooLarge);
    EXPECT_TRUE(window->LastMessage().contains(QStringLiteral("more than"))) << window->LastMessage().toStdString();
    // BurnWith() goes past the setup sheet, so it has to refuse by itself, and before it creates
    // the image file.
    EXPECT_EQ(window->BurnWith({}, folder.Path("never.iso")), NBurn::EBurnStart::kTooLarge);
    EXPECT_FALSE(fs::exists(folder.Std("never.iso")));
    Shoot(*window, "burn-window-too-large.png");
    // A larger disc takes it.
    window->ChooseImageSize(1);
    EXPECT_FALSE(window->Gauge().AtOrAboveCritical());
}

TEST_F(BurnWindow, RowsSortByNameAsReadAndBySizeByNumber) {
    // The sizes are 10, 1 and 200 bytes, so the order of adding, the order by name and the order
    // by size all differ, and no check can pass on an order left over from before.
    window->ItemHasBeenAdded({folder.Write("zeta.txt", std::string(10, 'z')), folder.Write("Beta.txt", "b"),
                              folder.Write("alpha.txt", std::string(200, 'a'))});
    auto names = [this] {
        QStringList shown;
        for (int i = 0; i < window->List().topLevelItemCount(); ++i) shown << window->List().topLevelItem(i)->text(0);
        return shown;
    };
    // By character codes "Beta.txt" would come first, as capitals precede small letters; here case
    // does not count.
    EXPECT_EQ(names(), QStringList({"alpha.txt", "Beta.txt", "zeta.txt"}));
    window->List().sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(names(), QStringList({"Beta.txt", "zeta.txt", "alpha.txt"}));
    // Get Info shows the selected row's item.
    window->List().setCurrentItem(window->List().topLevelItem(0));
    NGetInfo* panel = window->GetInfo();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    panel->close();
}

TEST_F(BurnWindow, AnEmptyListBurnsNothing) {
    EXPECT_EQ(window->Burn(), NBurn::EBurnStart::kEmpty);
    // The refusal comes before the setup sheet is made, so there is none to find.
    EXPECT_EQ(window->findChild<QDialog*>(QStringLiteral("burnSetup")), nullptr);
}

TEST_F(BurnWindow, ABurnIntoAnImageFileHoldsTheListAndTheEraseSheetBlanksIt) {
    folder.Write("src/Notes/today.txt", "today\n");
    folder.Write("src/Notes/Old/yesterday.txt", "yesterday\n");
    folder.Write("src/photo.jpg", std::string(100000, 'p'));
    // What the disc should hold: the dropped items stand at its top, without the "src" folder they
    // came from. The extracted image is compared with this tree.
    folder.Write("expected/Notes/today.txt", "today\n");
    folder.Write("expected/Notes/Old/yesterday.txt", "yesterday\n");
    folder.Write("expected/photo.jpg", std::string(100000, 'p'));
    // Dropped on the list, as from a file manager.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.Path("src/Notes")), QUrl::fromLocalFile(folder.Path("src/photo.jpg"))});
    QWidget* viewport = window->List().viewport();
    // Drag events of a scrolling view arrive at its viewport, so they are sent there and not to
    // the list. They only point to data, which must outlive them both.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(window->List().topLevelItemCount(), 2);
    ASSERT_TRUE(Counted());

    // The toolbar's Burn asks first; its OK burns.
    ASSERT_EQ(window->Burn(), NBurn::EBurnStart::kStarted);
    auto* setup = window->findChild<QDialog*>(QStringLiteral("burnSetup"));
    ASSERT_NE(setup, nullptr);
    Shoot(*setup, "burn-setup-sheet.png");
    // Turned down, the sheet burns nothing. The burn below goes through BurnWith(), which is given
    // the image's path directly.
    setup->reject();
    // The disc's name from its sheet; Joliet left out.
    QDialog* info = window->DiscInfo();
    ASSERT_NE(info, nullptr);
    info->findChild<QLineEdit*>(QStringLiteral("burnDiscName"))->setText(QStringLiteral("Holiday"));
    for (QCheckBox* box : info->findChildren<QCheckBox*>())
        if (box->text() == QLatin1String("Joliet")) box->setChecked(false);
    Shoot(*info, "burn-disc-sheet.png");
    info->accept();
    EXPECT_EQ(window->VolumeName(), QStringLiteral("Holiday"));
    EXPECT_EQ(window->FileSystems(), discarguments::kAllFileSystems & ~discarguments::kFileSystemJoliet);
    const QString image = folder.Path("disc.iso");
    // Set up before the burn starts, so that even an early end is recorded.
    QSignalSpy ended(window, &NBurn::burnEnded);
    ASSERT_EQ(window->BurnWith({}, image), NBurn::EBurnStart::kStarted);
    // wait() is true only for a signal that arrives while it waits; the count covers one that came
    // before.
    ASSERT_TRUE(ended.wait(kEventLimitMillis) || ended.count() == 1);
    EXPECT_EQ(window->LastMessage(), QStringLiteral("The disc was burnt."));
    ASSERT_NE(window->ProgressSheet(), nullptr);
    EXPECT_TRUE(window->ProgressSheet()->Finished());
    Shoot(*window->ProgressSheet(), "burn-progress-done.png");
    // xorriso copies files out to the disk only with osirrox turned on. Extracting "/" puts the
    // disc's whole top level into the folder.
    ASSERT_TRUE(RunProgram({"xorriso", "-no_rc", "-osirrox", "on", "-indev", discarguments::ImageDrive(folder.Std("disc.iso")),
                     "-extract", "/", folder.Std("extracted")}));
    // diff prints nothing and exits with 0 when the trees are alike. Any difference makes its exit
    // code nonzero and RunProgram() return none, which the "?" turns into a mismatch.
    EXPECT_EQ(RunProgram({"diff", "-r", folder.Std("expected"), folder.Std("extracted")}).value_or("?"), "");
    const auto pvd = RunProgram({"xorriso", "-no_rc", "-indev", discarguments::ImageDrive(folder.Std("disc.iso")),
                                 "-pvd_info"});
    ASSERT_TRUE(pvd);
    EXPECT_NE(pvd->find("Volume Id    : Holiday"), std::string::npos) << *pvd;
    window->ProgressSheet()->accept();

    // The erase sheet on the window, with the image file as its target.
    DiscRecorder* eraser = DiscRecorder::Erase(window);
    ASSERT_NE(eraser->SetupSheet(), nullptr);
    auto* eraseTargets = eraser->SetupSheet()->findChild<QComboBox*>(QStringLiteral("eraseTargets"));
    ASSERT_NE(eraseTargets, nullptr);
    Shoot(*eraser->SetupSheet(), "erase-sheet.png");
    QSignalSpy erased(eraser, &DiscRecorder::eraseEnded);
    // A missing file is refused without using up the sheet: the next call starts the erase on the
    // same recorder object.
    EXPECT_FALSE(eraser->EraseTarget(eraseTargets->count() - 1, folder.Path("missing.iso")));
    ASSERT_TRUE(eraser->EraseTarget(eraseTargets->count() - 1, image));
    ASSERT_TRUE(erased.wait(kEventLimitMillis) || erased.count() == 1);
    EXPECT_EQ(eraser->LastMessage(), QStringLiteral("The disc was erased."));
    // The image file still exists after the erase, so its state is read from xorriso, which opens
    // it as the output drive and is given nothing to write.
    const auto toc = RunProgram({"xorriso", "-no_rc", "-outdev", discarguments::ImageDrive(folder.Std("disc.iso")), "-toc"});
    ASSERT_TRUE(toc);
    EXPECT_NE(toc->find("is blank"), std::string::npos) << *toc;
}

TEST_F(BurnWindow, ABurnStoppedHalfWayLeavesAClearMessage) {
    // 64 MiB is far more than a pipe holds, so the burn cannot finish unless the test goes on
    // reading.
    NBurn::AddFiles({folder.Sparse("long.bin", 64 * kMiB)});
    // The image file is a pipe the test reads: the burn goes no further than the test lets it.
    const std::string fifo = folder.Std("drive");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the burn that brings one starts
    // only afterwards.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    QSignalSpy ended(window, &NBurn::burnEnded);
    ASSERT_EQ(window->BurnWith({}, QString::fromStdString(fifo)), NBurn::EBurnStart::kStarted);
    EXPECT_TRUE(window->Burning());
    std::size_t got = 0;
    char buffer[65536];
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // With no writer yet read() gives 0, and with an empty pipe -1; only real bytes count.
            // qWaitFor() keeps the window's events running between the tries.
            const ssize_t n = read(reader, buffer, sizeof buffer);
            if (n > 0) got += std::size_t(n);
            // 256 KiB show that the burn is under way. A burn that ends early also stops the wait,
            // so the check below fails at once with its message, not after the time limit.
            return got >= 256 * 1024 || ended.count() > 0;
        },
        kEventLimitMillis));
    ASSERT_EQ(ended.count(), 0) << window->LastMessage().toStdString();
    // The user's Stop on the progress sheet, then the medium goes away.
    ASSERT_NE(window->ProgressSheet(), nullptr);
    auto* stop = window->ProgressSheet()->findChild<QPushButton*>(QStringLiteral("discProgressButton"));
    ASSERT_NE(stop, nullptr);
    stop->click();
    // With the last reader gone, writing to the pipe fails, so a program held up by the full pipe
    // comes free and can end.
    close(reader);
    // The count is looked at first: if the end was already signalled, wait() would sit out the
    // whole limit for another.
    ASSERT_TRUE(ended.count() == 1 || ended.wait(kEventLimitMillis));
    // Only the start is compared, as more text may follow it.
    EXPECT_TRUE(window->LastMessage().startsWith(QStringLiteral("The burn was stopped before it ended.")))
        << window->LastMessage().toStdString();
    EXPECT_EQ(window->ProgressSheet()->Message(), window->LastMessage());
    EXPECT_FALSE(window->Burning());
    Shoot(*window->ProgressSheet(), "burn-progress-stopped.png");
    window->ProgressSheet()->accept();
}

TEST_F(BurnWindow, ClosingAndOpeningAgainStartsEmpty) {
    NBurn::AddFiles({folder.Write("a.txt", "abc")});
    EXPECT_EQ(window->Totals().files, 1);
    window->close();
    // close() only schedules the deletion; Current() is null once the event has been handled.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(NBurn::Current(), nullptr);
    NBurn* again = NBurn::Display();
    EXPECT_EQ(again->Totals().files, 0);
    EXPECT_EQ(again->SizeText(), QStringLiteral("0 B"));
    // Without a window, adding does nothing.
    again->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // AddFiles() is called without a window object and must not open a window for the file.
    // TearDown() then finds nothing to close.
    NBurn::AddFiles({folder.Path("a.txt")});
    EXPECT_EQ(NBurn::Current(), nullptr);
}

}  // namespace
