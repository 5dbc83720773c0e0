// Going into folders and back out of them in the panes of a window: a
// double click or Return on a folder row opens it, on a remote file it
// downloads the file into the folder the other (local) pane shows; Alt+Up
// or the ".." row opens the parent; a path selector's entry opens its
// folder; each pane's back and forward history (the pane keeps it) replays
// here.
#pragma once

#include <QObject>
#include <QString>


#include "browser/NBackFwd.h"

namespace browser {
class NFileBrowser;
class NFileBrowserRow;
}
namespace window {
class MainWndFtp;
}
class PaneArchives;
class PaneTransfers;

class PaneNavigation : public QObject {
    Q_OBJECT
public:
    // The row a listing shows for the parent folder.
    static constexpr const char* kParentRowName = "..";

    PaneNavigation(window::MainWndFtp& layer, PaneTransfers& transfers, QObject* parent = nullptr);

    // The pane's history moves are shown here from now on.
    void Attach(browser::NFileBrowser& pane);
    // Archive files and the archives local panes show open through these (none: as plain files).
    void SetArchives(PaneArchives* archives) { fArchives = archives; }

    // Double click or Return on a row; false when nothing was started.
    bool OpenRow(browser::NFileBrowser* pane, browser::NFileBrowserRow* row);
    bool OpenFolder(browser::NFileBrowser* pane, const QString& path);
    bool GoUp(browser::NFileBrowser* pane);
    void GoBack(browser::NFileBrowser* pane);
    void GoForward(browser::NFileBrowser* pane);
    // The entry `index` of the pane's path selector was chosen (0: the folder shown).
    bool ChangeComboDir(browser::NFileBrowser* pane, int index);

private:
    bool ShowLocal(browser::NFileBrowser* pane, const QString& path, const QString& select = QString());
    bool ChangeRemote(browser::NFileBrowser* pane, const QString& path);
    void Replay(browser::NFileBrowser* pane, const browser::NBackFwdObject& entry);

    window::MainWndFtp& fLayer;
    PaneTransfers& fTransfers;
    PaneArchives* fArchives = nullptr;
};
