#include "window/PaneNavigation.h"

#include <QDir>
#include <QFileInfo>

#include "seams/UStringQt.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/PathUtil.h"
#include "engine/FtpClient.h"
#include "window/MainWndFtp.h"
#include "window/PaneArchives.h"
#include "window/PaneTransfers.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace {

ESrvTypes PathType(const NFileBrowser* pane) { return pane->Ftp() ? pane->Ftp()->PathType() : kSrvTypeUnix; }

QString JoinRemote(const NFileBrowser* pane, const QString& folder, const QString& name) {
    return seams::ToQString(pathutil::StringByAppendingRemotePathComponent(seams::ToUString(folder),
                                                                         seams::ToUString(name), PathType(pane)));
}

}  // namespace

PaneNavigation::PaneNavigation(window::MainWndFtp& layer, PaneTransfers& transfers, QObject* parent)
    : QObject(parent), fLayer(layer), fTransfers(transfers) {}

void PaneNavigation::Attach(NFileBrowser& pane) {
    connect(&pane, &NFileBrowser::historyChosen, this,
            [this, target = &pane](const browser::NBackFwdObject& entry) { Replay(target, entry); });
}

bool PaneNavigation::ShowLocal(NFileBrowser* pane, const QString& path) {
    if (!pane->ShowLocalFolder(plat::FSSpec{path.isEmpty() ? std::int16_t(0) : std::int16_t(1), path.toStdString()}))
        return false;
    pane->History().AddPath(path);
    return true;
}

bool PaneNavigation::ChangeRemote(NFileBrowser* pane, const QString& path) {
    const std::string real = pane->RealFileName(path);
    if (real.empty()) return false;
    return fLayer.BeginAsyncCommand(cmdCwd, window::SCommandParam::Texts({real}), pane);
}

bool PaneNavigation::OpenFolder(NFileBrowser* pane, const QString& path) {
    if (pane->Type() == browser::kPaneLocal) return ShowLocal(pane, path);
    if (pane->Type() == browser::kPaneRemote) return ChangeRemote(pane, path);
    return false;
}

bool PaneNavigation::OpenRow(NFileBrowser* pane, NFileBrowserRow* row) {
    if (!pane || !row) return false;
    if (row->iName == QLatin1String(kParentRowName)) return GoUp(pane);
    if (pane->Type() == browser::kPaneLocal) {
        if (fArchives && fArchives->OpenRow(pane, row)) return true;
        if (pane->ShowsArchive() || !row->IsFolder() || !row->iItemID || !row->iItemID->spec) return false;
        return ShowLocal(pane, QString::fromStdString(row->iItemID->spec->path));
    }
    if (pane->Type() != browser::kPaneRemote || pane->Locked()) return false;
    const std::uint32_t bits = row->iItemID ? row->iItemID->attributes : 0;
    if (row->IsFolder() || (bits & browser::kEntryServer)) {
        // A folder reached through a link: the server's answer to PWD names the
        // target, so the folder is asked for again after the change.
        if (bits & browser::kEntryLink) pane->CommandState().cwdOnLink = true;
        return ChangeRemote(pane, JoinRemote(pane, pane->RemotePath(), row->RelativePath()));
    }
    if (bits & browser::kEntryLink) return EnterLink(pane, *row);
    // A remote file goes into the folder the other pane shows.
    NFileBrowser* other = fLayer.Opposite(pane);
    if (!other || other->Type() != browser::kPaneLocal || other->ShowsVolumeList()) return false;
    return fTransfers.CopyRemoteFilesToLocal({row}, *pane, QString::fromStdString(other->CurrentDirSpec().path));
}

bool PaneNavigation::EnterLink(NFileBrowser* pane, const NFileBrowserRow& row) {
    // A link whose target is not known yet is tried as a folder: a link to a
    // file is refused by the server and the pane stays where it is, instead of
    // fetching the link as a file.
    const std::string real = pane->RealFileName(JoinRemote(pane, pane->RemotePath(), row.RelativePath()));
    if (real.empty()) return false;
    pane->SetSelectRemoteOn(QString::fromLatin1(browser::kUpName));
    pane->CommandState().useOfflineBrowsing = true;
    return fLayer.BeginAsyncCommand(cmdCwd2, window::SCommandParam::Texts({real}), pane);
}

bool PaneNavigation::GoUp(NFileBrowser* pane) {
    if (pane->Type() == browser::kPaneLocal) {
        if (fArchives && pane->ShowsArchive()) return fArchives->GoUp(pane);
        if (pane->ShowsVolumeList()) return false;
        QDir folder(QString::fromStdString(pane->CurrentDirSpec().path));
        if (!folder.cdUp()) return false;
        return ShowLocal(pane, folder.path());
    }
    if (pane->Type() != browser::kPaneRemote || pane->Locked()) return false;
    const QString parent = seams::ToQString(
        pathutil::SuperRemotePathComponent(seams::ToUString(pane->RemotePath()), PathType(pane)));
    if (parent.isEmpty() || parent == pane->RemotePath()) return false;
    return ChangeRemote(pane, parent);
}

void PaneNavigation::GoBack(NFileBrowser* pane) { pane->History().Action(browser::NBackFwd::kBackTag); }

void PaneNavigation::GoForward(NFileBrowser* pane) { pane->History().Action(browser::NBackFwd::kFwdTag); }

bool PaneNavigation::ChangeComboDir(NFileBrowser* pane, int index) {
    if (!pane || index <= 0 || index >= pane->PathSelector().Count()) return false;
    pane->PathSelector().Select(index);
    QString child;
    int chosen = 0;
    const PathEntry* entry = pane->PathSelector().GetSelectedFolder(&child, &chosen);
    if (!entry) return false;
    if (pane->Type() == browser::kPaneRemote) {
        // The bare root "/" carries no path of its own.
        return ChangeRemote(pane, entry->remotePath.value_or(entry->title));
    }
    if (pane->Type() != browser::kPaneLocal) return false;
    // The computer entry is the list of volumes.
    return ShowLocal(pane, entry->spec ? QString::fromStdString(entry->spec->path) : QString());
}

void PaneNavigation::Replay(NFileBrowser* pane, const browser::NBackFwdObject& entry) {
    if (pane->Type() == browser::kPaneLocal) {
        if (!pane->ShowLocalFolder(plat::FSSpec{entry.pPath().isEmpty() ? std::int16_t(0) : std::int16_t(1),
                                                entry.pPath().toStdString()})) {
            // Gone or closed since: it leaves the history, the pane stays where it is.
            pane->History().SetFolderAsNotValid(entry.pPath());
            return;
        }
        if (entry.pExpanded()) pane->RestoreExpandedItems(*entry.pExpanded());
        return;
    }
    if (pane->Type() == browser::kPaneRemote) ChangeRemote(pane, entry.pPath());
}
