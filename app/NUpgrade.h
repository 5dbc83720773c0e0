// One update check with its windows: the checking window of a manual check,
// the details window (both versions and what is new), the download window
// with its progress bar and the installing step. The fetches run on a
// worker; their progress and ends come back to this object on the main
// thread. One check at a time: Current() is the running one.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/UpdateCheck.h"

class QLabel;
class QProgressBar;
class QTextBrowser;
class QWidget;

namespace plat {
class UserDefaults;
}

class NUpgradeDownloader final : public QObject {
    Q_OBJECT
public:
    struct SSetup {
        plat::UserDefaults& defaults;
        std::string location;  // the download location, ending in "/"
        bool manual = false;   // from the menu: the checking window shows and "no new version" is said
        // Shows a downloaded file that the program does not install itself.
        std::function<void(const QString& path)> reveal;
        // Ends the program and starts it again from the given path.
        std::function<void(const std::string& program)> relaunch;
        std::string runningLevel = upgrade::LevelVersion();
        std::string executable = upgrade::RunningExecutable();
    };
    // The running check, if any.
    static NUpgradeDownloader* Current();
    // Starts a check (the running one comes forward instead).
    static NUpgradeDownloader* Check(SSetup setup, QWidget* parent = nullptr);

    ~NUpgradeDownloader() override;

    // The windows, for tests; null while not shown.
    QDialog* CheckWindow() const { return fCheckWindow; }
    QDialog* DetailsWindow() const { return fWindow; }
    QDialog* DownloadWindow() const { return fDownWindow; }
    QProgressBar* Progress() const { return fProgress; }
    const upgrade::SVersionFile& Version() const { return fVersion; }
    const std::string& DownloadDest() const { return fDownloadDest; }

    // The details window's buttons.
    void Download();
    void Cancel();
    // The download window's Abort.
    void Abort();
    // Where the archive goes, when not to the downloads folder (tests; the save panel otherwise).
    void SetDownloadFolder(std::string folder) { fChosenFolder = std::move(folder); }

signals:
    // The check ended (the object goes right after).
    void finished();

private:
    NUpgradeDownloader(SSetup setup, QWidget* parent);
    void Start();
    void StartDownload(int step, const std::string& url, const std::string& target);
    void DownloadEnded(int step, upgrade::SFetchResult result);
    void ShowDetails(bool withNews);
    void ShowDownloadWindow();
    void DownloadArchiveAt(const std::string& folder);
    void ArchiveEnded(const upgrade::SFetchResult& result);
    void Install();
    void End();
    QString Fill(const char* key) const;

    SSetup fSetup;
    QPointer<QWidget> fParent;
    upgrade::SVersionFile fVersion;
    std::string fInfoPath, fNewsPath, fDownloadDest, fChosenFolder;
    std::shared_ptr<std::atomic<bool>> fStop = std::make_shared<std::atomic<bool>>(false);
    bool fEnded = false;
    QPointer<QDialog> fCheckWindow;
    QPointer<QDialog> fWindow;
    QPointer<QDialog> fDownWindow;
    QProgressBar* fProgress = nullptr;
    QTextBrowser* fNew = nullptr;
};
