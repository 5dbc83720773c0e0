// The update check's windows against the tests' HTTPS server, offscreen: a
// manual check that finds nothing says so; one that finds a new version shows
// both versions and the news, downloads the archive with its progress bar
// and, from a build tree, only reveals it; a failed download says so and
// leaves no file; from a scratch installation folder the install question
// installs and asks for the restart.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "UpdateServer.h"
#include "app/NUpgrade.h"
#include "platform/UserDefaults.h"
#include "support/WaitFor.h"

namespace {

using namespace updatetest;

// A bound for events that come at once; it never paces the test.
constexpr double kEventSeconds = 20.0;

// Runs the event loop by hand until done() holds or the bound is reached, and returns whether it
// held. Everything these windows do, timers, network answers and deletions, happens inside this
// loop, so a test must wait through it and not sleep.
bool Until(const std::function<bool()>& done) {
    return testsupport::WaitFor(
        [&] {
            QApplication::processEvents();
            // A check ends by deleteLater, which a bare processEvents leaves waiting.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        },
        kEventSeconds);
}

// Presses the button of the message box named `name` once it shows (also when it runs modally).
void AnswerWhenShown(const QString& name, const QString& button, QString* text, int* presses) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || box->objectName() != name || !box->isVisible()) continue;
            // The text is copied before the click, since the box may be gone after it.
            if (text) *text = box->text();
            for (QAbstractButton* b : box->buttons())
                if (button.isEmpty() || b->text() == button) {
                    ++*presses;
                    // The timer stops before the click: the click can run more events, and another
                    // tick would then press a second time. The count in presses would show that.
                    timer->stop();
                    timer->deleteLater();
                    b->click();
                    // Leaves both loops at once, because the click may have changed the list of
                    // windows and deleted the box.
                    return;
                }
        }
    });
    timer->start(10);
}

// The application and the server are shared by the suite; the scratch folder, the settings and the
// two recorded hook results belong to one test. The hooks only write down what they were asked, so
// no file manager opens and no program is started.
class UpgradeWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt reads the platform when the application is made, so this has to come first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so they
        // are static and not locals of this function.
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        app_ = new QApplication(argc, argv);
        server_ = new HttpsServer;
        if (!server_->Start()) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "the HTTPS server of the tests did not start (python3, openssl)";
        scratch_ = MakeScratch("window");
        ASSERT_FALSE(scratch_.empty());
        // The news page of the details window. It is put for each test because a check that finds
        // a new version loads it.
        ASSERT_TRUE(server_->Put("download/ostrel/English.html",
                                 "<h3>What is new</h3><ul><li>Faster listings on big folders.</li>"
                                 "<li>The queue keeps its order after a restart.</li></ul>"));
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // manual tells a check the user asked for from an automatic one. The caller may still set
    // executable, which decides between installing and only revealing.
    NUpgradeDownloader::SSetup Setup(bool manual) {
        NUpgradeDownloader::SSetup setup{defaults_, server_->Location(), manual, {}, {}};
        // A fixed running level keeps the tests free of the program's real version: 21503 on the
        // server is no news, 21504 is.
        setup.runningLevel = "21503";
        setup.reveal = [this](const QString& path) { revealed_ = path; };
        setup.relaunch = [this](const std::string& program) { relaunched_ = program; };
        return setup;
    }
    // Runs a check to its end.
    bool Ended(NUpgradeDownloader* check) {
        QPointer<NUpgradeDownloader> watched(check);
        return Until([&] { return watched.isNull(); });
    }
    static QString Shots() {
        const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        return folder;
    }

    static QApplication* app_;
    static HttpsServer* server_;
    plat::UserDefaults defaults_{std::string()};
    std::string scratch_;
    QString revealed_;
    std::string relaunched_;
};
QApplication* UpgradeWindow::app_ = nullptr;
HttpsServer* UpgradeWindow::server_ = nullptr;

// The server offers the very level that runs, 21503, so nothing is newer.
TEST_F(UpgradeWindow, AManualCheckWithoutANewVersionSaysSoAndNotesTheTime) {
    ASSERT_TRUE(server_->Put("download/ostrel/update.ver", "21503:ostrel-2.1.5.tar.gz"));
    QString said;
    int presses = 0;
    // Armed before the check starts, so the box is answered whenever it comes up; without an
    // answer the check would not end.
    AnswerWhenShown(QStringLiteral("noNewVersion"), QString(), &said, &presses);
    NUpgradeDownloader* check = NUpgradeDownloader::Check(Setup(true));
    ASSERT_NE(check->CheckWindow(), nullptr) << "a manual check shows its checking window";
    // Grabbed before any events are run, while the check cannot have moved on yet.
    EXPECT_TRUE(check->CheckWindow()->grab().save(Shots() + QStringLiteral("/upgrade-checking.png")));
    ASSERT_TRUE(Ended(check));
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(said.contains(QStringLiteral("newest version of Ostrel"))) << said.toStdString();
    // The date is stored even though nothing new was found; CheckDue counts the next six days from
    // it.
    EXPECT_TRUE(defaults_.GetDate(upgrade::kCheckDateKey).has_value());
    EXPECT_EQ(NUpgradeDownloader::Current(), nullptr);
}

// The same answer from the server as in the manual case; only the manual flag differs, and with it
// both the checking window and the final box must be missing.
TEST_F(UpgradeWindow, AnAutomaticCheckWithoutANewVersionSaysNothing) {
    ASSERT_TRUE(server_->Put("download/ostrel/update.ver", "21503:ostrel-2.1.5.tar.gz"));
    NUpgradeDownloader* check = NUpgradeDownloader::Check(Setup(false));
    EXPECT_EQ(check->CheckWindow(), nullptr);
    ASSERT_TRUE(Ended(check));
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible()) << "no word at all";
}

TEST_F(UpgradeWindow, ANewVersionIsShownDownloadedAndFromABuildTreeOnlyRevealed) {
    ASSERT_TRUE(server_->Put("download/ostrel/update.ver", "21504:ostrel-2.1.5.tar.gz"));
    const std::string archive(2'000'000, 'a');
    ASSERT_TRUE(server_->Put("download/ostrel-2.1.5.tar.gz", archive));
    NUpgradeDownloader::SSetup setup = Setup(true);
    // The test program itself lies in a build tree, which InstallPlaceOf refuses, so the check
    // must take the path that only reveals the archive.
    setup.executable = upgrade::RunningExecutable();  // a build tree
    NUpgradeDownloader* check = NUpgradeDownloader::Check(std::move(setup));
    QPointer<NUpgradeDownloader> watched(check);
    // watched is tested first each time: a check that ends early deletes itself, and the wait then
    // runs out instead of reading a dead object.
    ASSERT_TRUE(Until([&] { return watched && watched->DetailsWindow() && watched->DetailsWindow()->isVisible(); }));
    QDialog* details = check->DetailsWindow();
    auto* mine = details->findChild<QLabel*>(QStringLiteral("iMyVer"));
    auto* theirs = details->findChild<QLabel*>(QStringLiteral("iNewVer"));
    ASSERT_TRUE(mine && theirs);
    EXPECT_TRUE(mine->text().contains(QStringLiteral("2.1.5"))) << mine->text().toStdString();
    EXPECT_TRUE(theirs->text().contains(QStringLiteral("2.1.5"))) << theirs->text().toStdString();
    // Levels 21503 and 21504 both show as 2.1.5, so only the level in the text tells the new
    // version from the running one.
    EXPECT_TRUE(theirs->text().contains(QStringLiteral("21504")));
    auto* news = details->findChild<QTextBrowser*>(QStringLiteral("iNew"));
    ASSERT_NE(news, nullptr);
    EXPECT_TRUE(news->toPlainText().contains(QStringLiteral("Faster listings")));
    // The window may be deleted or only hidden by now; both count as closed.
    EXPECT_TRUE(!check->CheckWindow() || !check->CheckWindow()->isVisible()) << "the checking window closed";
    EXPECT_TRUE(details->grab().save(Shots() + QStringLiteral("/upgrade-details.png")));

    QString said;
    int presses = 0;
    AnswerWhenShown(QStringLiteral("installManually"), QString(), &said, &presses);
    // The folder has to be set before Download, or the archive would not go to the scratch folder.
    check->SetDownloadFolder(scratch_);
    check->Download();
    ASSERT_NE(check->DownloadWindow(), nullptr);
    EXPECT_TRUE(check->DownloadWindow()->grab().save(Shots() + QStringLiteral("/upgrade-download.png")));
    int highest = 0;
    // Connected before Ended runs the events that move the bar. The highest value is kept because
    // the bar is gone once the check has ended.
    QObject::connect(check->Progress(), &QProgressBar::valueChanged, [&](int value) { highest = std::max(highest, value); });
    ASSERT_TRUE(Ended(check));
    EXPECT_EQ(highest, 100) << "the bar is determinate once the length is known";
    EXPECT_EQ(presses, 1);
    const QString path = QString::fromStdString(scratch_ + "/ostrel-2.1.5.tar.gz");
    EXPECT_TRUE(said.contains(path)) << said.toStdString();
    EXPECT_EQ(revealed_, path);
    EXPECT_EQ(ReadAll(path.toStdString()), archive);
    // From a build tree the relaunch hook must not be called, and the file on disk stays the bytes
    // that were served.
    EXPECT_TRUE(relaunched_.empty());
}

// The version file names an archive that no test puts on the server, so the check finds a new
// version and the download then gets a 404. An automatic check is used: the details window and the
// error must show there too.
TEST_F(UpgradeWindow, AFailedDownloadSaysSoAndLeavesNoFile) {
    ASSERT_TRUE(server_->Put("download/ostrel/update.ver", "21504:ostrel-missing.tar.gz"));
    NUpgradeDownloader* check = NUpgradeDownloader::Check(Setup(false));
    QPointer<NUpgradeDownloader> watched(check);
    ASSERT_TRUE(Until([&] { return watched && watched->DetailsWindow() && watched->DetailsWindow()->isVisible(); }));
    check->SetDownloadFolder(scratch_);
    check->Download();
    QMessageBox* error = nullptr;
    // All widgets are searched, not only the top-level ones, so the box is also found as a child
    // of another window. It is answered by hand here because its text and picture are needed while
    // it is still open.
    ASSERT_TRUE(Until([&] {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == QLatin1String("downloadError") && widget->isVisible())
                error = qobject_cast<QMessageBox*>(widget);
        return error != nullptr;
    }));
    EXPECT_TRUE(error->text().contains(QStringLiteral("127.0.0.1"))) << error->text().toStdString();
    EXPECT_TRUE(error->window()->grab().save(Shots() + QStringLiteral("/upgrade-download-error.png")));
    // The check waits for this answer; error must not be used after it.
    error->buttons().front()->click();
    ASSERT_TRUE(Ended(check));
    EXPECT_FALSE(fs::exists(scratch_ + "/ostrel-missing.tar.gz"));
    EXPECT_TRUE(revealed_.isEmpty());
}

// The whole path at once: check, download, question, install and restart. The downloads get a
// folder of their own, apart from the installation and the build.
TEST_F(UpgradeWindow, TheInstallQuestionReplacesAScratchInstallationAndRestarts) {
    const std::string prefix = scratch_ + "/ostrel";
    fs::create_directories(prefix + "/bin");
    ASSERT_TRUE(WriteFile(prefix + "/bin/ostrel", "#!/bin/sh\necho old\n", 0755));
    const std::string build = scratch_ + "/build";
    fs::create_directories(build + "/ostrel-2.1.5/bin");
    ASSERT_TRUE(WriteFile(build + "/ostrel-2.1.5/bin/ostrel", "#!/bin/sh\necho new\n", 0755));
    const std::string packed = scratch_ + "/packed.tar.gz";
    ASSERT_EQ(RunTool({"tar", "-c", "-z", "-f", packed, "ostrel-2.1.5"}, build), 0);
    ASSERT_TRUE(server_->Put("download/ostrel/update.ver", "21504:ostrel-2.1.5.tar.gz"));
    ASSERT_TRUE(server_->Put("download/ostrel-2.1.5.tar.gz", ReadAll(packed)));
    const std::string downloads = scratch_ + "/downloads";
    fs::create_directories(downloads);

    NUpgradeDownloader::SSetup setup = Setup(false);
    // This path in the scratch folder replaces the test program as the running executable, so
    // InstallPlaceOf finds a folder that may be replaced.
    setup.executable = prefix + "/bin/ostrel";
    NUpgradeDownloader* check = NUpgradeDownloader::Check(std::move(setup));
    QPointer<NUpgradeDownloader> watched(check);
    ASSERT_TRUE(Until([&] { return watched && watched->DetailsWindow() && watched->DetailsWindow()->isVisible(); }));
    int presses = 0;
    // The button is named here and not left to the first one found, so the answer does not depend
    // on the order of the buttons.
    AnswerWhenShown(QStringLiteral("iInstallWindow"), QStringLiteral("Install"), nullptr, &presses);
    check->SetDownloadFolder(downloads);
    check->Download();
    // Waits for the restart request and not for the end of the check, since the request comes
    // after the install and is what the next lines rely on.
    ASSERT_TRUE(Until([&] { return !relaunched_.empty(); }));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(relaunched_, prefix + "/bin/ostrel");
    EXPECT_EQ(ReadAll(prefix + "/bin/ostrel"), "#!/bin/sh\necho new\n");
    // The old version is kept under the running level from Setup, ostrel.21503.
    EXPECT_EQ(ReadAll(prefix + ".21503/bin/ostrel"), "#!/bin/sh\necho old\n");
    // The check may already have deleted itself during the wait above. If not, it still has to end
    // before the fixture that its hooks point to goes away.
    EXPECT_TRUE(watched.isNull() || Ended(watched));
}

}  // namespace
