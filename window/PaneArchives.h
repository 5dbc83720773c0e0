// Archives in a window's local panes. A double click (or Return) on an
// archive file lists its top in the pane through the pane's own archive
// object; folders inside it open in place, going up (Alt+Up) climbs back out
// (at the top, to the folder that holds the archive), a copy to the other pane
// extracts the chosen members into the folder that pane shows (uploading them
// when it is a server's), and a copy
// from the other pane adds its items to the level shown.
#pragma once

#include <QObject>
#include <QStringList>

#include "window/MainWndFtp.h"
#include "window/PlaceItems.h"
#include "window/PlaceLevels.h"

#include <functional>

#include <map>
#include <memory>
#include <vector>

namespace browser {
class NFileBrowser;
class NFileBrowserRow;
}
namespace seams {
class SettingsStore;
}

class PaneTransfers;

// The archives run the commands of the panes that show one (PlaceCommands):
// a delete (its list: rows of the level shown, as a server's delete names
// them), a copy of members into a folder of the disk (its folder, then the
// list), copies of member files for a viewer or the editor (the list; the
// one waiting for them asked first) and a copy of items into the level shown
// (the local paths; none: the remote items asked first, fetched by their pane).
class PaneArchives final : public QObject, public window::PlaceCommands, public window::PlaceItems,
                           public window::PlaceLevels {
    Q_OBJECT
public:
    // `transfers` uploads members extracted for a remote pane (none: such copies are refused).
    PaneArchives(window::MainWndFtp& layer, seams::SettingsStore& settings, PaneTransfers* transfers = nullptr,
                 QObject* parent = nullptr);
    ~PaneArchives() override;

    // The row is opened inside an archive, or as one; false when it is
    // neither an archive file nor a row of an archive listing.
    bool OpenRow(browser::NFileBrowser* pane, browser::NFileBrowserRow* row) override;
    // One level up inside the shown archive, or out of it at its top; false
    // when the pane shows no archive.
    bool GoUp(browser::NFileBrowser* pane) override;
    // Extracts the pane's selected members into the folder the other pane
    // shows, or copies them to the folder a connected remote pane shows
    // through its session, straight from the archive (members only the
    // program extracts go into a temporary folder and are uploaded from
    // there); false when nothing started (no archive, no selection, no
    // folder there).
    bool CopyOut(browser::NFileBrowser& pane, browser::NFileBrowser& destination) override;
    // Adds the local items at `paths` to the archive level `archivePane` shows, as the pane's command.
    bool AddPaths(browser::NFileBrowser& archivePane, const std::vector<std::string>& paths) override;
    // Adds the items selected in the local pane `source` to the archive level
    // `archivePane` shows, staged beside the first of them; false when
    // nothing started (two items named alike, nothing selected, a busy archive).
    bool CopyIn(browser::NFileBrowser& source, browser::NFileBrowser& archivePane) override;
    // Fetches the remote items with the source pane's own client into a
    // staging folder (`fetch`: the names, the local folder; false when nothing
    // began) and adds them to the archive level `archivePane` shows once that
    // download ends, the whole as the archive pane's command; false when nothing started.
    bool CopyRemoteIn(browser::NFileBrowser& source, browser::NFileBrowser& archivePane,
                      const RemoteFetch& fetch) override;
    // Extracts the pane's selected member files (folders are passed over)
    // into a temporary folder; `extracted` gets the paths of those that
    // arrived when the extraction ended. False when nothing started.
    bool ExtractForEdit(browser::NFileBrowser& pane, std::function<void(const QStringList& paths)> extracted);
    // The same for a viewer (`open` false) or the desktop's own program (`open` true).
    bool ExtractForView(browser::NFileBrowser& pane, bool open, std::function<void(const QStringList& paths)> extracted);
    // Makes a new archive at `archivePath` (its kind from the name) of the
    // items selected in the plain local pane; the pane then shows its folder
    // again with the new archive selected. False when nothing started.
    bool Pack(browser::NFileBrowser& pane, const std::string& archivePath);
    // Unpacks the whole archive at `archivePath` into a new folder inside
    // `folder`; the panes showing that folder list it again. False when nothing started.
    bool Unpack(browser::NFileBrowser& pane, const std::string& archivePath, const std::string& folder);
    // Shows the level `level` ("dir/", empty for the top) of the archive at
    // `archivePath` in the pane, as its history or its path selector asks,
    // `select` chosen there; false when the archive is gone or the pane busy.
    bool ShowVisited(browser::NFileBrowser* pane, const std::string& archivePath, const std::string& level,
                     const std::string& select = {}) override;
    // Lists the level the pane shows again (the archive changed on disk), the
    // selected row kept; false when the pane shows no archive or is busy.
    bool Refresh(browser::NFileBrowser* pane) override;
    // ---- PlaceCommands
    bool RunsCommandsOf(const browser::NFileBrowser& pane) const override;
    bool BeginPlaceCommand(int command, const browser::SCommandParam& param, browser::NFileBrowser& pane) override;
    void StopPlaceWork(browser::NFileBrowser& pane) override { Cancel(&pane); }

    // A listing or extraction runs for the pane.
    bool Busy(const browser::NFileBrowser* pane) const;
    // Stops the pane's running archive job; its end still comes.
    void Cancel(browser::NFileBrowser* pane);
    // The pane is going away: its archive object goes (killing a running program).
    void ForgetPane(browser::NFileBrowser* pane);

signals:
    // An extraction into this pane's folder ended and the pane shows it again.
    void extracted(browser::NFileBrowser* destination);

private:
    // A gzip or bzip2 tar cannot take additions or deletions: the user is told so (true).
    bool RefusesChanges(browser::NFileBrowser& archivePane);
    class Archive;
    Archive& ArchiveOf(browser::NFileBrowser* pane);
    // A command of a remote pane ended: a download for an archive goes on.
    void RemoteCommandEnded(browser::NFileBrowser* pane, int command, int error);
    bool OpenArchive(browser::NFileBrowser* pane, browser::NFileBrowserRow* row);
    // The members the list of a command names, as rows of the level the pane shows.
    static std::vector<browser::NFileBrowserRow*> RowsOf(browser::NFileBrowser& pane, const browser::SCommandParam& param);
    bool DeleteMembers(browser::NFileBrowser& pane, const std::vector<browser::NFileBrowserRow*>& rows);
    // Copies of the selected member files for `extracted`, as the pane's command.
    bool CopiesFor(browser::NFileBrowser& pane, int action, std::function<void(const QStringList&)> extracted);
    // Extracts the members of those rows into `folder`; `destination`, when it shows that folder,
    // lists it again afterwards. False when nothing started.
    bool CopyOutTo(browser::NFileBrowser& pane, const std::vector<browser::NFileBrowserRow*>& rows,
                   const std::string& folder, browser::NFileBrowser* destination);

    window::MainWndFtp& fLayer;
    seams::SettingsStore& fSettings;
    PaneTransfers* fTransfers;
    std::map<browser::NFileBrowser*, std::unique_ptr<Archive>> fArchives;
};
