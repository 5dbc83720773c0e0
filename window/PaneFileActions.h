// What the window's Delete, New Folder and Folder Size commands do in a pane.
// Delete asks once for a server's items and removes them with one command
// (items inside a chosen folder go with it); local items go to the desktop's
// Trash at once, and what could not be moved is listed in one sheet. New
// Folder proposes a free name in a server's folder and makes the folder only
// once the name is typed; on the local disk it makes the folder at once and
// the typed name renames it. Folder Size counts the selected folders of a
// server one after another and shows each total in its row. View shows the
// selected files: local ones as they are, a server's file once it has been
// fetched into a folder of its own.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/CommandFamily.h"

class CFileInfoList;
class CServerInfo;

namespace browser {
class NFileBrowserRow;
}
namespace seams {
class Workspace;
}

namespace window {

class VolumeEjector;

// One volume could not be ejected, or more; the first one's name fills the text.
const char* EjectFailureKey(int failures);
inline constexpr unsigned kEjectFailureButtons = 1;
inline constexpr int kEjectFailureIcon = 0;

// The delete question: its key by the number of items, its Yes and No buttons and caution icon.
const char* DeleteQuestionKey(std::size_t count);
inline constexpr unsigned kDeleteQuestionButtons = 9;
inline constexpr int kDeleteQuestionIcon = 2;

// The first free name among `base`, "base 1" ... "base 97"; none when all are taken.
inline constexpr int kLastNewFolderNumber = 97;
std::optional<QString> FreeNewFolderName(const QString& base, const std::function<bool(const QString&)>& taken);

// Copy to the other side (F6): how the selection of the source pane goes to the destination.
enum class ECopyRoute {
    kNone,            // nothing fits (a pane that shows no folder, a search's results)
    kOutOfPlace,      // copied out by the place the source shows (PlaceItems), into a folder or to a server
    kIntoPlace,       // added by the place the destination shows (PlaceItems)
    kLocalCopier,     // between two local folders, on the local copier
    kUpload,          // local to a server, through the queue
    kDownload,        // a server's items into the local folder, through the queue
    kSiteToSite,      // server to server
};
struct PaneLocation;
ECopyRoute CopyRouteFor(const PaneLocation& source, const PaneLocation& destination);
// The same for the panes' types and whether each shows an archive.
ECopyRoute CopyRouteFor(int sourceType, bool sourceArchive, int destinationType, bool destinationArchive);

class PaneFileActions final : CommandFamily {
public:
    // `archives`: the archives the window's local panes show (members are deleted there).
    PaneFileActions(MainWndFtp& layer, seams::Workspace& workspace);
    ~PaneFileActions();

    // ---- Delete
    // The pane's selection (no rows) or the given rows. A server's items and
    // an archive's members are asked about first; local items go to the Trash at once;
    // removable and network volumes of the volume list are ejected.
    void DeleteItems(browser::NFileBrowser* pane, std::vector<browser::NFileBrowserRow*> rows = {});
    // Deletes the entries of the list as if the question had been answered Yes.
    void DeleteItemsFromList(browser::NFileBrowser* pane, const CFileInfoList* list);

    // ---- New folder
    // False when nothing was made or proposed.
    bool NewFolder(browser::NFileBrowser* pane);
    // The name typed for a row; only a new folder's row takes it here.
    // True when the row was a new folder's.
    bool NewItemNamed(browser::NFileBrowser* pane, browser::NFileBrowserRow* row, const QString& name);
    // The typing was cancelled: a server's proposal goes, a local folder just made is removed.
    void NewItemCreationAborted(browser::NFileBrowser* pane, browser::NFileBrowserRow* row);

    // ---- Folder sizes
    // A server's folders one command after another; local ones on the
    // pane's counter. False when nothing is counted (no folder selected, or a count runs).
    bool CalcDirSize(browser::NFileBrowser* pane);

    // ---- Selection
    // By the menu item's tag: 1 select by a pattern, 2 deselect by a
    // pattern (both asked, the last pattern proposed), 3 all, 4 none, 5 invert,
    // 10 close every open folder.
    void SelectItems(browser::NFileBrowser* pane, int tag);
    enum ESelectTag : int {
        kSelectPattern = 1, kDeselectPattern = 2, kSelectAll = 3, kSelectNone = 4, kInvert = 5, kCollapse = 10
    };

    // ---- Go to
    // The menu's codes: 2 the top of the disk or server, 3 the home folder,
    // 4 the applications, 6 the documents, 7 the desktop.
    enum EGoTo : int { kGoRoot = 2, kGoHome = 3, kGoApplications = 4, kGoDocuments = 6, kGoDesktop = 7 };
    struct SGoTo {
        browser::NFileBrowser* pane = nullptr;
        QString folder;
    };
    // Which pane opens which folder: a server's own top and home in a remote
    // pane; a local place in the pane, or, from a remote pane, in the local
    // pane beside it. None when nothing fits. A local place is looked for on the
    // pane's worker; `then` runs on the main thread (not at all if the pane went).
    void GoToFolder(browser::NFileBrowser* pane, int code, std::function<void(std::optional<SGoTo>)> then) const;

    // ---- View
    // The local files of the selection to show now; for a server's one file,
    // none: it is fetched first and FetchedForView names it at its end.
    // What the files are for: a look in a viewer (View), their
    // application (Open) or the preview panel (space in a pane; folders too).
    enum class EViewUse { kView, kOpen, kPreview };
    QStringList ViewFile(browser::NFileBrowser* pane, EViewUse use = EViewUse::kView);
    // A remote file of the pane is being fetched for a look or its application.
    bool FetchingForView(const browser::NFileBrowser* pane) const { return fViewFetches.count(pane) != 0; }
    struct SFetched {
        QString path;
        EViewUse use = EViewUse::kView;
    };
    // After a command of the pane ended: the fetched file to show, if this was its fetch.
    std::optional<SFetched> FetchedForView(browser::NFileBrowser* pane, int command, int error);

    // ---- Duplicate window
    // Where a new window's left pane opens to show what the pane shows: a
    // local folder with the selected names, or the server with the folder to
    // open after its log-in (with one item selected, that item's folder).
    struct SPlace {
        bool remote = false;
        std::string localFolder;
        QStringList selected;
        std::shared_ptr<const CServerInfo> server;  // with the password the pane logged in with
        QString remoteFolder;
    };
    static std::optional<SPlace> PlaceOf(browser::NFileBrowser* pane);

    // ---- Symbolic links
    // Each selected local item gets a link beside it named "<name> alias";
    // answers how many were made.
    int MakeAlias(browser::NFileBrowser* pane);
    // Downloads the remote paths (the pane's names) into the local folder with
    // the pane's own client; false when nothing began.
    bool DownloadFilesFromArray(const QStringList& remotePaths, const QString& destination,
                                browser::NFileBrowser* pane);

private:
    // Deletes the rows through the pane's command, on a server or in an archive alike.
    void RemoveItems(browser::NFileBrowser* pane, const std::vector<browser::NFileBrowserRow*>& rows);
    void MoveToTrash(browser::NFileBrowser* pane, const std::vector<browser::NFileBrowserRow*>& rows, bool fromMenu);
    bool NewRemoteFolder(browser::NFileBrowser* pane);
    // A new folder in an S3 bucket list is a bucket: a name the service
    // refuses is explained, and the row's name is edited again.
    void AskBucketNameAgain(browser::NFileBrowser* pane, const QString& rowName);
    bool NewLocalFolder(browser::NFileBrowser* pane);
    bool CalcLocalDirSize(browser::NFileBrowser* pane);
    // False when none of the rows is a volume that can be ejected.
    bool EjectVolumes(browser::NFileBrowser* pane, const std::vector<browser::NFileBrowserRow*>& rows);

    seams::Workspace& fWorkspace;
    std::unique_ptr<VolumeEjector> fEjector;
    // The file each pane fetches to show.
    std::map<const browser::NFileBrowser*, SFetched> fViewFetches;
};

}  // namespace window
