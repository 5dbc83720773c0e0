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

bool PaneNavigation::ShowLocal(NFileBrowser* pane, const QString& path, const QString& select) {
    if (!pane->ShowLocalFolder(plat::FSSpec{path.isEmpty() ? std::int16_t(0) : std::int16_t(1), path.toStdString()},
                               select))
        return false;
    pane->History().AddPath(path);
    return true;
}

bool PaneNavigation::ChangeRemote(NFileBrowser* pane, const QString& path) {
    const std::string real = pane->RealFileName(path);
    if (real.empty()) return false;
    // A folder opens with its ".." row selected.
    pane->SetSelectRemoteOn(QLatin1String(kParentRowName));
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
    if (row->IsFolder()) return ChangeRemote(pane, JoinRemote(pane, pane->RemotePath(), row->RelativePath()));
    // A remote file goes into the folder the other pane shows.
    NFileBrowser* other = fLayer.Opposite(pane);
    if (!other || other->Type() != browser::kPaneLocal || other->ShowsVolumeList()) return false;
    return fTransfers.CopyRemoteFilesToLocal({row}, *pane, QString::fromStdString(other->CurrentDirSpec().path));
}

bool PaneNavigation::GoUp(NFileBrowser* pane) {
    if (pane->Type() == browser::kPaneLocal) {
        if (fArchives && pane->ShowsArchive()) return fArchives->GoUp(pane);
        if (pane->ShowsVolumeList()) return false;
        const QString shown = QString::fromStdString(pane->CurrentDirSpec().path);
        QDir folder(shown);
        // Above the top of the disk lie the mounted volumes.
        if (!folder.cdUp()) return ShowLocal(pane, QString());
        // The folder just left is the one selected.
        return ShowLocal(pane, folder.path(), QFileInfo(shown).fileName());
    }
    if (pane->Type() != browser::kPaneRemote || pane->Locked() || !pane->Ftp()) return false;
    if (pane->Ftp()->IsRootDir(pane->RemotePath().toStdString().c_str())) return false;
    const QString left = seams::ToQString(
        pathutil::LastRemotePathComponent(seams::ToUString(pane->RemotePath()), PathType(pane)));
    pane->SetSelectRemoteOn(left.isEmpty() ? QString::fromLatin1(kParentRowName) : left);
    return fLayer.BeginAsyncCommand(cmdCdup, window::SCommandParam::None(), pane);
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
        pane->ShowLocalFolder(plat::FSSpec{entry.pPath().isEmpty() ? std::int16_t(0) : std::int16_t(1),
                                           entry.pPath().toStdString()});
        if (entry.pExpanded()) pane->RestoreExpandedItems(*entry.pExpanded());
        return;
    }
    if (pane->Type() == browser::kPaneRemote) ChangeRemote(pane, entry.pPath());
}
