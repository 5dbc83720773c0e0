#include "app/DocumentTools.h"

#include <QApplication>

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDesktopServices>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "app/DocumentPanes.h"
#include "app/PaneCommands.h"
#include "browser/BrowserPrefs.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/ServerInfo.h"
#include "engine/Commands.h"
#include "engine/FtpClient.h"
#include "seams/Strings.h"
#include "services/NAppHelp.h"
#include "tools/PermBits.h"
#include "tools/ui/NFindFile.h"
#include "tools/ui/NPermissions.h"
#include "tools/ui/NQLPreview.h"
#include "window/DragOutCopies.h"
#include "window/PaneEditing.h"
#include "engine/FtpErrors.h"
#include "tools/ui/NGetInfo.h"
#include "tools/ui/NRawTextView.h"
#include "window/MainWndFtp.h"
#include "window/TransferList.h"
#include "window/PaneLocation.h"

namespace {

// Each further panel of one Get Info lands this far to the right of the last.
constexpr int kPanelStep = 40;

}  // namespace

DocumentTools::DocumentTools(QMainWindow& window, DocumentPanes& panes, seams::Scheduler& scheduler,
                             seams::SettingsStore& settings, const seams::Strings& strings,
                             std::function<int()> transferType)
    : QObject(&window),
      fWindow(window),
      fPanes(panes),
      fScheduler(scheduler),
      fSettings(settings),
      fStrings(strings),
      fTransferType(std::move(transferType)),
      fOpener([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }) {
    MakeConsole();
    // A server's Find hit fetched for a look shows once its pane's command ends.
    connect(&fPanes.Layer(), &window::MainWndFtp::commandFinished, this, &DocumentTools::HitFetched);
}

DocumentTools::~DocumentTools() {
    for (const QString& folder : fOpenedCopies) QDir(folder).removeRecursively();
}

void DocumentTools::HitFetched(browser::NFileBrowser* pane, int command, int error) {
    const auto fetch = fHitViews.find(pane);
    if (fetch == fHitViews.end() || command != cmdGetFiles) return;
    const SHitFetch hit = fetch->second;
    fHitViews.erase(fetch);
    const QString folder = QFileInfo(hit.copy).path();
    if (error != FtpNoErr || !QFileInfo(hit.copy).isFile()) {
        QDir(folder).removeRecursively();
        return;
    }
    if (!hit.open) {
        NQLPreview::Shared()->OpenPreviewForPaths({hit.copy}, {folder});
        return;
    }
    // The application reads the copy when it likes: it stays until the window goes.
    fOpenedCopies << folder;
    if (!fOpener(hit.copy)) QApplication::beep();
}

void DocumentTools::MakeConsole() {
    const std::string work = NAppHelp::GetKWELWorkFolder();
    fConsole = new NRawTextView(work.empty() ? std::string() : work + "/RAWCMDS", &fWindow);
    fConsoleDrawer = new QDockWidget(fStrings.Localized("DrawerRaw"), &fWindow);
    fConsoleDrawer->setObjectName(QStringLiteral("rawConsoleDrawer"));
    fConsoleDrawer->setWidget(fConsole);
    fWindow.addDockWidget(Qt::BottomDockWidgetArea, fConsoleDrawer);
    fConsoleDrawer->hide();
    // The raw output of each pane's engine (a typed LIST's listing) goes to the console.
    for (browser::NFileBrowser* pane : fPanes.Layer().Panes()) FollowRawOutput(*pane);
    connect(&fPanes.Layer(), &window::MainWndFtp::rawCommandEnded, this,
            [this](browser::NFileBrowser* pane, int code, const QString& reply) {
                if (pane == fConsolePane) fConsole->AppendString(reply, code);
            });
    connect(&fPanes.Commands(), &PaneCommands::currentPaneChanged, this, [this](browser::NFileBrowser* pane) {
        if (fConsoleDrawer->isVisible()) AttachConsole(pane);
    });
    connect(fConsoleDrawer, &QDockWidget::visibilityChanged, this, [this](bool shown) {
        if (shown) {
            AttachConsole(&fPanes.Commands().Current());
            fConsole->setFocus();
        } else {
            // The text is saved, and the console shows nothing until it opens again.
            fConsolePane = nullptr;
            fConsole->SetBrowser(std::nullopt, true, {});
        }
    });
}

void DocumentTools::FollowRawOutput(browser::NFileBrowser& pane) {
    pane.Trace().SetRawCmdField([this, followed = &pane](const QByteArray& text) {
        if (followed == fConsolePane) fConsole->AppendString(QString::fromUtf8(text), -1);
    });
    // A closed tab's pane: the console and a look at a Find hit let go of it.
    connect(&pane, &QObject::destroyed, this, [this, gone = &pane] { PaneGone(gone); });
}

void DocumentTools::PaneGone(const browser::NFileBrowser* pane) {
    if (pane == fConsolePane) {
        fConsolePane = nullptr;
        fConsole->SetBrowser(std::nullopt, true, {});
    }
    const auto fetch = fHitViews.find(pane);
    if (fetch == fHitViews.end()) return;
    QDir(QFileInfo(fetch->second.copy).path()).removeRecursively();
    fHitViews.erase(fetch);
}

void DocumentTools::AttachConsole(browser::NFileBrowser* pane) {
    if (!pane) return;
    fConsolePane = pane;
    // An SFTP session has no command line of its own to type into.
    const bool readOnly = window::LocationOf(*pane).consoleOnly;
    window::MainWndFtp& layer = fPanes.Layer();
    const seams::Strings& strings = fStrings;
    fConsole->SetBrowser(pane->BrowserId(), readOnly,
                         [&layer, &strings, target = QPointer(pane)](const std::string& command) -> QString {
        // Only a server takes commands; a local pane's console says so.
        if (!target || !window::LocationOf(*target).onServer) return strings.Localized("RawNotServer");
        if (!layer.BeginAsyncCommand(cmdRawCommand2, browser::SCommandParam::Texts({command}), target))
            return strings.Localized("RawNotSent");
        return {};
    });
}

void DocumentTools::AddItems(QMenu& file) {
    QAction* info = file.addAction(fStrings.Localized("MenuGetInfo"), this, [this] {
        if (!GetInfo()) QApplication::beep();
    });
    // Ctrl+I and Ctrl+F are the toolbar items', which reach the tools through the
    // window's tool actions; the menu only shows them.
    info->setObjectName(QStringLiteral("getInfoAction"));
    info->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    info->setShortcutContext(Qt::WidgetShortcut);
    QAction* find = file.addAction(fStrings.Localized("MenuFind"), this, [this] { FindFile(); });
    find->setObjectName(QStringLiteral("findAction"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WidgetShortcut);
    QAction* raw = fConsoleDrawer->toggleViewAction();
    raw->setText(fStrings.Localized("MenuRawCommand"));
    raw->setObjectName(QStringLiteral("rawCommandAction"));
    raw->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    file.addAction(raw);
    QAction* upload = file.addAction(fStrings.Localized("MenuDefPerm"), this, [this] {
        if (!SetDefUploadPerm()) QApplication::beep();
    });
    upload->setObjectName(QStringLiteral("setDefUploadPermAction"));
    upload->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    connect(&fPanes.Layer(), &window::MainWndFtp::defaultPermissionsRead, this,
            &DocumentTools::ShowUploadPermissions);
}

bool DocumentTools::GetInfo() {
    browser::NFileBrowser& pane = fPanes.Commands().Current();
    std::vector<browser::NFileBrowserRow*> rows;
    for (browser::NFileBrowserRow* row : pane.SelectedRows())
        if (row && !row->IsUpRow() && row->ItemID()) rows.push_back(row);
    if (rows.empty()) return false;
    const NGetInfo::Services services{fScheduler, fStrings};
    NGetInfo* panel = nullptr;
    browser::NFileBrowserRow* row = rows.front();
    // Several items: one panel for all of them.
    if (rows.size() > 1) {
        panel = NGetInfo::ForSelection(pane, fPanes.Layer().Tools(), services, &fWindow);
    } else if (window::LocationOf(pane).onServer) {
        panel = NGetInfo::ForRemote(*row->ItemID(), row->RelativePath(), pane, fPanes.Layer().Tools(), services, &fWindow);
    } else if (row->ItemID()->spec) {
        panel = NGetInfo::ForLocal(row->ItemID()->spec->path, services, &fWindow);
    }
    if (!panel) return false;
    WatchLocalChanges(*panel);
    Place(*panel);
    panel->show();
    panel->raise();
    panel->activateWindow();
    return true;
}

void DocumentTools::Place(NGetInfo& panel) {
    // Beside the window's right edge; each further open panel 40 points down and to the
    // right of the one before, so none hides another.
    int open = 0;
    for (const NGetInfo* other : fWindow.findChildren<NGetInfo*>())
        if (other != &panel && other->isVisible()) ++open;
    QPoint at = fWindow.geometry().topRight() + QPoint(-panel.width() - kPanelStep, kPanelStep) +
                QPoint(kPanelStep, kPanelStep) * open;
    if (const QScreen* screen = fWindow.screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - panel.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - panel.height())));
    }
    panel.move(at);
}

void DocumentTools::WatchLocalChanges(NGetInfo& panel) {
    connect(&panel, &NGetInfo::localItemsChanged, this, [this](const QString& folder) {
        for (browser::NFileBrowser* pane : {&fPanes.Left(), &fPanes.Right()})
            if (!window::LocationOf(*pane).onServer && QString::fromStdString(pane->CurrentLocalFolder()) == folder)
                fPanes.Layer().RefreshBrowser(pane, true);
    });
}

NFindFile* DocumentTools::FindFile() {
    browser::NFileBrowser& pane = fPanes.Commands().Current();
    const bool local = !window::LocationOf(pane).onServer;
    if (fFind && fFind->IsLocalFinder() != local) {
        // It goes on the next turn of the event loop; a new one takes its place now.
        fFind->close();
        fFind = nullptr;
    }
    if (!fFind) {
        // The pane may close before the window does: each use asks whether it is still there.
        const QPointer<browser::NFileBrowser> from(&pane);
        NFindFile::Services services{
            fSettings, fStrings, [this](const std::string& path) { RevealLocal(path); },
            [this, from](const FileInfoClass& hit, const QString& shown, bool remote) {
                const NGetInfo::Services info{fScheduler, fStrings};
                NGetInfo* panel = nullptr;
                if (!remote && hit.spec) panel = NGetInfo::ForLocal(hit.spec->path, info, &fWindow);
                // A remote hit is named by its full path on the server.
                if (remote && from)
                    panel = NGetInfo::ForRemote(hit, QString::fromStdString(hit.name.str()) + QLatin1Char('/') +
                                                         shown.section(QLatin1Char('/'), -1),
                                                *from, fPanes.Layer().Tools(), info, &fWindow);
                if (!panel) return;
                WatchLocalChanges(*panel);
                Place(*panel);
                panel->show();
            },
            [this, from](const FileInfoClass& hit, const QString& shown) {
                return from && DownloadHit(*from, hit, shown);
            },
            [](const QStringList& paths) { NQLPreview::Shared()->OpenPreviewForPaths(paths); },
            [this](const QString& path) { return fPanes.Commands().Editing().EditLocalFile(path); },
            [this, from](const FileInfoClass& hit, const QString& shown, NFindFile::EHitUse use) {
                return from && FetchHit(*from, hit, shown, use);
            },
            [this, from](const FileInfoClass& hit, const QString& shown) {
                return from ? DragHitOut(*from, hit, shown) : nullptr;
            },
            &fScheduler};
        fFind = local ? NFindFile::ForLocal(pane.CurrentLocalFolder(), std::move(services), &fWindow)
                      : NFindFile::ForRemote(pane.RemotePath(), pane, fPanes.Layer().Tools(), std::move(services), &fWindow);
    }
    if (!fFind->isVisible()) fFind->move(fWindow.geometry().topLeft() + QPoint(kPanelStep, kPanelStep));
    fFind->show();
    fFind->raise();
    fFind->activateWindow();
    return fFind;
}

void DocumentTools::ApplyPreferences(const browser::SBrowserPrefs& prefs) {
    if (fFind) fFind->Results().ApplyPreferences(prefs);
}

browser::NFileBrowser* DocumentTools::LocalPane() const {
    for (browser::NFileBrowser* candidate : {&fPanes.Left(), &fPanes.Right()}) {
        const window::PaneLocation place = window::LocationOf(*candidate);
        if (place.showsLocalFolders && place.kind != window::ELocationKind::kVolumes) return candidate;
    }
    return nullptr;
}

bool DocumentTools::FetchHit(browser::NFileBrowser& pane, const FileInfoClass& hit, const QString& shown,
                             NFindFile::EHitUse use) {
    if (!window::LocationOf(pane).onServer || pane.AsyncCommand() != 0) return false;
    // The hit's name is the folder it was found in on the server.
    const QString name = shown.section(QLatin1Char('/'), -1);
    QString folder = QString::fromStdString(hit.name.str());
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    if (use == NFindFile::EHitUse::kEdit) return fPanes.Commands().Editing().EditRemoteItems(pane, {{&hit, folder + name}});
    QByteArray made = QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("ostrel-view-XXXXXX")));
    if (!::mkdtemp(made.data())) return false;
    const QString destination = QFile::decodeName(made);
    if (!DownloadHit(pane, hit, shown, destination, true)) {
        QDir(destination).removeRecursively();
        return false;
    }
    fHitViews[&pane] = {QDir(destination).filePath(name), use == NFindFile::EHitUse::kOpen};
    return true;
}

std::unique_ptr<QMimeData> DocumentTools::DragHitOut(browser::NFileBrowser& pane, const FileInfoClass& hit,
                                                     const QString& shown) {
    // The hit stays in the Find window's list while the drag lasts; its copy is taken now.
    const QPointer<browser::NFileBrowser> from(&pane);
    auto start = [this, from, hit = FileInfoClass(hit), shown](const QString& folder) {
        return from && DownloadHit(*from, hit, shown, folder, true);
    };
    // Dropped onto a local pane, it is downloaded into that folder like Download does.
    auto into = [this, from, hit = FileInfoClass(hit), shown](const QString& folder) {
        return from && DownloadHit(*from, hit, shown, folder, false);
    };
    return fPanes.Commands().DragOut().Offer(std::make_unique<QMimeData>(), pane, std::move(start),
                                             {shown.section(QLatin1Char('/'), -1)}, std::move(into));
}

bool DocumentTools::DownloadHit(browser::NFileBrowser& pane, const FileInfoClass& hit, const QString& shown,
                                const QString& into, bool copy) {
    const browser::NFileBrowser* local = LocalPane();
    if ((!local && into.isEmpty()) || pane.AsyncCommand() != 0) return false;
    transferlist::SDownload request;
    // The hit's name is the folder it was found in on the server.
    request.items = {{&hit, shown.section(QLatin1Char('/'), -1)}};
    request.localFolder = into.isEmpty() ? QString::fromStdString(local->CurrentLocalFolder()) : into;
    // Not looked at here (it may lie on a mount that hangs): the engine's thread writes into
    // it, and a folder gone fails the command.
    request.folderLookedAt = true;
    request.srcDir = QString::fromStdString(hit.name.str());
    // A copy for a look keeps the server's bytes.
    request.transferType = copy ? int(transferlist::download::kModeBinary) : fTransferType();
    request.remotePath = pane.RemotePath();
    request.toServer = [&pane](const QString& text) { return pane.RealFileName(text); };
    std::optional<transferlist::SList> list = transferlist::MakeDownloadList(request);
    if (!list) return false;
    browser::SCommandParam param;
    param.list = std::shared_ptr<const CFileInfoList>(list->list.release());
    pane.SetRelistMark(list->needRefresh);
    return fPanes.Layer().BeginAsyncCommand(cmdGetFiles, param, &pane);
}

bool DocumentTools::RevealLocal(const std::string& path) {
    // A local pane the user sees, one listing a folder before one listing the
    // volumes; else any local pane, even one the address book covers.
    browser::NFileBrowser* pane = nullptr;
    for (const bool volumes : {false, true})
        for (browser::NFileBrowser* candidate : {&fPanes.Left(), &fPanes.Right()})
            if (!pane && window::LocationOf(*candidate).showsLocalFolders &&
                (window::LocationOf(*candidate).kind == window::ELocationKind::kVolumes) == volumes &&
                !candidate->LocalCopyInProgress() && fPanes.ViewOf(*candidate) &&
                fPanes.ViewOf(*candidate)->isVisible())
                pane = candidate;
    if (!pane) pane = LocalPane();
    if (!pane && window::LocationOf(fPanes.Left()).showsLocalFolders) pane = &fPanes.Left();
    if (!pane) return false;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    pane->OpenLocalFolder(folder, path.substr(slash + 1));
    return true;
}

bool DocumentTools::SetDefUploadPerm() {
    browser::NFileBrowser* pane = &fPanes.Commands().Current();
    if (!window::LocationOf(*pane).onServer) pane = pane == &fPanes.Left() ? &fPanes.Right() : &fPanes.Left();
    // Only FTP servers have an umask to ask for.
    if (!window::LocationOf(*pane).rawCommands ||
        !pane->ClientConnected() || !pane->Ftp() || pane->AsyncCommand() != 0)
        return false;
    return fPanes.Layer().BeginAsyncCommand(cmdDefPerm2, browser::SCommandParam::Texts({std::string()}), pane);
}

void DocumentTools::ShowUploadPermissions(browser::NFileBrowser* pane, const QString& reply) {
    // The server's umask; a reply without one falls back on what the client last
    // stored for this server, else 133 (uploads at 644).
    const int stored = pane && pane->Ftp() ? pane->Ftp()->Umask() : -1;
    const std::uint32_t umask = permbits::UmaskFromReply(reply.toStdString(), stored);
    auto* sheet = new NPermissions(fStrings, &fWindow);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->SetPermissions(permbits::PermissionsOfUmask(umask));
    QPointer<browser::NFileBrowser> target = pane;
    connect(sheet, &QDialog::finished, this, [this, sheet, target](int result) {
        if (result != QDialog::Accepted || !target) return;
        const std::string mask = permbits::UmaskText(permbits::ParseOctal(sheet->Permission()).value);
        fPanes.Layer().BeginAsyncCommand(cmdDefPerm, browser::SCommandParam::Texts({mask}), target);
    });
    sheet->open();
}
