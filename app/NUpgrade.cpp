/*
 * Runs an update check as a chain of steps in one object that deletes itself: version file, news,
 * details window, archive, installation. StartDownload fetches on a detached thread and posts the
 * end back to the main thread, where DownloadEnded chooses what follows from the step number. The
 * gUpgrade pointer keeps a second check from starting, and fStop, shared with the threads, asks a
 * running fetch to give up. A check finishes through End, which closes the windows, emits finished
 * and schedules the deletion. Worker callbacks can arrive later than that, so they hold a QPointer
 * and test it first.
 */
#include "app/NUpgrade.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/UserDefaults.h"
#include "seams/Strings.h"
#include "tools/ToolEnvironment.h"

namespace {

constexpr int kStepVersion = 1;
constexpr int kStepNews = 2;
constexpr int kStepArchive = 3;
constexpr int kPercent = 100;
constexpr int kDetailsWidth = 520;
constexpr int kDetailsHeight = 420;
constexpr int kSmallWindowWidth = 380;
constexpr const char* kAppName = "Ostrel";

// Set by the constructor and cleared by the destructor. It does not own the object, which End
// schedules for deletion.
NUpgradeDownloader* gUpgrade = nullptr;

QString Text(const char* key) { return seams::DefaultStrings().Localized(key); }

// A fresh temporary file's path (the file made empty, 0600); empty when none can be had.
std::string TemporaryPath() {
    std::string pattern = TemporaryFolder() + "/ostrel-update.XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy of
    // the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return std::string();
    ::close(fd);
    // Only the name is kept. The empty file holds the path until a fetch fills it, and the
    // destructor removes it.
    return name.data();
}

// An empty path means that no temporary file was made. A failing unlink is ignored, as nothing
// depends on it.
void RemoveIfThere(const std::string& path) {
    if (!path.empty()) (void)::unlink(path.c_str());
}

QDialog* MakeWindow(QWidget* parent, const char* name, const QString& title) {
    auto* window = new QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint);
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(title);
    // The window deletes itself when closed, which is why the class keeps its windows in QPointer
    // members that then turn null.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

// The versions as the details window shows them: "2.1.5 (21504)".
QString VersionLine(const std::string& version) {
    // Both parts are escaped because the new version comes from a fetched file and a label reads
    // this string as rich text. The two-argument form of arg fills both places in one pass, so a
    // "%2" inside the first value is left alone.
    return QStringLiteral("<span style=\"font-size:14pt\">%1</span> <span style=\"font-size:12pt\">(%2)</span>")
        .arg(QString::fromStdString(upgrade::ShownVersion(version)).toHtmlEscaped(),
             QString::fromStdString(version).toHtmlEscaped());
}

}  // namespace

NUpgradeDownloader* NUpgradeDownloader::Current() { return gUpgrade; }

// The caller must not delete the returned object. When Start finds no location or temporary file,
// End has already run by the time this returns.
NUpgradeDownloader* NUpgradeDownloader::Check(SSetup setup, QWidget* parent) {
    if (gUpgrade) {
        // The furthest step comes first and the loop stops at the first open window. An automatic
        // check that is still fetching has none, so nothing comes forward.
        for (QDialog* window : {gUpgrade->fDownWindow.data(), gUpgrade->fWindow.data(), gUpgrade->fCheckWindow.data()})
            if (window) {
                window->show();
                window->raise();
                window->activateWindow();
                break;
            }
        return gUpgrade;
    }
    auto* check = new NUpgradeDownloader(std::move(setup), parent);
    check->Start();
    return check;
}

// The parent serves only as parent for the windows and is not made this object's QObject parent,
// so closing it does not delete a running check.
NUpgradeDownloader::NUpgradeDownloader(SSetup setup, QWidget* parent) : fSetup(std::move(setup)), fParent(parent) {
    gUpgrade = this;
}

NUpgradeDownloader::~NUpgradeDownloader() {
    // The threads share ownership of the flag, so a fetch still running can read it after this
    // object is gone.
    fStop->store(true);
    RemoveIfThere(fInfoPath);
    RemoveIfThere(fNewsPath);
    for (QDialog* window : {fCheckWindow.data(), fWindow.data(), fDownWindow.data()})
        if (window) window->deleteLater();
    if (gUpgrade == this) gUpgrade = nullptr;
}

// Puts the program's name in place of every "%@". A text that needs a second value there must be
// filled by hand, as ArchiveEnded does.
QString NUpgradeDownloader::Fill(const char* key) const {
    return Text(key).replace(QStringLiteral("%@"), QString::fromLatin1(kAppName));
}

void NUpgradeDownloader::Start() {
    fInfoPath = TemporaryPath();
    fNewsPath = TemporaryPath();
    if (fInfoPath.empty() || fNewsPath.empty() || fSetup.location.empty()) {
        End();
        return;
    }
    if (fSetup.manual) {
        fCheckWindow = MakeWindow(fParent, "iCheckWindow", Fill("UpgCheckTitle"));
        auto* layout = new QVBoxLayout(fCheckWindow);
        auto* label = new QLabel(Fill("UpgChecking"), fCheckWindow);
        layout->addWidget(label);
        auto* busy = new QProgressBar(fCheckWindow);
        busy->setObjectName(QStringLiteral("iCheckProgress"));
        busy->setRange(0, 0);
        layout->addWidget(busy);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(Text("BtnCancel"), fCheckWindow);
        cancel->setObjectName(QStringLiteral("BtnCancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        fCheckWindow->setMinimumWidth(kSmallWindowWidth);
        fCheckWindow->show();
    }
    StartDownload(kStepVersion, upgrade::VersionFileURL(fSetup.location), fInfoPath);
}

void NUpgradeDownloader::StartDownload(int step, const std::string& url, const std::string& target) {
    // The thread works on copies and its own share of fStop, and never touches the object itself.
    // Its callbacks are posted to qApp, so they run on the main thread, where the object is also
    // deleted; a self that tests non-null there cannot vanish halfway through the test.
    QPointer<NUpgradeDownloader> self(this);
    std::thread([self, step, url, target, stop = fStop] {
        upgrade::FetchProgress progress;
        // Only the archive step has a bar to feed; the other steps pass an empty function.
        if (step == kStepArchive)
            progress = [self](double received, double total) {
                QMetaObject::invokeMethod(qApp, [self, received, total] {
                    if (!self || !self->fProgress) return;
                    // Without a known total there is no percentage, so the bar only shows that
                    // work goes on.
                    if (total <= 0) {
                        self->fProgress->setRange(0, 0);
                        return;
                    }
                    self->fProgress->setRange(0, kPercent);
                    // The cast drops the fraction: 30 of 120 bytes gives 25, and 119.5 of 120
                    // gives 99, so 100 appears only when everything has been received.
                    self->fProgress->setValue(static_cast<int>(received / total * kPercent));
                });
            };
        upgrade::SFetchResult result = upgrade::Fetch(url, target, progress, stop.get());
        QMetaObject::invokeMethod(qApp, [self, step, result = std::move(result)] {
            if (self) self->DownloadEnded(step, result);
        });
    }).detach();
}

void NUpgradeDownloader::DownloadEnded(int step, upgrade::SFetchResult result) {
    // An end that was already queued can arrive after End, while the object waits for its
    // deletion. Without this test a cancelled check would go on to its next step.
    if (fEnded) return;
    // A stopped fetch was asked to stop, so it is not logged as a failure.
    if (result.outcome != upgrade::EFetch::kDone && result.outcome != upgrade::EFetch::kStopped)
        std::fprintf(stderr, "Ostrel: update check: %s\n", result.message.c_str());
    if (step == kStepVersion) {
        // A failed version file ends the check without a word.
        if (result.outcome != upgrade::EFetch::kDone) {
            End();
            return;
        }
        // Noted before the file is read, so a version file that yields nothing counts as a check
        // too.
        upgrade::NoteChecked(fSetup.defaults, static_cast<double>(std::time(nullptr)));
        const auto version = upgrade::ReadVersionFile(fInfoPath);
        // A file that yields no version and a version that is not newer end alike: a manual check
        // says that there is nothing new, an automatic one stays silent.
        if (version && upgrade::IsNewer(*version, fSetup.runningLevel)) {
            fVersion = *version;
            StartDownload(kStepNews,
                          upgrade::NewsFileURL(fSetup.location, Text("Language").toStdString()), fNewsPath);
            return;
        }
        if (fSetup.manual) {
            // The user may have closed this window while the fetch went on, which leaves the
            // pointer null.
            if (fCheckWindow) fCheckWindow->close();
            QMessageBox box(QMessageBox::Information, Fill("UpgCheckTitle"), Fill("NoNewVersion"), QMessageBox::Ok,
                            fParent);
            box.setObjectName(QStringLiteral("noNewVersion"));
            box.exec();
        }
        End();
        return;
    }
    if (step == kStepNews) {
        // Without news the details window still shows.
        ShowDetails(result.outcome == upgrade::EFetch::kDone);
        return;
    }
    ArchiveEnded(result);
}

void NUpgradeDownloader::ShowDetails(bool withNews) {
    if (fCheckWindow) fCheckWindow->close();
    fWindow = MakeWindow(fParent, "iWindow", Fill("UpgTitle"));
    auto* layout = new QVBoxLayout(fWindow);
    auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(Fill("UpgTitle").toHtmlEscaped()), fWindow);
    layout->addWidget(heading);
    auto* versions = new QHBoxLayout;
    auto* mine = new QLabel(Text("UpgYourVersion") + QLatin1Char(' ') + VersionLine(fSetup.runningLevel), fWindow);
    mine->setObjectName(QStringLiteral("iMyVer"));
    auto* theirs = new QLabel(Text("UpgNewVersion") + QLatin1Char(' ') + VersionLine(fVersion.version), fWindow);
    theirs->setObjectName(QStringLiteral("iNewVer"));
    versions->addWidget(mine);
    versions->addStretch(1);
    versions->addWidget(theirs);
    layout->addLayout(versions);
    layout->addWidget(new QLabel(Text("UpgWhatIsNew"), fWindow));
    fNew = new QTextBrowser(fWindow);
    fNew->setObjectName(QStringLiteral("iNew"));
    // The news is shown, never followed: no link opens and nothing is loaded from elsewhere.
    fNew->setOpenLinks(false);
    fNew->setOpenExternalLinks(false);
    if (withNews) {
        QFile news(QString::fromStdString(fNewsPath));
        // If the file cannot be opened, the browser stays empty and the window still offers the
        // download.
        if (news.open(QIODevice::ReadOnly)) fNew->setHtml(QString::fromUtf8(news.readAll()));
    }
    layout->addWidget(fNew, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(Text("BtnCancel"), fWindow);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* download = new QPushButton(Text("BtnDown"), fWindow);
    download->setObjectName(QStringLiteral("BtnDown"));
    download->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(download);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(download, &QPushButton::clicked, this, [this] { Download(); });
    // Closing the window by its title bar ends the check as Cancel does.
    connect(fWindow, &QDialog::rejected, this, [this] {
        // Once the download window exists, closing this one is part of moving on and must not end
        // the check.
        if (!fDownWindow) Cancel();
    });
    fWindow->resize(kDetailsWidth, kDetailsHeight);
    fWindow->show();
    fWindow->raise();
}

// The folder is the one given to SetDownloadFolder, else the downloads folder if it can take a
// file, else one the user picks. Dismissing the dialog returns with the details window still open,
// so the user can try again.
void NUpgradeDownloader::Download() {
    std::string folder = fChosenFolder;
    if (folder.empty()) {
        const std::string downloads = upgrade::DownloadsFolder();
        if (upgrade::CanTakeFile(downloads)) {
            folder = downloads;
        } else {
            const QString chosen = QFileDialog::getSaveFileName(
                fWindow, Text("BtnDown"), QString::fromStdString(fVersion.fileName), QString(), nullptr,
                QFileDialog::DontConfirmOverwrite);
            if (chosen.isEmpty()) return;
            // Only the folder of the picked path is used; DownloadArchiveAt adds the archive's own
            // name.
            folder = QFileInfo(chosen).absolutePath().toStdString();
        }
    }
    DownloadArchiveAt(folder);
}

void NUpgradeDownloader::Cancel() {
    if (fEnded) return;
    End();
}

void NUpgradeDownloader::Abort() {
    if (fEnded) return;
    fStop->store(true);
    End();
}

void NUpgradeDownloader::ShowDownloadWindow() {
    // Set before the details window closes, because that window's rejected handler looks at this
    // pointer.
    fDownWindow = MakeWindow(fParent, "iDownWindow", Fill("UpgDownloadTitle"));
    auto* layout = new QVBoxLayout(fDownWindow);
    layout->addWidget(new QLabel(Fill("UpgDownloading"), fDownWindow));
    fProgress = new QProgressBar(fDownWindow);
    fProgress->setObjectName(QStringLiteral("iProgress"));
    // The bar runs without a figure until the first report with a known total.
    fProgress->setRange(0, 0);
    layout->addWidget(fProgress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* abort = new QPushButton(Text("UpgAbort"), fDownWindow);
    abort->setObjectName(QStringLiteral("BtnAbort"));
    connect(abort, &QPushButton::clicked, this, [this] { Abort(); });
    buttons->addWidget(abort);
    layout->addLayout(buttons);
    fDownWindow->setMinimumWidth(kSmallWindowWidth);
    fDownWindow->show();
    // The details window has done its part.
    if (fWindow) {
        // Closing a visible dialog emits rejected, so the connection is cut first.
        fWindow->disconnect(this);
        fWindow->close();
    }
}

void NUpgradeDownloader::DownloadArchiveAt(const std::string& folder) {
    fDownloadDest = folder + "/" + fVersion.fileName;
    ShowDownloadWindow();
    StartDownload(kStepArchive, upgrade::ArchiveURL(fSetup.location, fVersion.fileName), fDownloadDest);
}

void NUpgradeDownloader::ArchiveEnded(const upgrade::SFetchResult& result) {
    if (result.outcome == upgrade::EFetch::kStopped) {
        End();
        return;
    }
    if (result.outcome != upgrade::EFetch::kDone) {
        // The partial archive is gone already; the user learns why nothing came.
        const QString host = QUrl(QString::fromStdString(fSetup.location)).host();
        // Fill would put the program's name in every "%@". Here the first one gets the name,
        // replaced by position and its length of 2, and what remains gets the host.
        QString message = Text("MsgFileCreErr1");
        message = message.replace(message.indexOf(QStringLiteral("%@")), 2, QString::fromLatin1(kAppName));
        message.replace(QStringLiteral("%@"), host);
        auto* box = new QMessageBox(QMessageBox::Warning, Fill("UpgDownloadTitle"), message, QMessageBox::Ok,
                                    fDownWindow ? static_cast<QWidget*>(fDownWindow) : fParent.data());
        box->setObjectName(QStringLiteral("downloadError"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so End has to wait for the answer. Called directly, it would
        // close the download window, and the message box, as its child, would go with it.
        connect(box, &QMessageBox::finished, this, [this] { End(); });
        box->open();
        return;
    }
    if (fDownWindow) fDownWindow->close();
    Install();
}

// If the program cannot be installed in place, or the user declines, the archive is handed to
// reveal and the check ends. Otherwise a worker unpacks it, and the check ends in the callback
// posted from there.
void NUpgradeDownloader::Install() {
    const upgrade::SInstallPlace place = upgrade::InstallPlaceOf(fSetup.executable);
    const QString archive = QString::fromStdString(fDownloadDest);
    if (!place.canInstall) {
        // A system package or a build tree is the user's to update: the archive is shown.
        QMessageBox box(QMessageBox::Information, Fill("UpgInstallTitle"),
                        Fill("UpgInstallManually").replace(QStringLiteral("%1"), archive), QMessageBox::Ok, fParent);
        box.setObjectName(QStringLiteral("installManually"));
        box.exec();
        if (fSetup.reveal) fSetup.reveal(archive);
        End();
        return;
    }
    QMessageBox question(QMessageBox::Question, Fill("UpgInstallTitle"), Fill("UpgInstallQuestion"),
                         QMessageBox::NoButton, fParent);
    question.setObjectName(QStringLiteral("iInstallWindow"));
    QPushButton* install = question.addButton(Text("UpgInstall"), QMessageBox::AcceptRole);
    question.addButton(Text("BtnCancel"), QMessageBox::RejectRole);
    question.setDefaultButton(install);
    question.exec();
    // Escape or closing the box also counts as a refusal, since only a click on the install button
    // matches.
    if (question.clickedButton() != install) {
        if (fSetup.reveal) fSetup.reveal(archive);
        End();
        return;
    }
    // The unpacking runs on a worker while the installing panel spins.
    QDialog* panel = MakeWindow(fParent, "iFinalWindow", Fill("UpgInstallTitle"));
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(Fill("UpgInstalling"), panel));
    auto* spinning = new QProgressBar(panel);
    spinning->setObjectName(QStringLiteral("iFinalProgress"));
    spinning->setRange(0, 0);
    layout->addWidget(spinning);
    panel->setMinimumWidth(kSmallWindowWidth);
    panel->show();
    QPointer<NUpgradeDownloader> self(this);
    // The panel is no member, so End does not close it. The callback does so through this pointer,
    // before it tests self, and the panel therefore goes even if the check object is gone.
    QPointer<QDialog> shown(panel);
    // The path and the level are copied, as the object may be deleted while the worker is still
    // unpacking.
    std::thread([self, shown, place, dest = fDownloadDest, level = fSetup.runningLevel] {
        std::string relaunch;
        std::string why;
        const bool installed = upgrade::AutoInstall(dest, place, level, &relaunch, &why);
        QMetaObject::invokeMethod(qApp, [self, shown, installed, relaunch, why] {
            if (shown) shown->close();
            if (!self) return;
            if (installed) {
                // Copied out first, so that the restart does not depend on the object that End has
                // just scheduled for deletion.
                const auto restart = self->fSetup.relaunch;
                self->End();
                if (restart) restart(relaunch);
                return;
            }
            std::fprintf(stderr, "Ostrel: the new version was not installed: %s\n", why.c_str());
            QMessageBox failed(QMessageBox::Warning, Text("UpgInstallFailedTitle"), Text("UpgInstallFailedTitle"),
                               QMessageBox::Ok, self->fParent);
            failed.setObjectName(QStringLiteral("installFailed"));
            failed.setInformativeText(Text("UpgInstallFailed"));
            failed.exec();
            // exec runs an event loop of its own, in which the object may have been deleted, so
            // self is tested again before use.
            if (!self) return;
            if (self->fSetup.reveal) self->fSetup.reveal(QString::fromStdString(self->fDownloadDest));
            self->End();
        });
    }).detach();
}

// Ends the check once, whatever led here; later calls return at the guard. The flag is set before
// the windows close, so anything their closing sets off finds the check already ended.
void NUpgradeDownloader::End() {
    if (fEnded) return;
    fEnded = true;
    fStop->store(true);
    for (QDialog* window : {fCheckWindow.data(), fWindow.data(), fDownWindow.data()})
        if (window) {
            // Without this, closing the details window would emit rejected and call Cancel from
            // inside End.
            window->disconnect(this);
            window->close();
        }
    emit finished();
    // Deletion waits for the event loop, so the methods that called End can still return through a
    // living object.
    deleteLater();
}
