// Going into folders and back out of them in the panes of a window: a
// double click or Return on a folder row opens it (Alt on a remote folder
// downloads it), on a remote file it downloads the selection into the folder
// the other (local) pane shows (else into the download folder), or opens or
// edits it as the preference says; a local file opens with its application;
// Alt+Up, Backspace or the ".." row opens the parent with the folder left selected; a path selector's entry opens its
// folder; each pane's back and forward history (the pane keeps it) replays
// here.
#pragma once

#include <functional>

#include <QObject>
#include <QString>


#include "browser/NBackFwd.h"
#include "window/DoubleClickChoice.h"

namespace browser {
class NFileBrowser;
class NFileBrowserRow;
}
namespace window {
class MainWndFtp;
}
namespace window {
class PlaceLevels;
}
namespace seams {
class Workspace;
}
class PaneTransfers;

class PaneNavigation : public QObject {
    Q_OBJECT
public:
    // The row a listing shows for the parent folder.
    static constexpr const char* kParentRowName = "..";

    PaneNavigation(window::MainWndFtp& layer, PaneTransfers& transfers, QObject* parent = nullptr);

    // The pane's history moves are shown here from now on.
    void Attach(browser::NFileBrowser& pane);
    // Places that list their own levels (archives) open, and are gone through, by these (none:
    // such files open as plain files).
    void SetPlaceLevels(window::PlaceLevels* levels) { fLevels = levels; }

    // Local items open with their applications through this (none: they are not opened).
    void SetWorkspace(seams::Workspace* workspace) { fWorkspace = workspace; }

    // A remote file opened with its application or edited in the editor
    // (the pane's selection is the clicked row); true once started.
    struct SRemoteFileOpeners {
        std::function<bool(browser::NFileBrowser&)> open;
        std::function<bool(browser::NFileBrowser&)> edit;
    };
    void SetRemoteFileOpeners(SRemoteFileOpeners openers) { fRemoteOpeners = std::move(openers); }

    // Double click or Return on a row (`alt`: Alt held); false when nothing was started.
    bool OpenRow(browser::NFileBrowser* pane, browser::NFileBrowserRow* row, bool alt = false);
    bool OpenFolder(browser::NFileBrowser* pane, const QString& path);
    // Linked panes: a folder entered or left in one is entered or left in
    // the other when it has a folder of that name.
    void SetLinked(bool linked) { fLinked = linked; }
    bool Linked() const { return fLinked; }
    bool GoUp(browser::NFileBrowser* pane);
    void GoBack(browser::NFileBrowser* pane);
    void GoForward(browser::NFileBrowser* pane);
    // The entry `index` of the pane's path selector was chosen (0: the folder shown).
    bool ChangeComboDir(browser::NFileBrowser* pane, int index);

private:
    bool GoUpHere(browser::NFileBrowser* pane);
    void FollowInLinkedPane(browser::NFileBrowser* pane, const QString& name);
    bool OpenLocalRow(browser::NFileBrowser* pane, browser::NFileBrowserRow* row, window::EDoubleClick action);
    bool OpenRemoteRow(browser::NFileBrowser* pane, browser::NFileBrowserRow* row, window::EDoubleClick action);
    bool OpenBySystem(browser::NFileBrowser* pane, browser::NFileBrowserRow* row);
    // The selection (else the clicked row) downloaded into the folder the
    // other pane shows, else the download folder; says why when neither is there.
    // The folder is looked for on the pane's worker: true once asked.
    bool DownloadSelectedItems(browser::NFileBrowser* pane, browser::NFileBrowserRow* clicked);
    // The local folder is read on a worker and shown when it comes (the
    // history takes it then); `failed` runs when it cannot be read. True once asked.
    bool ShowLocal(browser::NFileBrowser* pane, const QString& path, const QString& select = QString(),
                   std::function<void()> failed = {});
    bool OpenPathBySystem(browser::NFileBrowser* pane, const std::string& path);
    bool ChangeRemote(browser::NFileBrowser* pane, const QString& path);
    void Replay(browser::NFileBrowser* pane, const browser::NBackFwdObject& entry);

    window::MainWndFtp& fLayer;
    PaneTransfers& fTransfers;
    window::PlaceLevels* fLevels = nullptr;
    seams::Workspace* fWorkspace = nullptr;
    SRemoteFileOpeners fRemoteOpeners;
    bool fLinked = false;
    bool fReplaying = false;  // the linked pane replays a folder change
};
