/*
 * Wires one window's panes to the helper objects that carry out its commands, and routes each
 * command to the fitting helper. The constructor builds the helpers, lends some of them to one
 * another as plain pointers and then attaches the first two panes; tabs come and go through
 * AttachPane and DetachPane. fAttached keeps a record per attached pane, fLeft and fRight name the
 * front pane of each side, and fCurrent is the pane last focused or made current. Many commands
 * first ask LocationOf what a pane shows and choose their route from that. Fetches, extractions
 * and listings finish later, in callbacks set up here.
 */
#include "app/PaneCommands.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QTimer>

#include <algorithm>

#include "seams/Required.h"
#include "seams/Strings.h"
#include "seams/TransferQueue.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/ui/BackFwdButtons.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/ColumnMenu.h"
#include "browser/ui/ITPathbar.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/PaneGestures.h"
#include "engine/FtpClient.h"
#include "queue/ui/NTextViewer.h"
#include "seams/Workspace.h"
#include "tools/ui/NBurn.h"
#include "tools/ui/NDiff.h"
#include "tools/ui/NQLPreview.h"
#include "window/CompareChoice.h"
#include "window/DosDriveCommand.h"
#include "window/DragOutCopies.h"
#include "window/GoToFolderCommand.h"
#include "window/MainWndFtp.h"
#include "window/NExtEditor.h"
#include "window/PaneEditing.h"
#include "window/PaneLocation.h"
#include "window/ArchiveCommands.h"
#include "window/PaneArchives.h"
#include "window/PaneDrops.h"
#include "window/PaneFileActions.h"
#include "window/PaneNavigation.h"
#include "window/PaneTransfers.h"
#include "window/RenameCommands.h"

// The queued notice writes the pane's own status line.
class PaneCommands::StatusLine final : public PaneStatusLine {
public:
    explicit StatusLine(browser::NFileBrowser& pane) : fPane(pane) {}
    void setStatusText(const QString& text) override { fPane.SetStatusText(text); }
    // Yellow is the one colour that highlights the status; setting any other takes the highlight
    // away.
    void setStatusColour(Colour colour) override { fPane.SetStatusHighlighted(colour == kYellow); }

private:
    // The pane has to outlive this object, which DetachPane destroys together with the pane's
    // record.
    browser::NFileBrowser& fPane;
};

// What the window attached to one pane; it goes with the pane's tab.
struct PaneCommands::SAttached {
    browser::NFileBrowser* pane = nullptr;
    browser::BrowserPaneView* view = nullptr;
    // The side the pane belongs to; DetachPane uses it to choose the pane that becomes current
    // next.
    bool left = false;
    // Owned here, while StatusOf hands out the bare pointer. The notice must therefore forget it
    // before the record goes.
    std::unique_ptr<StatusLine> status;
    // These three are plain pointers that the record's own destruction does not delete; DetachPane
    // deletes them by name.
    browser::BackFwdButtons* buttons = nullptr;
    browser::PaneGestures* gestures = nullptr;
    browser::ColumnMenu* columns = nullptr;
};

// The order of the steps matters: a helper that takes another by reference or pointer comes after
// it, and the panes are attached last because AttachPane already uses fNavigation and fDrops.
PaneCommands::PaneCommands(Services services, window::MainWndFtp& layer, browser::NFileBrowser& left,
                           browser::NFileBrowser& right, browser::BrowserPaneView& leftView,
                           browser::BrowserPaneView& rightView, QObject* parent)
    : QObject(parent),
      fLayer(layer),
      fStrings(services.strings),
      fWorkspace(services.workspace),
      fNotice({services.scheduler, services.settings, services.strings, services.sound,
               (seams::Require(services.showQueue, "the panes' commands", "the queue window"), services.showQueue)}),
      fLeft(&left),
      fRight(&right),
      fDisks(services.strings.Localized("MsgDisksView")) {
    seams::Require(services.transferType, "the panes' commands", "the window's transfer type");
    // The status line is looked up by pane at the time of each call, so panes attached later are
    // found too, and a pane without a record gives null.
    fTransfers = std::make_unique<PaneTransfers>(PaneTransfers::Services{
        services.queue, fNotice, [this](browser::NFileBrowser& pane) { return StatusOf(pane); },
        services.transferType,
        [&layer](int command, const browser::SCommandParam& param, browser::NFileBrowser& pane) {
            return browser::WillRun(layer.Issue(command, param, &pane));
        }});
    fNavigation = std::make_unique<PaneNavigation>(layer, *fTransfers);
    fArchives = std::make_unique<PaneArchives>(layer, services.settings, fTransfers.get());
    // A borrowed pointer, like the others taken from fArchives and fEditing below; the destructor
    // sets it back to null before fArchives goes.
    fNavigation->SetPlaceLevels(fArchives.get());
    fArchiveSheets = std::make_unique<window::ArchiveCommands>(layer, *fArchives);
    fEditing = std::make_unique<window::PaneEditing>(window::PaneEditing::Services{
        [] { return window::NExtEditor::Application(); }, services.transferType,
        [&layer](int command, const browser::SCommandParam& param, browser::NFileBrowser& pane) {
            return browser::WillRun(layer.Issue(command, param, &pane));
        },
        [this](browser::NFileBrowser& pane, std::function<void(const QStringList&)> extracted) {
            return fArchives->ExtractForEdit(pane, std::move(extracted));
        }});
    layer.SetEditorDownloads(fEditing.get());
    fNavigation->SetWorkspace(&fWorkspace);
    // Both openers reach their helper through `this` when they are called, which is why they can
    // be set before fFiles exists. The first one starts the view and then reports whether a fetch
    // is under way for the pane.
    fNavigation->SetRemoteFileOpeners(PaneNavigation::SRemoteFileOpeners{
        [this](browser::NFileBrowser& pane) {
            fFiles->ViewFile(&pane, window::PaneFileActions::EViewUse::kOpen);
            return fFiles->FetchingForView(&pane);
        },
        [this](browser::NFileBrowser& pane) { return fEditing->EditSelection(pane); }});
    fFiles = std::make_unique<window::PaneFileActions>(layer, services.workspace);
    // Second half of viewing a server's file: ViewFile starts the fetch, and the end of the
    // layer's command brings the copy here. The use remembered with the fetch decides who gets it.
    connect(&layer, &window::MainWndFtp::commandFinished, this, [this](browser::NFileBrowser* pane, int command, int error) {
        const std::optional<window::PaneFileActions::SFetched> fetched = fFiles->FetchedForView(pane, command, error);
        // Commands that did not end a fetch for viewing give no value and are ignored.
        if (!fetched) return;
        if (fetched->use == window::PaneFileActions::EViewUse::kOpen) {
            // The copy stays on the disk, since the application opened here reads it in its own
            // time.
            fWorkspace.open(fetched->path);
            return;
        }
        if (fetched->use == window::PaneFileActions::EViewUse::kPreview) {
            // The panel removes the fetched copy's folder once it moves on.
            NQLPreview::Shared()->OpenPreviewForPaths({fetched->path}, {QFileInfo(fetched->path).path()});
            return;
        }
        // The viewer keeps the text: the fetched copy and its folder can go.
        if (ShowFile(fetched->path)) QFileInfo(fetched->path).dir().removeRecursively();
    });
    // The other end of UploadAfterLogIn: the paths kept while the pane was logging in go to the
    // transfers once the layer reports it ready.
    connect(&layer, &window::MainWndFtp::uploadsAfterLogInReady, this,
            [this](browser::NFileBrowser* pane, const QStringList& paths) {
                fTransfers->CopyLocalFilesToRemoteFromArray(paths, std::nullopt, *pane, false);
            });
    // A name typed in place renames the item, on the server or on the disk (FollowNewItems hands it over).
    fRename = std::make_unique<window::RenameCommands>(layer);
    // Rows dragged between the panes, and files dropped in from other programs.
    fDrops = std::make_unique<window::PaneDrops>(layer, *fTransfers);
    fDrops->SetPlaceItems(fArchives.get());
    // Remote rows dragged out to a file manager are downloaded into the folder they were dropped in.
    fDragOut = std::make_unique<window::DragOutCopies>(services.directSave);
    // Called once the drop's folder is known; the download runs through the same file actions as
    // the panes' other downloads.
    fDrops->SetDragOut(fDragOut.get(), [this](const QStringList& paths, const QString& folder, browser::NFileBrowser* pane) {
        return fFiles->DownloadFilesFromArray(paths, folder, pane);
    });
    fGoTo = std::make_unique<window::GoToFolderCommand>(
        layer, [this](browser::NFileBrowser& pane, const QString& folder) { return fNavigation->OpenFolder(&pane, folder); });
    fDosDrive = std::make_unique<window::DosDriveCommand>(layer);
    fLeftButtons = AttachPane(left, leftView, true);
    fLeftButtons->setObjectName(QStringLiteral("leftBackFwd"));
    fRightButtons = AttachPane(right, rightView, false);
    fRightButtons->setObjectName(QStringLiteral("rightBackFwd"));
    // fCurrent was still null during the two AttachPane calls, so both outlines were marked
    // inactive there.
    fCurrent = fLeft;
    // The pane the keys and menus act on shows it; the others look inactive.
    connect(this, &PaneCommands::currentPaneChanged, this, &PaneCommands::ShowCurrentMark);
    // Setting fCurrent above emitted no signal, so the first mark is drawn by a direct call.
    ShowCurrentMark();
    // `now` is null when no widget has the focus, and it may lie outside the panes, in a menu bar
    // or dialog. In both cases the current pane stays as it was, so a command still has its pane.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        browser::NFileBrowser* before = fCurrent;
        for (const auto& attached : fAttached)
            if (now && attached->view->isAncestorOf(now)) fCurrent = attached->pane;
        if (fCurrent != before) emit currentPaneChanged(fCurrent);
    });
}

// Panes are detached while all helpers still exist, because DetachPane calls fNotice and
// fArchives. Each pass removes the last record, so the loop ends. After that the borrowed pointers
// to fArchives are cleared, and fArchiveSheets, which was built on a reference to it, goes before
// it does.
PaneCommands::~PaneCommands() {
    // The views outlive this: what points at the histories and handlers goes first.
    while (!fAttached.empty()) DetachPane(*fAttached.back()->pane);
    fNavigation->SetPlaceLevels(nullptr);
    fNavigation->SetWorkspace(nullptr);
    fArchiveSheets.reset();
    fDrops->SetPlaceItems(nullptr);
    fArchives.reset();
    // The layer is only referenced here and lives on, so it must not keep a pointer to fEditing.
    fLayer.SetEditorDownloads(nullptr);
}

browser::BackFwdButtons* PaneCommands::AttachPane(browser::NFileBrowser& pane, browser::BrowserPaneView& view,
                                                  bool left) {
    // Attaching a pane a second time returns its existing buttons; going on would connect its
    // signals twice and make a second record.
    if (SAttached* known = AttachedOf(pane)) return known->buttons;
    auto attached = std::make_unique<SAttached>();
    attached->pane = &pane;
    attached->view = &view;
    attached->left = left;
    attached->status = std::make_unique<StatusLine>(pane);
    FollowNewItems(pane);
    fNavigation->Attach(pane);
    view.Outline()->SetDrops(fDrops.get());
    attached->gestures = Attach(view, pane);
    // The folder the local pane opened on is where its history starts.
    if (window::LocationOf(pane).diskFolder)
        pane.History().AddPath(QString::fromStdString(pane.CurrentDirSpec().path));
    attached->buttons = new browser::BackFwdButtons(pane.History(), left, fDisks, &view);
    attached->buttons->BindKeysTo(view);
    // The window's toolbar carries F6 for the whole window; the panes' own
    // copy items stay for menus without a key of their own, or it would be ambiguous.
    attached->gestures->CopyAction()->setShortcuts({});
    attached->columns = new browser::ColumnMenu(*view.Outline()->header(), fStrings, [this] { emit columnsChanged(); });
    // Tab in a pane: the window decides where the focus goes, its other side or the window beside it.
    connect(view.Outline(), &browser::NBrowserOutline::otherPaneRequested, this,
            [this, left](bool right) { emit paneSwitchRequested(left, right); });
    // Space in a pane previews its selection.
    connect(view.Outline(), &browser::NBrowserOutline::previewRequested, this, [this, &pane] { PreviewFromPane(pane); });
    connect(view.Outline(), &browser::NBrowserOutline::contextMenuAsked, this,
            [this, &pane](const QPoint& at, bool onRow) { emit contextMenuWanted(&pane, at, onRow); });
    FollowSelectionInPreview(pane);
    connect(&pane, &browser::NFileBrowser::previewInfoWanted, this, [this, &pane] { emit previewWanted(&pane); });
    // Taken out now because the move into fAttached leaves `attached` null.
    browser::BackFwdButtons* buttons = attached->buttons;
    // A pane of a new tab starts inactive unless it is already fCurrent; currentPaneChanged brings
    // the later changes.
    view.Outline()->SetActiveMark(&pane == fCurrent);
    fAttached.push_back(std::move(attached));
    return buttons;
}

// Does nothing when the side has no pane or its pane is not attached.
void PaneCommands::FocusSide(bool left) {
    browser::NFileBrowser* pane = left ? fLeft : fRight;
    if (SAttached* shown = pane ? AttachedOf(*pane) : nullptr) shown->view->Outline()->setFocus(Qt::TabFocusReason);
}

void PaneCommands::ShowCurrentMark() {
    for (const auto& attached : fAttached) attached->view->Outline()->SetActiveMark(attached->pane == fCurrent);
}

// Undoes AttachPane. In a window that lives on, give the side its next pane with SetFrontPane
// first: fLeft and fRight are not changed here. An unknown pane is ignored, so a second call for
// the same pane has no effect.
void PaneCommands::DetachPane(browser::NFileBrowser& pane) {
    const auto found = std::find_if(fAttached.begin(), fAttached.end(),
                                    [&pane](const auto& attached) { return attached->pane == &pane; });
    if (found == fAttached.end()) return;
    SAttached& attached = **found;
    attached.view->Outline()->SetDrops(nullptr);
    // Drops every connection from the outline to this object, the lambdas included, since those
    // have `this` as their context. They hold the pane by reference and must not run once it is
    // gone.
    disconnect(attached.view->Outline(), nullptr, this, nullptr);
    delete attached.buttons;
    delete attached.gestures;
    delete attached.columns;  // its switches call this
    // The notice may still hold this status line, which dies with the record at the erase below.
    fNotice.Forget(*attached.status);
    fArchives->ForgetPane(&pane);
    // LeftButtons and RightButtons then answer null instead of a deleted widget.
    if (fLeftButtons == attached.buttons) fLeftButtons = nullptr;
    if (fRightButtons == attached.buttons) fRightButtons = nullptr;
    // The side's front pane takes over. If that is the very pane being detached, the second test
    // leaves no current pane at all.
    if (fCurrent == &pane) fCurrent = attached.left ? fLeft : fRight;
    if (fCurrent == &pane) fCurrent = nullptr;
    // Frees the record, so `attached` and `found` must not be used after this line.
    fAttached.erase(found);
    // No currentPaneChanged is emitted on this path, so the marks are redrawn directly.
    ShowCurrentMark();
}

// Switching tabs moves the current pane only on the side that has it. With A in front on the left
// and current, bringing B forward makes B current and emits the signal; with the right pane
// current, only fLeft changes.
void PaneCommands::SetFrontPane(browser::NFileBrowser& pane, bool left) {
    if (!AttachedOf(pane)) return;
    browser::NFileBrowser*& front = left ? fLeft : fRight;
    // Must be read before `front` is overwritten, as `front` is a reference to fLeft or fRight
    // itself.
    const bool wasCurrent = fCurrent == front;
    front = &pane;
    if (wasCurrent && fCurrent != &pane) {
        fCurrent = &pane;
        emit currentPaneChanged(fCurrent);
    }
}

void PaneCommands::MakeCurrent(browser::NFileBrowser& pane) {
    // Repeating the current pane emits nothing, so receivers hear of real changes only.
    if (!AttachedOf(pane) || fCurrent == &pane) return;
    fCurrent = &pane;
    emit currentPaneChanged(fCurrent);
}

browser::BackFwdButtons* PaneCommands::ButtonsOf(const browser::NFileBrowser& pane) const {
    SAttached* attached = AttachedOf(pane);
    return attached ? attached->buttons : nullptr;
}

// Finds the record by the pane's address. The returned pointer stays good while other panes are
// added, because the vector holds pointers to the records, and it ends with DetachPane.
PaneCommands::SAttached* PaneCommands::AttachedOf(const browser::NFileBrowser& pane) const {
    for (const auto& attached : fAttached)
        if (attached->pane == &pane) return attached.get();
    return nullptr;
}

PaneStatusLine* PaneCommands::StatusOf(browser::NFileBrowser& pane) {
    SAttached* attached = AttachedOf(pane);
    return attached ? attached->status.get() : nullptr;
}

bool PaneCommands::CopyFromCurrentPane(bool move) {
    // Without an opposite pane there is nowhere to copy to, and the result is false.
    browser::NFileBrowser* other = fLayer.Opposite(fCurrent);
    return other && CopyToOther(*fCurrent, *other, move);
}

// CopyRouteFor picks the route from what the two panes show. `move` reaches only the local copier
// and the transfers; copies out of or into a place such as an archive, and uploads that wait for a
// log-in, take no notice of it.
bool PaneCommands::CopyToOther(browser::NFileBrowser& source, browser::NFileBrowser& destination, bool move) {
    using window::ECopyRoute;
    window::PlaceItems& items = *fArchives;
    switch (window::CopyRouteFor(window::LocationOf(source), window::LocationOf(destination))) {
        case ECopyRoute::kOutOfPlace: return items.CopyOut(source, destination);
        case ECopyRoute::kIntoPlace:
            if (window::LocationOf(source).onServer)
                return items.CopyRemoteIn(source, destination, [this, &source](const QStringList& names, const QString& folder) {
                    // Items from a server cannot be added directly, so this callback downloads
                    // them into the folder it is given. It keeps the source pane by reference.
                    return fFiles->DownloadFilesFromArray(names, folder, &source);
                });
            return items.CopyIn(source, destination);
        case ECopyRoute::kLocalCopier: return fLayer.CopyBetweenLocalPanes(source, destination, move);
        case ECopyRoute::kUpload:
            // Until the log-in is done the destination has no folder to upload into, so the paths
            // are put aside instead.
            if (fLayer.WaitsForLogIn(&destination)) return UploadAfterLogIn(source, destination);
            return fTransfers->UpDownCopy(source, destination, move);
        case ECopyRoute::kDownload: case ECopyRoute::kSiteToSite: return fTransfers->UpDownCopy(source, destination, move);
        case ECopyRoute::kNone: return false;
    }
    return false;
}

bool PaneCommands::CompareFromCurrentPane() {
    const browser::NFileBrowser& pane = *fCurrent;
    std::vector<window::SCompareItem> selected;
    for (const browser::NFileBrowserRow* row : pane.SelectedRows()) {
        window::SCompareItem item;
        // A row without an item still goes into the list, with an empty path, so that
        // CompareChoice sees the true number of selected rows.
        if (row->iItemID) {
            item.attributes = row->iItemID->attributes;
            if (row->iItemID->spec) item.path = row->iItemID->spec->path;
        }
        selected.push_back(std::move(item));
    }
    const std::optional<window::SComparePair> pair = window::CompareChoice(window::LocationOf(pane).onDisk, selected);
    if (!pair) return false;
    const QString left = QFile::decodeName(pair->left.c_str());
    const QString right = pair->right ? QFile::decodeName(pair->right->c_str()) : QString();
    // With one item the right side is passed as null, not as an empty path, so the two cases stay
    // distinct.
    NDiff::OpenForFileLeft(&left, pair->right ? &right : nullptr);
    return true;
}

void PaneCommands::BurnFromCurrentPane() {
    // Comes before the check of the pane, so the window opens even from a server's pane, with
    // nothing added.
    NBurn::Display();
    const browser::NFileBrowser& pane = *fCurrent;
    if (!window::LocationOf(pane).onDisk) return;
    QStringList paths;
    for (const browser::NFileBrowserRow* row : pane.SelectedRows())
        if (!row->IsUpRow() && row->iItemID && row->iItemID->spec && !row->iItemID->spec->path.empty())
            paths << QFile::decodeName(row->iItemID->spec->path.c_str());
    NBurn::AddFiles(paths);
}

bool PaneCommands::UploadAfterLogIn(browser::NFileBrowser& source, browser::NFileBrowser& destination) {
    QStringList paths;
    // The paths are read now, so a selection changed during the log-in does not change what is
    // uploaded.
    for (const browser::NFileBrowserRow* row : source.SelectedRows())
        if (!row->IsUpRow() && row->iItemID && row->iItemID->spec)
            paths << QString::fromStdString(row->iItemID->spec->path);
    // The status promises the upload only once the layer has accepted the paths.
    if (!fLayer.UploadAfterLogIn(&destination, paths)) return false;
    destination.SetStatusText(fStrings.Localized("StatUPAFTERLOGIN"));
    return true;
}

void PaneCommands::FollowNewItems(browser::NFileBrowser& pane) {
    // The rows are found again by their paths once the editor has gone (and
    // given the keyboard back to the pane): the folder made or dropped
    // changes the rows under it. A new folder's row takes its name there;
    // any other row's item is renamed.
    connect(&pane, &browser::NBrowser::renameRequested, this,
            [this, &pane](browser::NFileBrowserRow* row, const QString& name) {
                // The path is copied before the timer, because the row pointer may no longer be
                // valid when the timer fires. The zero delay lets the editor's own event finish
                // first, and `this` as context drops the call if this object has gone by then.
                const QString path = row->RelativePath();
                QTimer::singleShot(0, this, [this, &pane, path, name] {
                    browser::NFileBrowserRow* named = pane.GetRowNamed(path);
                    // NewItemNamed gets the first say; its false means the row is no new item, and
                    // the name is then a rename.
                    if (named && !fFiles->NewItemNamed(&pane, named, name)) fRename->ItemNameHasChanged(pane, named, name);
                });
            });
    connect(&pane, &browser::NBrowser::editCancelled, this, [this, &pane](browser::NFileBrowserRow* row) {
        const QString path = row->RelativePath();
        QTimer::singleShot(0, this, [this, &pane, path] {
            // A row that is no longer there needs no clean-up and is passed over.
            if (browser::NFileBrowserRow* named = pane.GetRowNamed(path)) fFiles->NewItemCreationAborted(&pane, named);
        });
    });
}

void PaneCommands::AskGoToFolder() { fGoTo->Ask(*fCurrent); }

void PaneCommands::AskDosDrive(browser::NFileBrowser& pane) { fDosDrive->Ask(pane); }

void PaneCommands::GoToFromCurrentPane(int code, std::function<void()> refused) {
    using SGoTo = window::PaneFileActions::SGoTo;
    // The answer can come after the window has closed. QPointer then reads null, and neither the
    // folder nor `refused` is touched.
    fFiles->GoToFolder(fCurrent, code, [self = QPointer(this), refused = std::move(refused)](std::optional<SGoTo> target) {
        if (!self) return;
        // The test does the work itself: OpenFolder runs inside it, and `refused` follows when
        // there is no target or the folder did not open. An empty `refused` is allowed.
        if (!(target && self->fNavigation->OpenFolder(target->pane, target->folder)) && refused) refused();
    });
}

// A server's folder is shown from the kept listing or the pane's rows, a local one from ls. A pane
// that is neither on a server nor on the disk shows nothing.
void PaneCommands::ShowFileListing() {
    browser::NFileBrowser& pane = *fCurrent;
    if (window::LocationOf(pane).onServer) {
        if (!pane.Ftp()) return;
        const std::string folder = pane.RealFileName(pane.RemotePath());
        const std::string file = pane.Ftp()->OfflineListName(folder.c_str()).str();
        QString text;
        if (!file.empty() && QFileInfo::exists(QFile::decodeName(file.c_str()))) {
            QFile listing(QFile::decodeName(file.c_str()));
            if (listing.open(QIODevice::ReadOnly)) text = QString::fromUtf8(listing.readAll());
        } else {
            // No listing kept of the folder (offline browsing off): the rows as the pane shows them.
            for (const browser::NFileBrowserRow* row : pane.VisibleRows())
                text += QStringLiteral("%1\t%2\t%3\t%4\n").arg(row->iAttr, row->iSize, row->Date(), row->iName);
        }
        ShowText(pane.RemotePath(), text);
        return;
    }
    const window::PaneLocation place = window::LocationOf(pane);
    if (!place.onDisk) return;
    if (!place.diskFolder) {
        ShowText(QString(), fStrings.Localized("FLEmpty"));
        return;
    }
    // The listing as ls writes it, read once the program ends: nothing waits here.
    const QString folder = QString::fromStdString(pane.CurrentDirSpec().path);
    auto* ls = new QProcess(this);
    ls->setProgram(QStringLiteral("ls"));
    // The "--" ends the options, so a folder whose name starts with a dash is still read as a
    // path. No shell is involved, so spaces need no quoting.
    ls->setArguments({QStringLiteral("-la"), QStringLiteral("--"), folder});
    connect(ls, &QProcess::finished, this, [this, ls, folder] {
        ShowText(folder, QString::fromLocal8Bit(ls->readAllStandardOutput()));
        ls->deleteLater();
    });
    // QProcess emits no finished signal when the program cannot start, so the object is released
    // here. After a crash finished does come, and deleting in both places is avoided by testing
    // for this one error.
    connect(ls, &QProcess::errorOccurred, ls, [ls](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) ls->deleteLater();
    });
    ls->start();
}

void PaneCommands::ShowText(const QString& title, const QString& text) {
    auto* viewer = new NTextViewer(this);
    // From here the viewer is meant to release itself when its window closes. If Open fails there
    // is no window to close, hence the delete below.
    viewer->InitAsSelfReleased();
    if (!viewer->Open()) {
        delete viewer;
        return;
    }
    viewer->SetTitle(title);
    viewer->SetText(text);
    if (viewer->Window()) viewer->Window()->setObjectName(QStringLiteral("listingViewer"));
    viewer->Show();
}

void PaneCommands::ViewFromCurrentPane() {
    // Members of an archive are viewed in their extracted copies, once the extraction ends.
    if (window::LocationOf(*fCurrent).extractsToOpen) {
        fArchives->ExtractForView(*fCurrent, false, [this](const QStringList& paths) {
            bool kept = true;
            // ShowFile stands on the left of && so that it runs for every path. With a text, an
            // image and a text, `kept` goes true, false, false: the third file is still shown, and
            // the folder stays for the image's application.
            for (const QString& path : paths) kept = ShowFile(path) && kept;
            // The viewers hold the texts: the extraction's own folder can go.
            if (kept && !paths.isEmpty()) QFileInfo(paths.front()).dir().removeRecursively();
        });
        return;
    }
    // Paths returned here can be shown at once; a file that must be fetched first comes through
    // the constructor's commandFinished handler.
    for (const QString& path : fFiles->ViewFile(fCurrent)) ShowFile(path);
}

void PaneCommands::PreviewFromPane(browser::NFileBrowser& pane) {
    const QStringList paths = fFiles->ViewFile(&pane, window::PaneFileActions::EViewUse::kPreview);
    // An empty list leaves the panel alone; a fetched copy opens it later.
    if (!paths.isEmpty()) NQLPreview::Shared()->OpenPreviewForPaths(paths);
}

void PaneCommands::FollowSelectionInPreview(browser::NFileBrowser& pane) {
    // An open panel shows what the local pane selects, as the selection moves.
    // Only the pane worked in: another pane's rows merged from a later read
    // do not take the panel from what it shows.
    connect(pane.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, &pane] {
        // The window's preview drawer follows the pane worked in.
        if (fCurrent == &pane) pane.FillPreviewInfo();
        // The tests come before ViewFile, so moving through rows costs no further work while the
        // panel is closed, and a server's pane starts no fetch for each row passed.
        if (!NQLPreview::Visible() || !window::LocationOf(pane).showsLocalFolders || fCurrent != &pane) return;
        const QStringList paths = fFiles->ViewFile(&pane, window::PaneFileActions::EViewUse::kPreview);
        if (!paths.isEmpty()) NQLPreview::Current()->SelectionDidChange(paths);
    });
}

void PaneCommands::OpenFromCurrentPane() {
    if (window::LocationOf(*fCurrent).extractsToOpen) {
        fArchives->ExtractForView(*fCurrent, true, [this](const QStringList& paths) {
            // Unlike viewing, the extracted copies are kept, because the applications read them
            // after this returns.
            for (const QString& path : paths) fWorkspace.open(path);
        });
        return;
    }
    for (const QString& path : fFiles->ViewFile(fCurrent, window::PaneFileActions::EViewUse::kOpen)) fWorkspace.open(path);
}

// True means that the viewer has taken in the text and the file may be deleted; callers remove
// temporary folders on the strength of it. False, for another application or a viewer that did not
// open, means the file must stay.
bool PaneCommands::ShowFile(const QString& path) {
    const QMimeType kind = QMimeDatabase().mimeTypeForFile(path);
    // Types derived from plain text count as well, so C++ source, for example, opens in the
    // viewer.
    if (!kind.inherits(QStringLiteral("text/plain"))) {
        fWorkspace.open(path);
        return false;
    }
    // Each file in a window of its own, which goes when it is closed.
    auto* viewer = new NTextViewer(this);
    viewer->InitAsSelfReleased();
    if (!viewer->Open()) {
        delete viewer;
        return false;
    }
    viewer->SetTitle(QFileInfo(path).fileName());
    viewer->SetTextFromFile(QFile::encodeName(path).toStdString(), true);
    if (viewer->Window()) viewer->Window()->setObjectName(QStringLiteral("fileViewer"));
    viewer->Show();
    return true;
}

void PaneCommands::RefreshCurrentPane() { fLayer.RefreshBrowser(fCurrent, true); }

bool PaneCommands::EditFromCurrentPane() { return fEditing->EditSelection(*fCurrent); }

window::PaneEditing::ENewFile PaneCommands::NewFileInPane(browser::NFileBrowser& pane, const QString& name) {
    return fEditing->EditNewFile(pane, name);
}
void PaneCommands::RefreshWindow() {
    // Only the front panes are listed again, not the tabs behind them; RefreshPane skips a side
    // that is null.
    for (browser::NFileBrowser* pane : {fLeft, fRight}) RefreshPane(pane);
}

void PaneCommands::RefreshPane(browser::NFileBrowser* pane) {
    if (!pane) return;
    // A place with levels of its own lists them again itself; a folder or a server's by the layer.
    window::PlaceLevels& levels = *fArchives;
    if (window::LocationOf(*pane).ownLevels) levels.Refresh(pane);
    else fLayer.RefreshBrowser(pane, true);
}

bool PaneCommands::StopCurrentPane(bool disconnect) {
    // The press goes to the pane the button shows it acts on (an idle local pane's neighbour).
    browser::NFileBrowser* pane = fLayer.StopButtonPane(fCurrent, nullptr);
    // When the layer names no pane for the button, the stop falls back to the current one.
    return fLayer.Stop(pane ? pane : fCurrent, disconnect);
}

browser::NFileBrowser* PaneCommands::StopButtonPane(bool* showsStop) const {
    return fLayer.StopButtonPane(fCurrent, showsStop);
}

// Builds the pane's handlers, which keep it by reference. The caller owns the result, and
// DetachPane deletes it before the pane goes.
browser::PaneGestures* PaneCommands::Attach(browser::BrowserPaneView& view, browser::NFileBrowser& pane) {
    browser::PaneGestures::Handlers handlers;
    // Alt at a double click or Return picks the other action of the row (a download, an open).
    handlers.open = [this, &pane](browser::NFileBrowserRow* row) {
        // The modifier state is asked of the system at this moment, since the handler is given
        // only the row and no event to read it from.
        fNavigation->OpenRow(&pane, row, QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    };
    handlers.up = [this, &pane] { fNavigation->GoUp(&pane); };
    handlers.goToFolder = [this, &pane] { fGoTo->Ask(pane); };
    handlers.copyToOther = [this, &pane] {
        // Alt held turns the copy into a move, on the routes where CopyToOther passes that on.
        if (browser::NFileBrowser* other = fLayer.Opposite(&pane))
            CopyToOther(pane, *other, QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    };
    // The path bar's segments and pop-up open the folder they name.
    connect(view.PathBar(), &browser::ITPathbar::folderChosen, this,
            [this, &pane](int index) { fNavigation->ChangeComboDir(&pane, index); });
    return new browser::PaneGestures(view.Outline(), std::move(handlers));
}
