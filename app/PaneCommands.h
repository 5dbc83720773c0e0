// What the user does in a window's two panes: Return, double clicks and
// Alt+Up move through folders, each pane's back and forward buttons replay
// its history, a path selector's entry opens its folder, F5 lists the
// current pane again and F6 copies the selection to the other pane through
// the transfer queue (whose queued notice shows in the pane's status), through
// the local copier between two local panes (Alt: a move), or
// out of an archive the pane shows; the compare command takes the current
// pane's selection.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "seams/Scheduler.h"
#include <QString>

#include "window/AddedItemNotice.h"
#include "window/PaneEditing.h"

class PaneArchives;
class PaneNavigation;
class PaneTransfers;
class QWidget;
namespace browser {
class BackFwdButtons;
class BrowserPaneView;
class NFileBrowser;
class PaneGestures;
}
namespace seams {
class DirectSave;
class SettingsStore;
class Sound;
class Strings;
class TransferQueue;
class Workspace;
}
namespace window {
class ArchiveCommands;
class DosDriveCommand;
class DragOutCopies;
class GoToFolderCommand;
class MainWndFtp;
class PaneEditing;
class PaneDrops;
class RenameCommands;
class PaneFileActions;
}

class PaneCommands final : public QObject {
    Q_OBJECT
public:
    // All required.
    struct Services {
        seams::Scheduler& scheduler;
        seams::SettingsStore& settings;
        const seams::Strings& strings;
        seams::Sound& sound;
        seams::TransferQueue& queue;
        // The queue window comes forward ("openTQ2").
        std::function<void()> showQueue;
        // The window's transfer type (1 to 3, "transferType").
        std::function<int()> transferType;
        // The Trash that local deletes go to.
        seams::Workspace& workspace;
        // Drops of remote rows into a file manager's folder (none: not offered).
        seams::DirectSave* directSave = nullptr;
    };

    PaneCommands(Services services, window::MainWndFtp& layer, browser::NFileBrowser& left,
                 browser::NFileBrowser& right, browser::BrowserPaneView& leftView,
                 browser::BrowserPaneView& rightView, QObject* parent = nullptr);
    ~PaneCommands() override;

    // The back and forward buttons of each side's first pane, for its place.
    browser::BackFwdButtons* LeftButtons() const { return fLeftButtons; }
    browser::BackFwdButtons* RightButtons() const { return fRightButtons; }
    // A pane of a new tab takes the gestures, buttons, column menu and drops
    // every pane has; its back and forward buttons, for its place.
    browser::BackFwdButtons* AttachPane(browser::NFileBrowser& pane, browser::BrowserPaneView& view, bool left);
    browser::BackFwdButtons* ButtonsOf(const browser::NFileBrowser& pane) const;
    // The tab's pane goes: what points at it goes first.
    void DetachPane(browser::NFileBrowser& pane);
    // The pane a side shows in front, which copies and the window's refresh act on.
    void SetFrontPane(browser::NFileBrowser& pane, bool left);
    PaneTransfers& Transfers() { return *fTransfers; }
    PaneNavigation& Navigation() { return *fNavigation; }
    PaneArchives& Archives() { return *fArchives; }
    // Make Archive and Unpack Archive, through their panels.
    window::ArchiveCommands& ArchiveSheets() { return *fArchiveSheets; }
    // Remote items dragged out to other programs as fetched copies.
    window::DragOutCopies& DragOut() { return *fDragOut; }
    // The Edit command's editing of local and remote files.
    window::PaneEditing& Editing() { return *fEditing; }
    // Delete, New Folder and Folder Size of the panes.
    window::PaneFileActions& Files() { return *fFiles; }
    // The panes' drags, cuts and pastes (the outlines' drop handler).
    window::PaneDrops& Drops() { return *fDrops; }
    // The pane that had the focus last (the left one at first), which the window's menu items act on.
    browser::NFileBrowser& Current() const { return *fCurrent; }
    // The menu items act on `pane` from now on, as if its outline had the focus
    // (the address book shown over it has the focus instead).
    void MakeCurrent(browser::NFileBrowser& pane);
    // The toolbar's copy (F6): from the current pane to the other; with
    // `move` (Alt held) a move between two local or two remote panes.
    bool CopyFromCurrentPane(bool move = false);
    // View (F3): the current pane's selected files, text in a viewer window,
    // anything else in its application; a server's file is fetched first.
    void ViewFromCurrentPane();
    // Space in a pane: its selected items in the preview panel (a server's
    // one file once fetched into a temporary copy by the pane's command).
    void PreviewFromPane(browser::NFileBrowser& pane);
    // Open: the selected items in their applications (a server's file once fetched).
    void OpenFromCurrentPane();
    // Listing as Text: the current pane's folder as "ls -la" writes it
    // (a server's: the listing the offline cache kept of it), in a viewer window.
    void ShowFileListing();
    // Go menu: the top, the home folder or a standard local folder (codes of PaneFileActions::EGoTo);
    // `refused` runs when none fits or it is not there (a local one is looked for on the worker).
    void GoToFromCurrentPane(int code, std::function<void()> refused);
    // Go > Go to Folder: the sheet for the current pane.
    void AskGoToFolder();
    // The pane's drive button: asks for another drive of its DOS server.
    void AskDosDrive(browser::NFileBrowser& pane);
    // The toolbar's Refresh (F5): the current pane lists its folder again.
    void RefreshCurrentPane();
    // The Edit command (F4): the current pane's selected files open in the
    // external editor; false when nothing started.
    bool EditFromCurrentPane();
    // New File on `pane` with the typed name (see PaneEditing::EditNewFile).
    window::PaneEditing::ENewFile NewFileInPane(browser::NFileBrowser& pane, const QString& name);
    // The window's stop button (and its disconnect, with `disconnect`) for
    // the current pane; false when there was nothing to stop or disconnect.
    bool StopCurrentPane(bool disconnect);
    // The pane the stop button acts on now, and whether it reads "stop".
    browser::NFileBrowser* StopButtonPane(bool* showsStop) const;
    // The window as a whole lists its folders again (F5): both panes.
    void RefreshWindow();
    // One pane of the window (a tab's too) lists its folder again.
    void RefreshPane(browser::NFileBrowser* pane);
    // The compare command: opens the compare window with the current pane's
    // one or two selected items; false when they cannot be compared.
    bool CompareFromCurrentPane();
    // The burn command: opens the burning window and, from a local pane,
    // adds the selected items (those with a path on the disk) to it.
    void BurnFromCurrentPane();

    // The focus goes to the pane the side shows.
    void FocusSide(bool left);

signals:
    // Tab (`right`) or Shift+Tab in a pane of the side `fromLeft`.
    void paneSwitchRequested(bool fromLeft, bool right);
    // The pane that has the focus changed.
    void currentPaneChanged(browser::NFileBrowser* pane);
    // The preview drawer is to show the pane's selection.
    void previewWanted(browser::NFileBrowser* pane);
    // A right click in the pane: the menu of its selected rows (`onRow`) or of its folder.
    void contextMenuWanted(browser::NFileBrowser* pane, const QPoint& global, bool onRow);
    // A pane's column menu switched a column preference: every window's
    // panes follow it.
    void columnsChanged();

private:
    class StatusLine;
    struct SAttached;
    void ShowCurrentMark();
    browser::PaneGestures* Attach(browser::BrowserPaneView& view, browser::NFileBrowser& pane);
    SAttached* AttachedOf(const browser::NFileBrowser& pane) const;
    PaneStatusLine* StatusOf(browser::NFileBrowser& pane);
    bool CopyToOther(browser::NFileBrowser& source, browser::NFileBrowser& destination, bool move = false);
    // Local items copied to a pane that still logs in wait for its first folder.
    bool UploadAfterLogIn(browser::NFileBrowser& source, browser::NFileBrowser& destination);
    void ShowText(const QString& title, const QString& text);
    // True when the file's text is in a viewer window now.
    bool ShowFile(const QString& path);
    void FollowSelectionInPreview(browser::NFileBrowser& pane);
    // A new folder's typed name or its cancelled naming, once the editor has closed.
    void FollowNewItems(browser::NFileBrowser& pane);

    window::MainWndFtp& fLayer;
    const seams::Strings& fStrings;
    seams::Workspace& fWorkspace;
    AddedItemNotice fNotice;
    std::unique_ptr<PaneTransfers> fTransfers;
    std::unique_ptr<PaneNavigation> fNavigation;
    std::unique_ptr<PaneArchives> fArchives;
    std::unique_ptr<window::ArchiveCommands> fArchiveSheets;
    std::unique_ptr<window::PaneEditing> fEditing;
    std::unique_ptr<window::RenameCommands> fRename;
    std::unique_ptr<window::DragOutCopies> fDragOut;
    std::unique_ptr<window::PaneDrops> fDrops;
    std::unique_ptr<window::GoToFolderCommand> fGoTo;
    std::unique_ptr<window::DosDriveCommand> fDosDrive;
    std::unique_ptr<window::PaneFileActions> fFiles;
    // Every pane of the window, each with what was attached to it.
    std::vector<std::unique_ptr<SAttached>> fAttached;
    browser::NFileBrowser* fLeft = nullptr;  // the front pane of each side
    browser::NFileBrowser* fRight = nullptr;
    browser::NFileBrowser* fCurrent = nullptr;
    browser::BackFwdButtons* fLeftButtons = nullptr;
    browser::BackFwdButtons* fRightButtons = nullptr;
    const QString fDisks;
};
