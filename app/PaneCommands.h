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

#include "seams/Scheduler.h"
#include "window/AddedItemNotice.h"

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
class SettingsStore;
class Sound;
class Strings;
class TransferQueue;
class Workspace;
}
namespace window {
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
    };

    PaneCommands(Services services, window::MainWndFtp& layer, browser::NFileBrowser& left,
                 browser::NFileBrowser& right, browser::BrowserPaneView& leftView,
                 browser::BrowserPaneView& rightView, QObject* parent = nullptr);
    ~PaneCommands() override;

    // The back and forward buttons of a side, for its place.
    browser::BackFwdButtons* LeftButtons() const { return fLeftButtons; }
    browser::BackFwdButtons* RightButtons() const { return fRightButtons; }
    PaneTransfers& Transfers() { return *fTransfers; }
    PaneNavigation& Navigation() { return *fNavigation; }
    PaneArchives& Archives() { return *fArchives; }
    // Remote items dragged out to other programs as fetched copies.
    window::DragOutCopies& DragOut() { return *fDragOut; }
    // The Edit command's editing of local and remote files.
    window::PaneEditing& Editing() { return *fEditing; }
    // Delete, New Folder and Folder Size of the panes.
    window::PaneFileActions& Files() { return *fFiles; }
    // The pane that had the focus last (the left one at first), which the window's menu items act on.
    browser::NFileBrowser& Current() const { return *fCurrent; }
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
    // Go menu: the top, the home folder or a standard local folder (codes of PaneFileActions::EGoTo).
    bool GoToFromCurrentPane(int code);
    // Go > Go to Folder: the sheet for the current pane.
    void AskGoToFolder();
    // The toolbar's Refresh (F5): the current pane lists its folder again.
    void RefreshCurrentPane();
    // The Edit command (F4): the current pane's selected files open in the
    // external editor; false when nothing started.
    bool EditFromCurrentPane();
    // The window's stop button (and its disconnect, with `disconnect`) for
    // the current pane; false when there was nothing to stop or disconnect.
    bool StopCurrentPane(bool disconnect);
    // The pane the stop button acts on now, and whether it reads "stop".
    browser::NFileBrowser* StopButtonPane(bool* showsStop) const;
    // The window as a whole lists its folders again (F5): both panes.
    void RefreshWindow();
    // The compare command: opens the compare window with the current pane's
    // one or two selected items; false when they cannot be compared.
    bool CompareFromCurrentPane();

signals:
    // The pane that has the focus changed.
    void currentPaneChanged(browser::NFileBrowser* pane);
    // A pane's column menu switched a column preference: every window's
    // panes follow it.
    void columnsChanged();

private:
    class StatusLine;
    browser::PaneGestures* Attach(browser::BrowserPaneView& view, browser::NFileBrowser& pane,
                                  browser::NFileBrowser& other);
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
    std::unique_ptr<StatusLine> fLeftStatus;
    std::unique_ptr<StatusLine> fRightStatus;
    AddedItemNotice fNotice;
    std::unique_ptr<PaneTransfers> fTransfers;
    std::unique_ptr<PaneNavigation> fNavigation;
    std::unique_ptr<PaneArchives> fArchives;
    std::unique_ptr<window::PaneEditing> fEditing;
    std::unique_ptr<window::RenameCommands> fRename;
    std::unique_ptr<window::DragOutCopies> fDragOut;
    std::unique_ptr<window::PaneDrops> fDrops;
    std::unique_ptr<window::GoToFolderCommand> fGoTo;
    std::unique_ptr<window::PaneFileActions> fFiles;
    browser::NFileBrowser& fLeft;
    browser::NFileBrowser& fRight;
    browser::BrowserPaneView& fLeftView;
    browser::BrowserPaneView& fRightView;
    browser::NFileBrowser* fCurrent = nullptr;
    browser::BackFwdButtons* fLeftButtons = nullptr;
    browser::BackFwdButtons* fRightButtons = nullptr;
    browser::PaneGestures* fLeftGestures = nullptr;
    browser::PaneGestures* fRightGestures = nullptr;
};
