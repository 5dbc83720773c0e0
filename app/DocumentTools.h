// The file tools a document window opens on its current pane: Get Info
// (Ctrl+I) on the pane's selection, Find (Ctrl+F) below the pane's folder on
// the disk or on the server, and the raw command console
// (Ctrl+Shift+R), a drawer that talks to the current pane's server. Kept
// apart from the window's own menus so that each tool's wiring stays in one
// place.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tools/ui/NFindFile.h"

class DocumentPanes;
class FileInfoClass;
class NGetInfo;
class NRawTextView;
class QDockWidget;
class QMainWindow;
class QMenu;
class QMimeData;
namespace browser {
class NFileBrowser;
struct SBrowserPrefs;
}
namespace seams {
class Scheduler;
class SettingsStore;
class Strings;
}

class DocumentTools final : public QObject {
    Q_OBJECT
public:
    // `transferType`: the window's transfer type, for a download from the Find window.
    DocumentTools(QMainWindow& window, DocumentPanes& panes, seams::Scheduler& scheduler,
                  seams::SettingsStore& settings, const seams::Strings& strings, std::function<int()> transferType);

    // The tools' items, added to the window's File menu.
    void AddItems(QMenu& file);
    // Opens Get Info on the current pane's selection; false when nothing is selected.
    bool GetInfo();
    // Opens the window's Find window on the current pane (one of the other
    // kind is closed first; one of the right kind only comes forward).
    NFindFile* FindFile();
    // Asks the remote pane (the current one, else the other) for its upload
    // umask and then shows the permissions sheet; false when no pane can.
    bool SetDefUploadPerm();
    // The console drawer and its text view.
    QDockWidget* ConsoleDrawer() const { return fConsoleDrawer; }
    NRawTextView* Console() const { return fConsole; }
    // A new tab's pane writes its raw output to the console while the console shows it.
    void FollowRawOutput(browser::NFileBrowser& pane);
    // The panes' preferences changed: the Find window's results follow them.
    void ApplyPreferences(const browser::SBrowserPrefs& prefs);
    ~DocumentTools() override;
    // What opens a fetched copy of a server's Find hit with its application (tests watch it).
    void SetOpener(std::function<bool(const QString& path)> opener) { fOpener = std::move(opener); }

    // A local item (a Find hit, a queue row's file, the previewed item) shows selected in its
    // folder in the window's first local pane; false when the window has no local pane.
    bool RevealLocal(const std::string& path);
private:
    // A Get Info panel changed local items: the local panes showing `folder` list it again.
    void WatchLocalChanges(NGetInfo& panel);
    // Where a new Get Info panel opens.
    void Place(NGetInfo& panel);
    void MakeConsole();
    void ShowUploadPermissions(browser::NFileBrowser* pane, const QString& reply);
    // A remote hit of the Find window downloads into the window's local pane (command 10 on its pane).
    // Into `into` (else the local pane's folder); a `copy` (for a look or
    // another program) keeps the server's bytes, else the window's transfer type applies.
    bool DownloadHit(browser::NFileBrowser& pane, const FileInfoClass& hit, const QString& shown,
                     const QString& into = QString(), bool copy = false);
    // A server's hit dragged out to another program, fetched when it asks.
    std::unique_ptr<QMimeData> DragHitOut(browser::NFileBrowser& pane, const FileInfoClass& hit, const QString& shown);
    // A server's hit for View (fetched into a temporary copy, then previewed), Edit or Open
    // (fetched into a temporary copy, then opened with its application).
    bool FetchHit(browser::NFileBrowser& pane, const FileInfoClass& hit, const QString& shown, NFindFile::EHitUse use);
    // A fetched copy of a hit arrived (or did not): shown, opened or removed.
    void HitFetched(browser::NFileBrowser* pane, int command, int error);
    browser::NFileBrowser* LocalPane() const;
    // The console talks to this pane from now on.
    void AttachConsole(browser::NFileBrowser* pane);
    // A pane went with its tab: nothing here keeps it.
    void PaneGone(const browser::NFileBrowser* pane);

    QMainWindow& fWindow;
    DocumentPanes& fPanes;
    seams::Scheduler& fScheduler;
    seams::SettingsStore& fSettings;
    const seams::Strings& fStrings;
    std::function<int()> fTransferType;
    QDockWidget* fConsoleDrawer = nullptr;
    NRawTextView* fConsole = nullptr;
    browser::NFileBrowser* fConsolePane = nullptr;
    QPointer<NFindFile> fFind;
    // The copy each pane fetches for a look at a Find hit, and whether it is opened instead.
    struct SHitFetch {
        QString copy;
        bool open = false;
    };
    std::map<const browser::NFileBrowser*, SHitFetch> fHitViews;
    // The folders of copies opened with their applications; they go with the window.
    QStringList fOpenedCopies;
    std::function<bool(const QString& path)> fOpener;
};
