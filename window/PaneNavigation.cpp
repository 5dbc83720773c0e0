/*
 * Moves panes between folders, archive levels and server directories, and opens or downloads the
 * items clicked. OpenRow gathers facts about the row and its pane, lets DoubleClickAction choose
 * what to do, and hands the action to the local or the remote handler. Local moves run
 * asynchronously through ShowLocal and remote ones start as commands on fLayer, so true often
 * means that a move has begun, not that it has arrived. With fLinked set, a step down or up is
 * repeated in the opposite pane. History entries and the path selector lead to the same
 * destinations.
 */
#include "window/ClientFacts.h"
#include "window/PaneNavigation.h"
#include "window/PaneLocation.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "seams/UStringQt.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/PathUtil.h"
#include "engine/FtpClient.h"
#include "window/MainWndFtp.h"
#include "window/PlaceLevels.h"
#include "window/PaneTransfers.h"
#include "seams/Workspace.h"
#include "services/NPrefs.h"
#include "tools/ZipNames.h"
#include "tools/ZipTypes.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace {

// Remote path syntax depends on the pane's client, so joining and splitting remote paths take this
// type along.
ESrvTypes PathType(const NFileBrowser* pane) { return window::ClientFactsOf(*pane).pathType; }

QString JoinRemote(const NFileBrowser* pane, const QString& folder, const QString& name) {
    return seams::ToQString(pathutil::StringByAppendingRemotePathComponent(seams::ToUString(folder),
                                                                         seams::ToUString(name), PathType(pane)));
}

// The folder of `from` that lies directly in `to` when `to` is above it (going
// up by any way selects the folder left); empty otherwise.
QString FolderLeftGoingUp(QString from, QString to) {
    // Stops at one character, so the root "/" survives while "/a/b/" becomes "/a/b".
    const auto trimmed = [](QString& path) {
        while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    };
    trimmed(from);
    trimmed(to);
    if (to.isEmpty() || from.size() <= to.size()) return {};
    // The closing slash makes whole components match: "/home/ann" does not lie in "/home/an". The
    // root already ends in one and gets no second.
    const QString above = to.endsWith(u'/') ? to : to + u'/';
    if (!from.startsWith(above)) return {};
    // From "/a/b/c" to "/a" the rest is "b/c", and its first part, "b", is the folder to select.
    return from.mid(above.size()).section(u'/', 0, 0);
}

}  // namespace

PaneNavigation::PaneNavigation(window::MainWndFtp& layer, PaneTransfers& transfers, QObject* parent)
    : QObject(parent), fLayer(layer), fTransfers(transfers) {}

void PaneNavigation::Attach(NFileBrowser& pane) {
    // With the pane as sender and this object as context, Qt drops the connection when either is
    // destroyed, so the captured pointers are valid whenever the lambda runs.
    connect(&pane, &NFileBrowser::historyChosen, this,
            [this, target = &pane](const browser::NBackFwdObject& entry) { Replay(target, entry); });
}

// Returns true once the listing is requested; how it went is known only in the callback. The path
// enters the history when the folder was really shown, and `failed` runs for kFailed alone, not
// for other outcomes.
bool PaneNavigation::ShowLocal(NFileBrowser* pane, const QString& path, const QString& select,
                               std::function<void()> failed) {
    if (!window::LocationOf(*pane).showsLocalFolders) return false;
    // An empty path stands for the list of volumes and is marked by a 0 in the spec's first field;
    // a real path gets 1.
    const plat::FSSpec folder{path.isEmpty() ? std::int16_t(0) : std::int16_t(1), path.toStdString()};
    const QString shown = QString::fromStdString(pane->CurrentLocalFolder());
    // A selection given by the caller wins. Without one, going up selects the folder left: from
    // "/a/b/c" to "/a" that is "b".
    pane->ShowLocalFolderAsync(folder, select.isEmpty() ? FolderLeftGoingUp(shown, path) : select, [pane, path, failed = std::move(failed)](NFileBrowser::ELocalShow shown) {
        if (shown == NFileBrowser::ELocalShow::kShown) pane->History().AddPath(path);
        else if (shown == NFileBrowser::ELocalShow::kFailed && failed) failed();
    });
    return true;
}

bool PaneNavigation::ChangeRemote(NFileBrowser* pane, const QString& path) {
    const std::string real = pane->RealFileName(path);
    // A path that cannot be converted to the server's form is refused here, before any command
    // starts.
    if (real.empty()) return false;
    // Set only on the way up, so a selection that the caller chose before going down stays in
    // force.
    if (const QString left = FolderLeftGoingUp(pane->RemotePath(), path); !left.isEmpty()) pane->SetSelectRemoteOn(left);
    return fLayer.BeginAsyncCommand(cmdCwd, window::SCommandParam::Texts({real}), pane);
}

bool PaneNavigation::OpenFolder(NFileBrowser* pane, const QString& path) {
    if (window::LocationOf(*pane).showsLocalFolders) return ShowLocal(pane, path);
    if (window::LocationOf(*pane).onServer) return ChangeRemote(pane, path);
    // Search hits and a pane with no place are neither local nor on a server, so nothing opens in
    // them.
    return false;
}

bool PaneNavigation::OpenRow(NFileBrowser* pane, NFileBrowserRow* row, bool alt) {
    if (!pane || !row) return false;
    window::SDoubleClickFacts facts;
    facts.paneType = pane->Type();
    facts.attributes = row->iItemID ? row->iItemID->attributes : 0;
    facts.upRow = row->iName == QLatin1String(kParentRowName);
    facts.alt = alt;
    facts.remoteFileAction = gPrefs ? gPrefs->DblClickRFile() : NPrefs::Factory().DblClickRFile();
    facts.locked = window::LocationOf(*pane).onServer && pane->Locked();
    facts.showsArchive = window::LocationOf(*pane).ownLevels;
    // Judged by the file's name alone; the file itself is not read here.
    facts.archiveFile = row->iItemID && row->iItemID->spec &&
                        ZipType(zipnames::LastComponent(row->iItemID->spec->path)) != kZipNone;
    facts.replaying = fReplaying;
    const window::EDoubleClick action = window::DoubleClickAction(facts);
    // The row goes with the listing it opens: its name is kept first.
    const QString name = row->iName;
    const bool local = window::LocationOf(*pane).showsLocalFolders;
    const bool opened = local ? OpenLocalRow(pane, row, action) : OpenRemoteRow(pane, row, action);
    // Only a successful step down or up is followed. Entering an archive file, changing to a link,
    // downloading and editing stay in this pane.
    if (opened && action == window::EDoubleClick::kGoDown) FollowInLinkedPane(pane, name);
    if (opened && action == window::EDoubleClick::kGoUp) FollowInLinkedPane(pane, QLatin1String(kParentRowName));
    return opened;
}

void PaneNavigation::FollowInLinkedPane(NFileBrowser* pane, const QString& name) {
    if (!fLinked || fReplaying) return;
    NFileBrowser* other = fLayer.Opposite(pane);
    if (!other) return;
    // The replay never echoes back, and never opens or downloads a file.
    fReplaying = true;
    // Going up needs no ".." row in the other pane, and GoUpHere, unlike GoUp, does not follow on.
    // Going down needs a row of the same name there; without one the other pane stays where it is.
    if (name == QLatin1String(kParentRowName)) GoUpHere(other);
    else if (NFileBrowserRow* row = other->GetRowNamed(name)) OpenRow(other, row, false);
    fReplaying = false;
}

// The step up for the user's command: GoUpHere moves this pane alone, and the linked pane follows
// only if that worked.
bool PaneNavigation::GoUp(NFileBrowser* pane) {
    if (!GoUpHere(pane)) return false;
    FollowInLinkedPane(pane, QLatin1String(kParentRowName));
    return true;
}

bool PaneNavigation::OpenLocalRow(NFileBrowser* pane, NFileBrowserRow* row, window::EDoubleClick action) {
    using window::EDoubleClick;
    switch (action) {
        case EDoubleClick::kGoUp: return GoUpHere(pane);
        case EDoubleClick::kEnterArchive: return fLevels && fLevels->OpenRow(pane, row);
        case EDoubleClick::kGoDown:
            // Inside an archive a folder is a level of its index, not a path on the disk, so
            // fLevels opens it; without fLevels the answer is false.
            if (window::LocationOf(*pane).ownLevels) return fLevels && fLevels->OpenRow(pane, row);
            if (row->iItemID && row->iItemID->spec) {
                // Copied out of the row, which may be gone with its listing by the time the
                // callback runs.
                const std::string path = row->iItemID->spec->path;
                // A link to a file opens as the file.
                return ShowLocal(pane, QString::fromStdString(path), QLatin1String(kParentRowName),
                                 [guard = QPointer<PaneNavigation>(this), pane, path] {
                                     // The answer can arrive after this object is destroyed, hence
                                     // the guarded pointer.
                                     if (guard) guard->OpenPathBySystem(pane, path);
                                 });
            }
            return OpenBySystem(pane, row);
        case EDoubleClick::kOpenBySystem: return OpenBySystem(pane, row);
        default: return false;
    }
}

bool PaneNavigation::OpenBySystem(NFileBrowser* pane, NFileBrowserRow* row) {
    if (!row->iItemID || !row->iItemID->spec) return false;
    return OpenPathBySystem(pane, row->iItemID->spec->path);
}

bool PaneNavigation::OpenPathBySystem(NFileBrowser* pane, const std::string& path) {
    // Holds for a disk folder and the volumes only. An archive's members are turned away, as they
    // have no file of their own to hand to the desktop.
    if (!fWorkspace || !window::LocationOf(*pane).opensInPlace) return false;
    return fWorkspace->open(QFile::decodeName(path.c_str()));
}

bool PaneNavigation::OpenRemoteRow(NFileBrowser* pane, NFileBrowserRow* row, window::EDoubleClick action) {
    using window::EDoubleClick;
    switch (action) {
        case EDoubleClick::kGoUp: return GoUpHere(pane);
        case EDoubleClick::kGoDown:
            // The client's folder shortcut does not hold for a folder entered through a link.
            if (row->iItemID && (row->iItemID->attributes & browser::kEntryLink)) pane->CommandState().cwdOnLink = true;
            // A folder entered opens with its ".." row selected.
            pane->SetSelectRemoteOn(QLatin1String(kParentRowName));
            // The ".." selection made above survives this call, because ChangeRemote replaces it
            // only when the new path lies above the old one.
            return ChangeRemote(pane, JoinRemote(pane, pane->RemotePath(), row->RelativePath()));
        case EDoubleClick::kChangeToLink: {
            if (!row->iItemID) return false;
            pane->SetSelectRemoteOn(QLatin1String(kParentRowName));
            pane->CommandState().useOfflineBrowsing = true;
            // The link goes out under its entry's own name, not as a joined path, so ChangeRemote
            // and its conversion are bypassed. The selection and the command state are set before
            // the command begins.
            return fLayer.BeginAsyncCommand(cmdCwd2, window::SCommandParam::Texts({row->iItemID->name.c_str()}), pane);
        }
        case EDoubleClick::kDownload: return DownloadSelectedItems(pane, row);
        case EDoubleClick::kOpen:
        case EDoubleClick::kEdit: {
            // The opener works on the selection: the clicked row alone.
            pane->SelectItem(row->iName);
            const auto& opener = action == EDoubleClick::kOpen ? fRemoteOpeners.open : fRemoteOpeners.edit;
            // A missing opener and one that returns false end alike, in the notice below.
            if (opener && opener(*pane)) return true;
            fLayer.ShowNotice(action == EDoubleClick::kOpen ? "MsgRemoteNotOpened" : "MsgRemoteNotEdited", row->iName);
            return false;
        }
        default: return false;
    }
}

// Returns true once the check of the target folder is under way. A folder that turns out to be
// missing is reported later by a notice, not by the result.
bool PaneNavigation::DownloadSelectedItems(NFileBrowser* pane, NFileBrowserRow* clicked) {
    // Into the folder the other (local) pane shows, else the preferences' download folder.
    NFileBrowser* other = fLayer.Opposite(pane);
    QString folder;
    // An archive or the volume list in the other pane is no diskFolder, so the preferences' folder
    // is used then.
    if (other && window::LocationOf(*other).diskFolder)
        folder = QString::fromStdString(other->CurrentDirSpec().path);
    else if (gPrefs)
        folder = QString::fromStdString(gPrefs->DefDownPath().ToUTF8());
    if (folder.isEmpty()) {
        fLayer.ShowNotice("MsgNoDownloadFolder", clicked->iName);
        return false;
    }
    // The selection goes when the row clicked is part of it; else the row alone. Rows are
    // kept by path: the listing may change while the folder is looked at.
    QStringList paths;
    const std::vector<NFileBrowserRow*> selected = pane->SelectedRows();
    // With a, b and c selected, a click on b takes all three, while a click on d takes d alone.
    if (std::find(selected.begin(), selected.end(), clicked) != selected.end())
        for (NFileBrowserRow* row : selected)
            if (row->iItemID && row->iName != QLatin1String(kParentRowName)) paths << row->RelativePath();
    // Also reached when the selection held nothing but the ".." row or rows without an entry.
    if (paths.isEmpty()) paths << clicked->RelativePath();
    // Whether the folder is there is asked on the pane's worker: it may lie on a hung mount.
    pane->LookAtDisk([self = QPointer(this), pane, folder, paths, name = clicked->iName]() -> std::function<void()> {
        // Only the disk test belongs in this outer lambda, since it runs on the worker. Rows,
        // notices and the transfer are left to the function it returns.
        const bool there = QFileInfo(folder).isDir();
        return [self, pane, folder, paths, name, there] {
            if (!self) return;
            PaneNavigation& navigation = *self;
            if (!there) {
                navigation.fLayer.ShowNotice("MsgNoDownloadFolder", name);
                return;
            }
            // The paths are looked up again as rows. Those that have vanished are skipped, and if
            // none is left nothing is copied and no notice appears.
            std::vector<NFileBrowserRow*> rows;
            for (const QString& path : paths)
                if (NFileBrowserRow* row = pane->GetRowNamed(path)) rows.push_back(row);
            if (!rows.empty())
                navigation.fTransfers.CopyRemoteFilesToLocal(rows, *pane, folder, std::nullopt, false, true);
        };
    });
    return true;
}

// Moves this pane alone, by the rules of its place: an archive leaves through fLevels, a disk
// folder by its path, a server folder by a command. The volume list has nothing above it, and
// search hits are refused.
bool PaneNavigation::GoUpHere(NFileBrowser* pane) {
    const window::PaneLocation place = window::LocationOf(*pane);
    if (place.ownLevels) return fLevels && fLevels->GoUp(pane);
    if (place.kind == window::ELocationKind::kVolumes) return false;
    if (place.diskFolder) {
        const QString shown = QString::fromStdString(pane->CurrentDirSpec().path);
        // "/home/ann/docs" leads to "/home/ann" with "docs" selected. At the root cdUp fails, and
        // the empty path then asks for the volumes.
        QDir folder(shown);
        // Above the top of the disk lie the mounted volumes.
        if (!folder.cdUp()) return ShowLocal(pane, QString());
        // The folder just left is the one selected.
        return ShowLocal(pane, folder.path(), QFileInfo(shown).fileName());
    }
    // A locked pane or one without a client cannot take the command. The client is tested here
    // because the next line calls it.
    if (place.kind != window::ELocationKind::kServer || pane->Locked() || !pane->Ftp()) return false;
    if (pane->Ftp()->IsRootDir(pane->RemotePath().toStdString().c_str())) return false;
    // Worked out before the command starts, while RemotePath still names the folder being left:
    // "/pub/docs" gives "docs". If there is no last component the ".." row is selected.
    const QString left = seams::ToQString(
        pathutil::LastRemotePathComponent(seams::ToUString(pane->RemotePath()), PathType(pane)));
    pane->SetSelectRemoteOn(left.isEmpty() ? QString::fromLatin1(kParentRowName) : left);
    return fLayer.BeginAsyncCommand(cmdCdup, window::SCommandParam::None(), pane);
}

void PaneNavigation::GoBack(NFileBrowser* pane) { pane->History().Action(browser::NBackFwd::kBackTag); }

void PaneNavigation::GoForward(NFileBrowser* pane) { pane->History().Action(browser::NBackFwd::kFwdTag); }

bool PaneNavigation::ChangeComboDir(NFileBrowser* pane, int index) {
    // Index 0 is refused together with the negative ones: with four entries, 1 to 3 are accepted.
    if (!pane || index <= 0 || index >= pane->PathSelector().Count()) return false;
    // Must come before GetSelectedFolder, which reads this selection and also fills in `child` and
    // `chosen`.
    pane->PathSelector().Select(index);
    QString child;
    int chosen = 0;
    const PathEntry* entry = pane->PathSelector().GetSelectedFolder(&child, &chosen);
    if (!entry) return false;
    if (window::LocationOf(*pane).onServer) {
        // The bare root "/" carries no path of its own.
        return ChangeRemote(pane, entry->remotePath.value_or(entry->title));
    }
    if (!window::LocationOf(*pane).showsLocalFolders) return false;
    if (entry->zipPath) {
        // A level of the archive shown: the archive is the file its top entry names.
        const auto& entries = pane->PathSelector().Entries();
        // Searches from the chosen entry onwards for the archive's top level, known by an empty
        // zipPath and a spec. If the top itself was chosen it is found at once.
        const auto top = std::find_if(entries.begin() + chosen, entries.end(), [](const PathEntry& level) {
            return level.zipPath && level.zipPath->empty() && level.spec;
        });
        if (top == entries.end() || !fLevels) return false;
        return fLevels->ShowVisited(pane, top->spec->path, *entry->zipPath, QFile::encodeName(child).toStdString());
    }
    // The computer entry is the list of volumes; leaving an archive selects what led out of it.
    return ShowLocal(pane, entry->spec ? QString::fromStdString(entry->spec->path) : QString(),
                     window::LocationOf(*pane).ownLevels ? child : QString());
}

// Returns a pane to a place from its history. A local place that can no longer be shown is marked
// as not valid there, while a server path is just sent as a change of folder.
void PaneNavigation::Replay(NFileBrowser* pane, const browser::NBackFwdObject& entry) {
    if (window::LocationOf(*pane).showsLocalFolders && entry.IsZipPath()) {
        // A folder inside an archive: the archive's path, the separator, the folder.
        const QString separator = QLatin1String(browser::NBackFwdObject::kZipSeparator);
        // Splits the entry at the first separator: what stands before it is the archive's path,
        // what follows is the folder inside.
        const int at = int(entry.pPath().indexOf(separator));
        const std::string archive = QFile::encodeName(entry.pPath().left(at)).toStdString();
        const std::string level = QFile::encodeName(entry.pPath().mid(at + separator.size())).toStdString();
        // Without fLevels no archive level can be shown, so the entry is treated like one that
        // failed to open.
        if (!fLevels || !fLevels->ShowVisited(pane, archive, level)) pane->History().SetFolderAsNotValid(entry.pPath());
        return;
    }
    if (window::LocationOf(*pane).showsLocalFolders) {
        const plat::FSSpec folder{entry.pPath().isEmpty() ? std::int16_t(0) : std::int16_t(1),
                                  entry.pPath().toStdString()};
        const QString shown = QString::fromStdString(pane->CurrentLocalFolder());
        // Calls the pane directly, because ShowLocal would add the path to the history again. The
        // entry is captured by value, since the callback may run after the caller's reference has
        // ended.
        pane->ShowLocalFolderAsync(folder, FolderLeftGoingUp(shown, entry.pPath()), [pane, entry](NFileBrowser::ELocalShow shown) {
            // Gone or closed since: it leaves the history, the pane stays where it is.
            if (shown == NFileBrowser::ELocalShow::kFailed) pane->History().SetFolderAsNotValid(entry.pPath());
            if (shown == NFileBrowser::ELocalShow::kShown && entry.pExpanded())
                pane->RestoreExpandedItems(*entry.pExpanded());
        });
        return;
    }
    if (window::LocationOf(*pane).onServer) ChangeRemote(pane, entry.pPath());
}
