/*
 * Runs local copies through a CLocalCopier that the working pane holds from start to end. Start
 * and Duplicate collect the selected rows in Run, StartPaths collects given paths, and all of them
 * meet in RunItems, which attaches the copier and locks the pane. Finished undoes both and lists
 * the panes again. The attached copier is also the mark that refuses a second run.
 */
#include "window/LocalCopies.h"
#include "window/PaneLocation.h"

#include <QFile>

#include "platform/Trash.h"
#include "seams/UStringQt.h"
#include "browser/NFileBrowserRow.h"
#include "transfer/local/LocalCopier.h"

using browser::NFileBrowser;

namespace window {

namespace {

bool PlainLocal(const NFileBrowser& pane) {
    return LocationOf(pane).diskFolder;
}

// The freedesktop Trash, for a moved source that cannot be deleted. It runs
// on the copier's thread: the Trash touches no widget.
bool MoveToTrash(const std::string& path) { return plat::MoveToTrash(path).ok; }

}  // namespace

bool LocalCopies::Start(NFileBrowser& source, NFileBrowser& destination, bool move) {
    if (!PlainLocal(source) || !PlainLocal(destination)) return false;
    // This spec lives only until Run returns, so whatever goes on after the call needs its own
    // copy.
    const plat::FSSpec folder = destination.CurrentDirSpec();
    return Run(source, &folder, move);
}

bool LocalCopies::Duplicate(NFileBrowser& pane) {
    if (!PlainLocal(pane)) return false;
    return Run(pane, nullptr, false);
}

bool LocalCopies::Run(NFileBrowser& source, const plat::FSSpec* destination, bool move) {
    // The copier stays attached until Finished takes it off, so a run whose end has not been
    // handled yet still blocks a new one.
    if (source.LocalCopyInProgress() || source.LocalCopier()) return false;
    CFileInfoList items;
    for (const browser::NFileBrowserRow* row : source.SelectedRows())
        if (row->iItemID && row->iItemID->spec) CLocalCopier::AddItem(items, row->iItemID->spec->path);
    if (items.Empty()) return false;
    return RunItems(source, items, destination, move);
}

bool LocalCopies::StartPaths(const QStringList& paths, NFileBrowser& pane, const std::string& folder, bool move) {
    if (!PlainLocal(pane) || pane.LocalCopyInProgress() || pane.LocalCopier() || folder.empty()) return false;
    CFileInfoList items;
    // encodeName turns the Qt string into the bytes the file system uses for names.
    for (const QString& path : paths) CLocalCopier::AddItem(items, QFile::encodeName(path).toStdString());
    if (items.Empty()) return false;
    const plat::FSSpec destination{1, folder};
    return RunItems(pane, items, &destination, move);
}

bool LocalCopies::RunItems(NFileBrowser& worker, const CFileInfoList& items, const plat::FSSpec* destination,
                           bool move) {
    auto copier = std::make_shared<CLocalCopier>(&MoveToTrash);
    copier->SetPortName(seams::ToUString(worker.PortName()));
    // The pane knows its copier before the first message can arrive.
    worker.SetLocalCopier(copier);
    worker.LockForLocal();
    if (!copier->MoveOrCopy(items, destination, move)) {
        // A refused start takes back both steps; otherwise the pane would stay locked and the
        // leftover copier would refuse later runs.
        worker.SetLocalCopier(nullptr);
        worker.UnlockForLocal();
        return false;
    }
    return true;
}

void LocalCopies::Finished(NFileBrowser* pane) {
    // A second end message finds no copier and does nothing, so the pane is not unlocked twice.
    if (!pane || !pane->LocalCopier()) return;
    pane->LocalCopier()->Release();
    pane->SetLocalCopier(nullptr);
    pane->UnlockForLocal();
    // The last file's name, rate and time left would read as a copy still running.
    pane->ClearTimeStrings();
    pane->SetStatusText(QString());
    SetProgress(pane, std::nullopt);
    fLayer.RefreshBrowser(pane, true);
    if (NFileBrowser* other = Opposite(pane)) fLayer.RefreshBrowser(other, true);
}

}  // namespace window
