// Going into folders and back out of them in the panes of a window: a
// double click or Return on a folder row opens it, on a remote file it
// downloads the file into the folder the other (local) pane shows; Alt+Up
// or the ".." row opens the parent; each pane keeps its back and forward
// history and replays it.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>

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
    ~PaneNavigation() override;

    // Archive files and the archives local panes show open through these (none: as plain files).
    void SetArchives(PaneArchives* archives) { fArchives = archives; }

    browser::NBackFwd& History(browser::NFileBrowser* pane);
    // The pane is going away.
    void ForgetPane(browser::NFileBrowser* pane);

    // Double click or Return on a row; false when nothing was started.
    bool OpenRow(browser::NFileBrowser* pane, browser::NFileBrowserRow* row);
    bool OpenFolder(browser::NFileBrowser* pane, const QString& path);
    bool GoUp(browser::NFileBrowser* pane);
    void GoBack(browser::NFileBrowser* pane);
    void GoForward(browser::NFileBrowser* pane);

    // A remote pane's command chain ended: the folder it shows joins its
    // history (a folder it failed to open left it at the command's end).
    void PaneSettled(browser::NFileBrowser* pane);

private:
    class Entry;
    Entry& EntryOf(browser::NFileBrowser* pane);
    bool ShowLocal(browser::NFileBrowser* pane, const QString& path);
    bool ChangeRemote(browser::NFileBrowser* pane, const QString& path);
    void Replay(browser::NFileBrowser* pane, const browser::NBackFwdObject& entry);

    window::MainWndFtp& fLayer;
    PaneTransfers& fTransfers;
    PaneArchives* fArchives = nullptr;
    std::map<browser::NFileBrowser*, std::unique_ptr<Entry>> fEntries;
};
