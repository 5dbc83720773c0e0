/*
 * Carries out the file commands of a browser pane: deleting, ejecting, making folders, counting
 * sizes, selecting, going to places, viewing, linking and downloading. Commands that depend on the
 * place ask LocationOf what the pane shows, then either call the local disk and desktop directly
 * or start a command on the pane's client through BeginAsyncCommand. Sheets and slow look-ups
 * finish in callbacks, which carry paths and names instead of row pointers. A new folder takes two
 * steps: a row is added for editing, then NewItemNamed or NewItemCreationAborted settles it.
 * Viewing a server's file is split likewise: ViewFile records the fetch in fViewFetches, and
 * FetchedForView takes the record out when the fetch ends.
 */
#include "window/ClientFacts.h"
#include "window/PaneFileActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "browser/BrowserTypes.h"
#include "browser/LocalFolderSizer.h"
#include "browser/NFileBrowserRow.h"
#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "protocols/s3/S3Paths.h"
#include "seams/DesktopSignals.h"
#include "seams/UStringQt.h"
#include "seams/WindowFace.h"
#include "seams/Workspace.h"
#include "services/NPrefs.h"
#include "services/ui/logic/QuestionText.h"
#include "window/InfoCommands.h"
#include "window/PaneLocation.h"
#include "seams/PaneFacts.h"
#include "window/RemoveList.h"
#include "window/TransferList.h"
#include "window/VolumeEject.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace window {

namespace {

// The two bits together mark a folder whose name is not settled yet. IsNewItem looks for the pair,
// and NewItemNamed clears kEntryStandardIcon once a local folder has its name.
constexpr std::uint32_t kNewFolderBits = browser::kEntryFolder | browser::kEntryStandardIcon;
// Folders, links and servers have sizes to count.
constexpr std::uint32_t kCountedBits = browser::kEntryFolder | browser::kEntryLink | browser::kEntryServer;
constexpr unsigned kOneButton = 1;
constexpr int kStopIcon = 0;
// With a umask of 022, for example, mkdir makes the folder with mode 0755.
constexpr mode_t kLocalFolderMode = 0777;  // the umask takes its share

// Comparing with the whole mask matters: an ordinary folder carries kEntryFolder alone, and a test
// for non-zero would take it for a new one. NewItemCreationAborted relies on this before it
// removes a directory.
bool IsNewItem(const NFileBrowserRow* row) {
    return row && row->iItemID && (row->iItemID->attributes & kNewFolderBits) == kNewFolderBits;
}

// Null pointers are dropped as well, so callers may dereference what is left. The vector is taken
// by value: a caller that does not move its list in keeps it unchanged.
std::vector<NFileBrowserRow*> WithoutUpRow(std::vector<NFileBrowserRow*> rows) {
    std::erase_if(rows, [](const NFileBrowserRow* row) { return !row || row->IsUpRow(); });
    return rows;
}

// The row to select once the chosen rows are gone: the one after the last
// of them, else the one before the first; none when nothing is left.
QString NameAfterRemoving(const NFileBrowser& pane, const std::vector<NFileBrowserRow*>& removed) {
    // Rows are matched by pointer, so this has to run while the pane still shows them. With a, b,
    // c, d shown, removing b and c gives first 1 and last 2, so d is chosen; removing c and d
    // leaves nothing after index 3, so b is. Removing a and c also gives d, since a gap between
    // removed rows is not considered.
    const std::vector<NFileBrowserRow*> shown = pane.VisibleRows();
    int first = -1, last = -1;
    for (int i = 0; i < int(shown.size()); ++i) {
        if (std::find(removed.begin(), removed.end(), shown[i]) == removed.end()) continue;
        if (first < 0) first = i;
        last = i;
    }
    // None of the removed rows is visible, so there is no position to choose a neighbour from.
    if (last < 0) return {};
    if (last + 1 < int(shown.size())) return shown[last + 1]->RelativePath();
    // The up row is no item, so when it alone precedes the removed rows nothing is selected.
    if (first > 0 && !shown[first - 1]->IsUpRow()) return shown[first - 1]->RelativePath();
    return {};
}

// "docs/old/a.txt" gives "docs/old". A name without a slash lies in the pane's own folder and
// gives an empty string, which the callers rely on.
QString ParentOf(const QString& relativePath) {
    const int cut = relativePath.lastIndexOf(u'/');
    return cut < 0 ? QString() : relativePath.left(cut);
}

}  // namespace

ECopyRoute CopyRouteFor(const PaneLocation& source, const PaneLocation& destination) {
    // Nothing goes from or into a pane that shows no folder, nor a search's hits.
    const auto holdsItems = [](const PaneLocation& place) {
        return place.kind != ELocationKind::kNone && place.kind != ELocationKind::kFindResults;
    };
    if (!holdsItems(source) || !holdsItems(destination)) return ECopyRoute::kNone;
    // The order of these tests decides the route. The two special places come before the disk
    // tests, so a destination that adds dropped items gets kIntoPlace even when both sides are on
    // disk. After the test for two disk places, one onDisk side is enough to tell an upload from a
    // download.
    if (source.dragsOutCopies) return ECopyRoute::kOutOfPlace;
    if (destination.addsDroppedItems) return ECopyRoute::kIntoPlace;
    if (source.onDisk && destination.onDisk) return ECopyRoute::kLocalCopier;
    if (source.onDisk) return ECopyRoute::kUpload;
    if (destination.onDisk) return ECopyRoute::kDownload;
    return ECopyRoute::kSiteToSite;
}

ECopyRoute CopyRouteFor(int sourceType, bool sourceArchive, int destinationType, bool destinationArchive) {
    PaneFacts source, destination;
    source.type = sourceType;
    // The archive flag counts just for a local pane; with any other type it is ignored. The
    // remaining facts keep their defaults, and the other overload then applies the same rules to
    // both forms.
    source.zipListing = sourceType == browser::kPaneLocal && sourceArchive;
    destination.type = destinationType;
    destination.zipListing = destinationType == browser::kPaneLocal && destinationArchive;
    return CopyRouteFor(LocationOf(source), LocationOf(destination));
}

// The singular text is for exactly one item. DeleteItems returns before this on an empty
// selection, so it does not ask about zero items.
const char* DeleteQuestionKey(std::size_t count) { return count == 1 ? "MsgRemove1" : "MsgRemove"; }

std::optional<QString> FreeNewFolderName(const QString& base, const std::function<bool(const QString&)>& taken) {
    // `taken` is called until it answers false, at most 98 times: once for the bare base, then for
    // the numbers 1 to 97. If "Docs" and "Docs 1" are taken, the answer is "Docs 2".
    if (!taken(base)) return base;
    for (int number = 1; number <= kLastNewFolderNumber; ++number) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(number);
        if (!taken(name)) return name;
    }
    return std::nullopt;
}

const char* EjectFailureKey(int failures) {
    // Null stands for no failure, which lets EjectVolumes use the key itself as its condition.
    if (failures <= 0) return nullptr;
    return failures == 1 ? "DiscInUse" : "DiscsInUse";
}

// The workspace is kept as a reference, so it must outlive this object.
PaneFileActions::PaneFileActions(MainWndFtp& layer, seams::Workspace& workspace)
    : CommandFamily(layer), fWorkspace(workspace),
      fEjector(std::make_unique<VolumeEjector>()) {}

// Defined here because the header just forward-declares VolumeEjector, and unique_ptr needs the
// complete type to destroy it.
PaneFileActions::~PaneFileActions() = default;

// ---------------------------------------------------------------- delete

void PaneFileActions::DeleteItems(NFileBrowser* pane, std::vector<NFileBrowserRow*> rows) {
    if (!pane || pane->Locked()) return;
    // Noted before the selection fills `rows`: MoveToTrash later uses it to decide whether a
    // neighbouring row is selected after the removal.
    const bool fromMenu = rows.empty();
    if (fromMenu) rows = pane->SelectedRows();
    rows = WithoutUpRow(std::move(rows));
    // Reached as well when the up row was the whole selection.
    if (rows.empty()) return;
    const PaneLocation place = LocationOf(*pane);
    // The volume list has no items to delete; its removable volumes are ejected.
    if (place.ejects) {
        EjectVolumes(pane, rows);
        return;
    }
    if (place.trashes) {
        MoveToTrash(pane, rows, fromMenu);
        return;
    }
    if (!place.deletes) return;
    // The rows are found again by their paths: the pane may list anew while the question is up.
    QStringList paths;
    for (const NFileBrowserRow* row : rows) paths << row->RelativePath();
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Question;
    request.message = QuestionText::Fill(Text(DeleteQuestionKey(rows.size())), rows.front()->iName);
    request.buttons = kDeleteQuestionButtons;
    request.icon = kDeleteQuestionIcon;
    fEnv.face.ask(request, [this, pane, paths, place](const seams::SheetAnswer& answer) {
        // The answer may come after the pane has closed, so Alive is tested before the pointer is
        // used.
        if (answer.code != seams::kSheetOK || !Alive(pane)) return;
        // Paths taken in one kind of place must not be looked up in another, for instance when the
        // pane went from a server to a local folder while the question was up.
        if (LocationOf(*pane).kind != place.kind) return;
        // A path that no longer has a row is passed over; the others are still removed.
        std::vector<NFileBrowserRow*> chosen;
        for (const QString& path : paths)
            if (NFileBrowserRow* row = pane->GetRowNamed(path)) chosen.push_back(row);
        RemoveItems(pane, chosen);
    });
}

void PaneFileActions::DeleteItemsFromList(NFileBrowser* pane, const CFileInfoList* list) {
    if (!pane || !list || list->Empty()) return;
    std::vector<NFileBrowserRow*> rows;
    for (int i = 0; i < list->GetCount(); ++i) {
        const FileInfoClass* entry = list->At(i);
        if (!entry) continue;
        // Rows are looked up by the name the pane shows, so the display name comes first and the
        // plain name stands in when it is empty. Entries without a matching row are skipped.
        const QString name = entry->displayName.IsEmpty() ? QString::fromStdString(entry->name.str())
                                                          : QString::fromStdString(entry->displayName.ToUTF8());
        if (NFileBrowserRow* row = pane->GetRowNamed(name)) rows.push_back(row);
    }
    rows = WithoutUpRow(std::move(rows));
    if (rows.empty()) return;
    const PaneLocation place = LocationOf(*pane);
    // No question is asked on this way. A server's rows go through the pane's command and local
    // ones to the Trash; in any other place nothing happens. Passing false for fromMenu leaves the
    // selection alone.
    if (place.kind == ELocationKind::kServer) RemoveItems(pane, rows);
    else if (place.trashes) MoveToTrash(pane, rows, false);
}

bool PaneFileActions::EjectVolumes(NFileBrowser* pane, const std::vector<NFileBrowserRow*>& rows) {
    std::vector<VolumeEjector::SVolume> volumes;
    for (const NFileBrowserRow* row : rows) {
        // The volume number comes from the row's spec, so a row without one cannot be ejected.
        if (!row->iItemID || !row->iItemID->spec) continue;
        const std::int16_t volume = row->iItemID->spec->volume;
        VolumeEjector::SVolume eject;
        eject.name = row->iName;
        // The mount's root and source are read into the record before the eject starts, so the
        // ejector works from its own records and not from the rows.
        if (CMacFS::IsEjectable(volume) && CMacFS::GetVolumeMount(volume, eject.root, eject.source))
            volumes.push_back(std::move(eject));
    }
    if (volumes.empty()) return false;
    // The panes are fetched anew when the ejector reports back, so the refresh does not depend on
    // `pane` still being there; just the failure sheet needs it alive.
    return fEjector->Eject(std::move(volumes), [this, pane](const QStringList& failed) {
        // Every volume list of the window shows what is mounted now.
        for (NFileBrowser* shown : Panes())
            if (shown && LocationOf(*shown).kind == ELocationKind::kVolumes)
                shown->ShowLocalFolderAsync(plat::FSSpec{0, {}});
        // A non-null key means at least one failure, so failed.front() has an entry to read. With
        // several failures the first name is still the one handed over.
        if (const char* key = EjectFailureKey(int(failed.size())); key && Alive(pane))
            ShowSheetFromRes(key, failed.front(), kEjectFailureButtons, kEjectFailureIcon);
    });
}

void PaneFileActions::RemoveItems(NFileBrowser* pane, const std::vector<NFileBrowserRow*>& rows) {
    // An item inside a chosen folder goes with that folder, so it gets no entry of its own. The
    // command's list and the folders to relist are both built from this reduced set.
    const std::vector<NFileBrowserRow*> kept = RowsWithoutNested(WithoutUpRow(rows));
    const std::shared_ptr<CFileInfoList> list = RemoveListFor(*pane, kept);
    if (!list) return;
    // Each folder that held a removed item is listed again once the command ends.
    std::set<QString> folders;
    // The set keeps one request per folder: "docs/a", "docs/b" and "c" give "docs" and the empty
    // string, which stands for the pane's own folder.
    for (const NFileBrowserRow* row : kept) folders.insert(ParentOf(row->RelativePath()));
    SCommandParam param;
    param.list = list;
    // The mark goes on before the command begins and is taken back if it does not, so a refused
    // command leaves the pane unmarked.
    pane->SetRelistMark(true);
    if (!BeginAsyncCommand(cmdRemoveFiles, param, pane)) {
        pane->SetRelistMark(false);
        return;
    }
    // Asked for once the command has begun; after a refusal there is nothing to relist.
    for (const QString& folder : folders) pane->ListingRequest(QLatin1String(browser::kTagRelist) + folder);
}

void PaneFileActions::MoveToTrash(NFileBrowser* pane, const std::vector<NFileBrowserRow*>& rows, bool fromMenu) {
    // Worked out before the first item moves, while the removed rows still have their places among
    // the visible ones. An empty name means the selection is left as it is.
    const QString selectAfter = fromMenu ? NameAfterRemoving(*pane, rows) : QString();
    QStringList errors;
    for (const NFileBrowserRow* row : rows) {
        if (!row->iItemID || !row->iItemID->spec) continue;
        int error = 0;
        // One failure does not stop the rest. The error number is reset for each row, so a reason
        // cannot carry over from the row before.
        if (fWorkspace.moveToTrash(row->iItemID->spec->path, nullptr, &error)) continue;
        const bool folder = row->iItemID->attributes & browser::kEntryFolder;
        // A refusal of the folder's rights reads as such; any other failure gives the system's reason.
        const bool refused = error == EACCES || error == EPERM || error == EROFS;
        const QString reason = refused ? Text("MsgAccessDeny") : QString::fromLocal8Bit(std::strerror(error));
        errors << QuestionText::Fill(Text(folder ? "MsgRemoveErr1" : "MsgRemoveErr2"), QStringList{row->iName, reason});
    }
    // The sound is for a run without a failure. If one item of ten stays behind, the sheet appears
    // instead, though nine have gone.
    if (errors.isEmpty()) {
        fEnv.sound.play(QString::fromLatin1(MainWndFtp::kDeleteSound));
    } else {
        seams::SheetRequest request;
        request.kind = seams::SheetKind::Alert;
        request.title = Text("MsgMoveErrM");
        request.message = errors.join(u'\n');
        request.icon = kStopIcon;
        request.buttons = question::kMaskOk;  // what failed is told, nothing is asked
        fEnv.face.ask(request, [](const seams::SheetAnswer&) {});
    }
    // The folders that held the items show it at once; the watcher would a moment later.
    std::set<QString> folders{pane->CurrentPathString()};
    // Rows inside opened subfolders carry a relative path. With the pane at /home/me, "docs/a.txt"
    // adds /home/me/docs to the folders to refresh. The set holds each folder once, and the pane's
    // own is in it from the start.
    for (const NFileBrowserRow* row : rows)
        if (const QString parent = ParentOf(row->RelativePath()); !parent.isEmpty())
            folders.insert(pane->CurrentPathString() + u'/' + parent);
    // The row after the removed ones is selected once the shown folder's rows have merged.
    for (const QString& folder : folders) {
        // The selection is tied to the refresh of the pane's own folder alone, so it is made once.
        // The callback holds the row's name, since a row pointer might not last through the new
        // listing.
        if (folder != pane->CurrentPathString() || selectAfter.isEmpty()) pane->FolderChanged(folder);
        else pane->FolderChanged(folder, [pane, selectAfter] { pane->SelectItem(selectAfter); });
    }
}

// ---------------------------------------------------------------- new folder

bool PaneFileActions::NewFolder(NFileBrowser* pane) {
    if (!pane || pane->Locked()) return false;
    if (LocationOf(*pane).onServer) return NewRemoteFolder(pane);
    if (LocationOf(*pane).showsLocalFolders) return NewLocalFolder(pane);
    return false;
}

bool PaneFileActions::NewRemoteFolder(NFileBrowser* pane) {
    if (!pane->ClientConnected()) return false;
    // The proposal is checked against what the pane knows, since nothing has been asked of the
    // server yet.
    const std::optional<QString> name =
        FreeNewFolderName(Text("NewFold"), [pane](const QString& name) { return pane->FileNameExists(name); });
    if (!name) return false;
    // The shown name and the name sent to the server can differ. An empty result means there is
    // none to send, and the command ends before a row is added.
    const std::string real = pane->RealFileName(*name);
    if (real.empty()) return false;
    // NewItemNamed sets this again to the typed name, and NewItemCreationAborted clears it.
    pane->SetSelectRemoteOn(*name);
    // Nothing goes to the server until the name is typed.
    const plat::UString shown = seams::ToUString(*name);
    auto* entry = new FileInfoClass(real.c_str(), 0, kNewFolderBits, &shown,
                                    static_cast<const plat::UTCDateTime*>(nullptr), "", "");
    // Editing is switched on just for this call and then put back, so the new row can be named in
    // a pane that does not otherwise allow edits.
    const bool editable = pane->Editable();
    pane->SetEditable(true);
    pane->AddAndEditNewItem(entry);
    pane->SetEditable(editable);
    return true;
}

bool PaneFileActions::NewLocalFolder(NFileBrowser* pane) {
    // A pane can show local folders without standing in one on disk, and then there is no
    // directory to make the new one in.
    if (!LocationOf(*pane).diskFolder) return false;
    const std::string folder = pane->CurrentDirSpec().path;
    if (folder.empty()) return false;
    const QDir dir(QFile::decodeName(folder.c_str()));
    // The disk itself is asked, so a file the pane does not show also counts as taken.
    // QFileInfo::exists answers false for a link that points nowhere; mkdir then fails with EEXIST
    // and the general message appears.
    const std::optional<QString> name =
        FreeNewFolderName(Text("NewFold"), [&dir](const QString& name) { return QFileInfo::exists(dir.filePath(name)); });
    if (!name) return false;
    const std::string path = QFile::encodeName(dir.filePath(*name)).toStdString();
    if (::mkdir(path.c_str(), kLocalFolderMode) != 0) {
        // errno must be read before another system call can overwrite it. Missing rights get a
        // text of their own.
        ShowSheetFromRes(errno == EACCES || errno == EPERM ? "MsgCreateErr2" : "MsgCreateErr", QString(), kOneButton,
                         kStopIcon);
        return false;
    }
    plat::FSSpec spec;
    if (!CMacFS::MakeSpecFromPath(path.c_str(), &spec, nullptr)) return false;
    // Zeroed first, so if stat fails the entry gets time 0 and inode 0 instead of stray values.
    struct stat made {};
    ::stat(path.c_str(), &made);
    const plat::UTCDateTime now = plat::UnixToUTCDateTime(made.st_mtime);
    auto* entry = new FileInfoClass(&spec, QFile::encodeName(*name).constData(), 0, kNewFolderBits, &now, "",
                                    std::uint64_t(made.st_ino));
    entry->displayName = seams::ToUString(*name);
    pane->AddAndEditNewItem(entry);
    return true;
}

// True means the name was dealt with here, even if the folder was refused or could not be made.
// False leaves the row to the caller as an ordinary rename.
bool PaneFileActions::NewItemNamed(NFileBrowser* pane, NFileBrowserRow* row, const QString& name) {
    if (!pane || !IsNewItem(row)) return false;
    // A slash would name a place in another folder. Such a name, like an empty one, counts as a
    // cancelled edit, which also removes a local folder already made.
    if (name.isEmpty() || name.contains(u'/')) {
        NewItemCreationAborted(pane, row);
        return true;
    }
    if (LocationOf(*pane).onServer) {
        const std::string real = pane->RealFileName(name);
        if (real.empty()) {
            NewItemCreationAborted(pane, row);
            return true;
        }
        // Checked on the name as it would be sent. The row stays, and its own name is passed on so
        // that the edit can be opened again.
        if (pane->ShowsS3Buckets() && !s3::IsValidNewBucketName(real)) {
            AskBucketNameAgain(pane, row->iName);
            return true;
        }
        // The listing will show the folder under the typed name, so the name to select moves from
        // the proposal to this one before the command begins.
        pane->SetSelectRemoteOn(name);
        // The listing after the folder is made replaces the proposal.
        if (!BeginAsyncCommand(cmdMkd, SCommandParam::Texts({real}), pane)) NewItemCreationAborted(pane, row);
        return true;
    }
    if (!row->iItemID->spec) return true;
    const QString from = QFile::decodeName(row->iItemID->spec->path.c_str());
    // The folder already exists under the proposed name, so naming it is a rename within the same
    // parent: /home/me/Docs 1 with "Work" typed becomes /home/me/Work.
    const QString to = QFileInfo(from).dir().filePath(name);
    // Keeping the proposed name needs no rename. Without this test the existence check below would
    // find the folder itself and report a failure.
    if (to != from) {
        // An existing item is not replaced. On failure the folder keeps its proposed name and the
        // row its new-folder bits.
        if (QFileInfo::exists(to) || !QFile::rename(from, to)) {
            ShowSheetFromRes("MsgCreateErr", QString(), kOneButton, kStopIcon);
            return true;
        }
    }
    // The folder is a plain one now: the listing shows it under its name.
    row->iItemID->attributes &= ~browser::kEntryStandardIcon;
    // The row takes its name from the folder's next listing, then is selected.
    pane->FolderChanged(pane->CurrentPathString(), [pane, name] { pane->SelectItem(name); });
    return true;
}

void PaneFileActions::AskBucketNameAgain(NFileBrowser* pane, const QString& rowName) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Alert;
    request.title = Text("S3BucketShort");
    request.message = Text("S3BucketShort2");
    request.icon = kStopIcon;
    request.buttons = question::kMaskOk;  // the name is edited again either way
    // There is nothing to choose, so the answer is ignored. The row is found again by name, since
    // its pointer may not outlast the sheet, and editing is switched on for the call as in
    // NewRemoteFolder.
    fEnv.face.ask(request, [this, pane, rowName](const seams::SheetAnswer&) {
        if (!Alive(pane)) return;
        const bool editable = pane->Editable();
        pane->SetEditable(true);
        pane->RefreshAndEditNewItem(rowName);
        pane->SetEditable(editable);
    });
}

void PaneFileActions::NewItemCreationAborted(NFileBrowser* pane, NFileBrowserRow* row) {
    // This guard keeps an ordinary folder's row, and the directory behind it, out of reach of the
    // removal below.
    if (!pane || !IsNewItem(row)) return;
    // rmdir takes away empty directories alone. If something has been put inside meanwhile, the
    // folder stays on disk although its new row goes.
    if (LocationOf(*pane).showsLocalFolders && row->iItemID->spec) {
        // Made a moment ago and still empty, it goes again.
        ::rmdir(row->iItemID->spec->path.c_str());
    }
    if (LocationOf(*pane).onServer) pane->SetSelectRemoteOn(QString());
    // Last, because the row's attributes and spec are read above and it must not be used after its
    // removal.
    pane->RemoveNewItem(row);
}

// ---------------------------------------------------------------- folder sizes

bool PaneFileActions::CalcDirSize(NFileBrowser* pane) {
    if (!pane) return false;
    if (LocationOf(*pane).showsLocalFolders) return CalcLocalDirSize(pane);
    if (!LocationOf(*pane).onServer) return false;
    // Sizes still waiting mean a count is under way for this pane, and a second one is refused.
    if (!State(pane).sizes.Empty()) return false;
    CFileInfoList folders;
    for (const NFileBrowserRow* row : WithoutUpRow(pane->SelectedRows())) {
        // Any one of the three bits is enough here, unlike the full match in IsNewItem; plain
        // files have none of them and are skipped.
        if (!row->iItemID || !(row->iItemID->attributes & kCountedBits)) continue;
        const std::string real = pane->RealFileName(row->RelativePath());
        if (real.empty()) continue;
        // A copy, because its names are replaced by paths: the real one for the server and the
        // relative one that identifies the row. The pane's own entry stays as it is.
        auto* entry = new FileInfoClass(*row->iItemID);
        entry->name = real.c_str();
        entry->displayName = seams::ToUString(row->RelativePath());
        folders.Add(entry);
    }
    if (folders.Empty()) return false;
    // The list lives in this call's frame, so it can be used just until CalcMultiDirSize returns.
    return fLayer.Info().CalcMultiDirSize(nullptr, &folders, pane);
}

bool PaneFileActions::CalcLocalDirSize(NFileBrowser* pane) {
    if (!LocationOf(*pane).countsLocally) return false;
    browser::LocalFolderSizer& sizer = pane->LocalSizer();
    // Either sign means a count is running: folders still waiting in the sizer, or the timer that
    // collects this pane's totals.
    if (sizer.WaitingCount() > 0 || fLayer.Sink().CounterTimerRunning(pane)) return false;
    const QString counting = Text("CalcIndicator");
    for (const NFileBrowserRow* row : WithoutUpRow(pane->SelectedRows())) {
        if (!row->iItemID || !row->iItemID->spec || !(row->iItemID->attributes & kCountedBits)) continue;
        // The sizer gets the place on disk to count and the relative path, by which the row is
        // also found to show the counting text.
        sizer.Add(*row->iItemID->spec, row->RelativePath());
        pane->ChangeSizeItem(row->RelativePath(), counting);
    }
    // With nothing to count there is no timer to start; a running timer would make the next call
    // refuse.
    if (!sizer.Start()) return false;
    // The window's poll writes each total into its row as the counter finishes it.
    fLayer.Sink().StartCounterTimer(pane);
    return true;
}

// ---------------------------------------------------------------- selection

void PaneFileActions::SelectItems(NFileBrowser* pane, int tag) {
    if (!pane) return;
    switch (tag) {
        case kSelectAll: pane->SelectAll(); return;
        case kSelectNone: pane->UnselectAll(); return;
        case kInvert: pane->InvertSelection(); return;
        case kCollapse: pane->CollapseFolders(); return;
        // The two pattern tags go on to the prompt below; the others are done at once, and an
        // unknown tag does nothing.
        case kSelectPattern: case kDeselectPattern: break;
        default: return;
    }
    const bool select = tag == kSelectPattern;
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Prompt;
    request.message = Text(select ? "ExpandSel" : "ShrinkSel");
    request.title = Text("WldCrdTip");
    // Proposes the last pattern used; without preferences the field starts empty.
    if (gPrefs) request.text = seams::ToQString(gPrefs->LastSel());
    fEnv.face.ask(request, [this, pane, select](const seams::SheetAnswer& answer) {
        // An empty pattern counts as a cancel, so it neither changes the selection nor replaces
        // the stored pattern.
        if (answer.code != seams::kSheetOK || answer.text.isEmpty() || !Alive(pane)) return;
        if (gPrefs) gPrefs->SetLastSel(seams::ToUString(answer.text));
        pane->SelectGroup(answer.text, select);
    });
}

// ---------------------------------------------------------------- go to

void PaneFileActions::GoToFolder(NFileBrowser* pane, int code, std::function<void(std::optional<SGoTo>)> then) const {
    // On each early return `then` is called at once, before this method returns; for a local
    // folder it is called later, after the look at the disk. Callers must cope with both.
    if (!pane) return then(std::nullopt);
    // Just the top and home have a meaning on the server. The other codes fall through to the
    // local part below, even from a remote pane.
    if (LocationOf(*pane).onServer && (code == kGoRoot || code == kGoHome)) {
        if (!pane->ClientConnected() || !pane->Ftp()) return then(std::nullopt);
        if (code == kGoHome) {
            const std::string& home = pane->CommandState().remoteHome;
            if (home.empty()) return then(std::nullopt);
            return then(SGoTo{pane, QString::fromStdString(pane->RemoteToDisplay(home.c_str()))});
        }
        // The top is spelled in the server's own path style; on VMS, [000000] is the top directory
        // of a volume.
        switch (window::ClientFactsOf(*pane).pathType) {
            case kSrvTypeDOS: return then(SGoTo{pane, QStringLiteral("\\")});
            case kSrvTypeVMS: return then(SGoTo{pane, QStringLiteral("[000000]")});
            default: return then(SGoTo{pane, QStringLiteral("/")});
        }
    }
    // A place on the local disk: from a remote pane, in the local pane beside it.
    NFileBrowser* local = pane;
    if (!LocationOf(*pane).showsLocalFolders) {
        // The folder then opens in the other pane, so the result names `local`, not the pane the
        // command came from.
        local = Opposite(pane);
        if (!local || !LocationOf(*local).showsLocalFolders) return then(std::nullopt);
    }
    QString folder;
    switch (code) {
        case kGoRoot: folder = QStringLiteral("/"); break;
        case kGoHome: folder = QDir::homePath(); break;
        case kGoApplications: folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation); break;
        case kGoDocuments: folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
        case kGoDesktop: folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); break;
        default: return then(std::nullopt);
    }
    // QStandardPaths gives an empty string when it cannot determine a location.
    if (folder.isEmpty()) return then(std::nullopt);
    // Whether it is there is asked on the pane's worker: the folder may lie on a hung mount.
    local->LookAtDisk([local, folder, then = std::move(then)]() -> std::function<void()> {
        // Runs on the worker and touches just the path. The pane and `then` are left to the
        // function it returns.
        const bool there = QFileInfo(folder).isDir();
        return [local, folder, there, then] {
            then(there ? std::optional<SGoTo>(SGoTo{local, folder}) : std::nullopt);
        };
    });
}

// ---------------------------------------------------------------- view

QStringList PaneFileActions::ViewFile(NFileBrowser* pane, EViewUse use) {
    if (!pane || pane->Locked()) return {};
    const std::vector<NFileBrowserRow*> rows = WithoutUpRow(pane->SelectedRows());
    const PaneLocation place = LocationOf(*pane);
    // Local files need no fetch. Folders are left out for kView alone; the other uses get them
    // too.
    if (place.opensInPlace) {
        QStringList paths;
        for (const NFileBrowserRow* row : rows)
            if (row->iItemID && row->iItemID->spec &&
                (use != EViewUse::kView || !(row->iItemID->attributes & browser::kEntryFolder)))
                paths << QFile::decodeName(row->iItemID->spec->path.c_str());
        return paths;
    }
    // One file is fetched at a time, so any other number of selected items yields nothing.
    if (place.kind != ELocationKind::kServer || rows.size() != 1 || !pane->ClientConnected()) return {};
    const NFileBrowserRow* row = rows.front();
    if (!row->iItemID || (row->iItemID->attributes & (browser::kEntryFolder | browser::kEntryServer))) return {};
    // A folder of its own keeps the fetched copy apart from anything of the same name.
    const QString pattern = QDir(QDir::tempPath()).filePath(QStringLiteral("ostrel-view-XXXXXX"));
    // mkdtemp replaces the six X's in this buffer, so it has to be writable, and the real folder
    // name is read from it afterwards.
    QByteArray folder = QFile::encodeName(pattern);
    if (!::mkdtemp(folder.data())) return {};
    const QString destination = QFile::decodeName(folder);
    // The copy arrives under the name the session saves it by (a video's differs from its row's).
    const QString fetched = QString::fromStdString(pane->Ftp()->SavedFileName(row->iName.toStdString()));
    // If the download does not begin, no FetchedForView will follow for it, so the new folder is
    // removed here and nothing is recorded.
    if (!DownloadFilesFromArray({row->RelativePath()}, destination, pane)) {
        QDir(destination).removeRecursively();
        return {};
    }
    // Recorded once the command has begun. There is one record per pane, and FetchingForView
    // answers true while it stands. The empty list returned next means the file comes later.
    fViewFetches[pane] = SFetched{QDir(destination).filePath(fetched), use};
    return {};
}

std::optional<PaneFileActions::SFetched> PaneFileActions::FetchedForView(NFileBrowser* pane, int command, int error) {
    const auto fetch = fViewFetches.find(pane);
    // The end of some other command leaves the record in place for the fetch still to finish.
    if (fetch == fViewFetches.end() || command != cmdGetFiles) return std::nullopt;
    // Copied out before the erase, which destroys the stored record.
    const SFetched fetched = fetch->second;
    fViewFetches.erase(fetch);
    // The record is gone by now whatever the outcome, so a failed fetch does not leave the pane
    // counted as fetching. Success also requires the file to be there under the expected name.
    if (error != FtpNoErr || !QFileInfo(fetched.path).isFile()) return std::nullopt;
    return fetched;
}

// ---------------------------------------------------------------- duplicate window

std::optional<PaneFileActions::SPlace> PaneFileActions::PlaceOf(NFileBrowser* pane) {
    if (!pane) return std::nullopt;
    SPlace place;
    const std::vector<NFileBrowserRow*> rows = WithoutUpRow(pane->SelectedRows());
    const PaneLocation location = LocationOf(*pane);
    if (location.onDisk) {
        // Empty when the pane is on disk but shows no single folder, such as a list of another
        // kind.
        place.localFolder = location.diskFolder ? pane->CurrentDirSpec().path : std::string();
        for (const NFileBrowserRow* row : rows) place.selected << row->RelativePath();
        return place;
    }
    if (location.kind != ELocationKind::kServer || !pane->ClientConnected()) return std::nullopt;
    place.remote = true;
    const window::SClientFacts facts = window::ClientFactsOf(*pane);
    place.server = transferlist::QueueServerRecord(pane->ConnectInfo(), facts.password, facts.account);
    place.remoteFolder = pane->RemotePath();
    // With the pane at /pub and "docs/a.txt" selected the folder becomes /pub/docs; at "/" it
    // becomes /docs, without a doubled slash. An item directly in the pane's folder, or several
    // selected ones, leave the path as it is.
    if (rows.size() == 1) {
        const QString parent = ParentOf(rows.front()->RelativePath());
        if (!parent.isEmpty()) place.remoteFolder += (place.remoteFolder.endsWith(u'/') ? QString() : QStringLiteral("/")) + parent;
    }
    return place;
}

// ---------------------------------------------------------------- symbolic links

int PaneFileActions::MakeAlias(NFileBrowser* pane) {
    if (!pane || !LocationOf(*pane).makesLinks) return 0;
    int made = 0;
    for (const NFileBrowserRow* row : WithoutUpRow(pane->SelectedRows())) {
        if (!row->iItemID || !row->iItemID->spec) continue;
        // The suffix is added to the whole path, so the link lands beside its target: /home/me/a
        // gets "/home/me/a alias". The link stores the target's path as the spec gives it.
        const std::string& target = row->iItemID->spec->path;
        // One that cannot be made (the name is taken, the folder is read-only) is passed over.
        if (::symlink(target.c_str(), (target + " alias").c_str()) == 0) ++made;
    }
    // The pane on the other side may show the same folder, so the local panes are refreshed along
    // with this one.
    for (NFileBrowser* each : Panes())
        if (each && LocationOf(*each).showsLocalFolders) fLayer.RefreshBrowser(each, false);
    pane->FolderChanged(pane->CurrentPathString());
    return made;
}

bool PaneFileActions::DownloadFilesFromArray(const QStringList& remotePaths, const QString& destination,
                                             NFileBrowser* pane) {
    if (!pane || remotePaths.isEmpty() || !LocationOf(*pane).onServer) return false;
    transferlist::SDownload download;
    for (const QString& path : remotePaths) {
        // The entry comes from the pane's own rows, so a path it does not list is skipped and the
        // others still go.
        const NFileBrowserRow* row = pane->GetRowNamed(path);
        if (!row || !row->iItemID) continue;
        download.items.push_back({row->iItemID, path});
    }
    download.localFolder = destination;
    // Not looked at here (it may lie on a mount that hangs): the engine's thread writes into
    // it, and a folder gone fails the command.
    download.folderLookedAt = true;
    download.remotePath = pane->RemotePath();
    // The bytes as the server holds them.
    download.transferType = int(transferlist::download::kModeBinary);
    // Entries are found by the names the pane shows, while the server needs its own; this turns
    // the one into the other as the list is built.
    download.toServer = [pane](const QString& name) { return pane->RealFileName(name); };
    std::optional<transferlist::SList> list = transferlist::MakeDownloadList(download);
    if (!list) return false;
    SCommandParam param;
    // The command runs on after this method returns, so it shares ownership of the list.
    param.list = std::shared_ptr<const CFileInfoList>(std::move(list->list));
    return BeginAsyncCommand(cmdGetFiles, param, pane);
}

}  // namespace window
