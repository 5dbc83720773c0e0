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

class PaneNavigation::Entry : public browser::BackFwdDelegate {
public:
    Entry(PaneNavigation& owner, NFileBrowser* pane) : fOwner(owner), fPane(pane) { history.SetDelegate(this); }
    void BackFwdAction(int, const browser::NBackFwdObject& entry) override { fOwner.Replay(fPane, entry); }

    browser::NBackFwd history;

private:
    PaneNavigation& fOwner;
    NFileBrowser* fPane;
};

namespace {

ESrvTypes PathType(const NFileBrowser* pane) { return pane->Ftp() ? pane->Ftp()->PathType() : kSrvTypeUnix; }

QString JoinRemote(const NFileBrowser* pane, const QString& folder, const QString& name) {
    return seams::ToQString(pathutil::StringByAppendingRemotePathComponent(seams::ToUString(folder),
                                                                         seams::ToUString(name), PathType(pane)));
}

}  // namespace

PaneNavigation::PaneNavigation(window::MainWndFtp& layer, PaneTransfers& transfers, QObject* parent)
    : QObject(parent), fLayer(layer), fTransfers(transfers) {
    // A folder the layer fails to open leaves the pane's history there.
    fLayer.SetHistoryOf([this](NFileBrowser* pane) { return &History(pane); });
    // Every command chain of the layer ends by returning the pane's controls
    // to idle; only then does the shown folder stand.
    connect(&fLayer, &window::MainWndFtp::paneStatusChanged, this,
            [this](NFileBrowser* pane) { PaneSettled(pane); });
    connect(&fLayer, &window::MainWndFtp::toolbarChanged, this, [this] {
        for (auto& [pane, entry] : fEntries) PaneSettled(pane);
    });
}

PaneNavigation::~PaneNavigation() { fLayer.SetHistoryOf({}); }

PaneNavigation::Entry& PaneNavigation::EntryOf(NFileBrowser* pane) {
    auto& slot = fEntries[pane];
    if (!slot) slot = std::make_unique<Entry>(*this, pane);
    return *slot;
}

browser::NBackFwd& PaneNavigation::History(NFileBrowser* pane) { return EntryOf(pane).history; }

void PaneNavigation::ForgetPane(NFileBrowser* pane) { fEntries.erase(pane); }

void PaneNavigation::PaneSettled(NFileBrowser* pane) {
    if (!pane) return;
    EntryOf(pane);  // known from now on, so the end of its chains is seen
    if (pane->Type() != browser::kPaneRemote || pane->Locked() || pane->AsyncCommand() != 0) return;
    const QString shown = pane->RemotePath();
    if (!shown.isEmpty()) EntryOf(pane).history.AddPath(shown);
}

bool PaneNavigation::ShowLocal(NFileBrowser* pane, const QString& path) {
    if (!pane->ShowLocalFolder(plat::FSSpec{1, path.toStdString()})) return false;
    History(pane).AddPath(path);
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

void PaneNavigation::GoBack(NFileBrowser* pane) { History(pane).Action(browser::NBackFwd::kBackTag); }

void PaneNavigation::GoForward(NFileBrowser* pane) { History(pane).Action(browser::NBackFwd::kFwdTag); }

void PaneNavigation::Replay(NFileBrowser* pane, const browser::NBackFwdObject& entry) {
    if (pane->Type() == browser::kPaneLocal) {
        pane->ShowLocalFolder(plat::FSSpec{entry.pPath().isEmpty() ? std::int16_t(0) : std::int16_t(1),
                                           entry.pPath().toStdString()});
        if (entry.pExpanded()) pane->RestoreExpandedItems(*entry.pExpanded());
        return;
    }
    if (pane->Type() == browser::kPaneRemote) ChangeRemote(pane, entry.pPath());
}
