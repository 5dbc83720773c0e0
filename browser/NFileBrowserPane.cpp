// The pane as the window sees it: its status, its path selector's entries,
// its history, its transcript, its column layout and what the document and
// its rules ask of it (DocumentPane).
#include "browser/NFileBrowser.h"

#include "browser/LocalFolderSizer.h"

#include <QFile>

#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "browser/NFileBrowserRow.h"
#include "browser/UnitsText.h"
#include "core/MacFS.h"
#include "core/ProtocolFacts.h"
#include "engine/FtpClient.h"
#include "transfer/local/LocalCopier.h"

namespace browser {

// ---------------------------------------------------------------- the document's questions

const CServerInfo* NFileBrowser::Record() const { return iType == kPaneLocal ? nullptr : iConnectInfo.get(); }

// A null path gives an empty text. For any other path iConnectInfo must already be set, since its
// percent setting is read without a test.
std::string NFileBrowser::RemoteToDisplay(const char* path) const {
    if (!path) return {};
    CString shown;
    CMacFS::RemoteFileNameToMac(path, shown, iRemoteLocalFNConv.get(), iConnectInfo->percent);
    return shown.ToUTF8();
}

// An empty result stands for a remote pane as well as for the volume list, so callers can use
// emptiness as the test for "no local folder here"; Facts does so with the opposite pane.
std::string NFileBrowser::CurrentLocalFolder() const {
    return iType == kPaneLocal && !ShowsVolumeList() ? iCurrentDirSpec.path : std::string();
}

// The top level has two spellings, an empty path and "/", and both count.
bool NFileBrowser::ShowsS3Buckets() const {
    return iType == kPaneRemote && ProtocolFacts(iConnectInfo->protocol).bucketsAtTop &&
           (iRemotePath.isEmpty() || iRemotePath == QLatin1String("/"));
}

// Gathers the pane's state into values, so the rules can be worked out without touching rows or
// entries again. It shows one moment only: a later change of selection, path or running command
// needs a new call.
PaneFacts NFileBrowser::Facts() const {
    PaneFacts facts;
    facts.type = iType;
    facts.protocol = iConnectInfo->protocol;
    facts.runsCommand = iAsyncCommand != 0;
    facts.listing = iType == kPaneLocal && fLocalShowPending;
    facts.zipListing = iType == kPaneLocal && fShowsArchive;
    // Held at 0 unless an archive shows, so a type left from an earlier archive does not leak into
    // the facts.
    facts.zipType = facts.zipListing ? fArchiveType : 0;
    facts.remotePath = iRemotePath.toStdString();
    for (NFileBrowserRow* row : SelectedRows()) {
        SelectedEntry entry;
        entry.name = row->iName.toStdString();
        // A selected row without an entry is still reported, by name alone; its remaining fields
        // keep their defaults.
        entry.present = row->iItemID != nullptr;
        if (row->iItemID) {
            entry.attributes = row->iItemID->attributes;
            entry.localRef = iType == kPaneLocal && row->iItemID->spec != nullptr;
            // Each test rests on the one before: localRef proves that spec is set, volume requires
            // localRef, and ejectable requires volume. That order is what allows spec to be
            // dereferenced on the next line.
            entry.volume = entry.localRef && (entry.attributes & kEntryVolume);
            entry.ejectable = entry.volume && CMacFS::IsEjectable(row->iItemID->spec->volume);
        }
        facts.selection.push_back(entry);
        // With only ".." selected the flag is left alone, although the selection itself is not
        // empty.
        if (row->iName != QLatin1String(kUpName)) facts.anyOtherThanUpDir = true;
    }
    facts.allSelected = AreAllSelected();
    facts.outlineHasSelection = !facts.selection.empty();
    facts.upEnabled = fUpEnabled;
    facts.backEnabled = iBackFwd.BackEnabled();
    facts.forwardEnabled = iBackFwd.FwdEnabled();
    facts.showsVolumes = iType == kPaneLocal && ShowsVolumeList();
    facts.s3BucketsView = ShowsS3Buckets();
    facts.currentPathString = iCurrentPathString.toStdString();
    facts.fromAddressBook = iConnectInfo->abObject != nullptr;
    facts.oppositeRemote = fOpposite && fOpposite->Type() == kPaneRemote;
    // A non-empty folder already proves that the opposite pane is local and inside a real folder,
    // so its type needs no test of its own. A running copy or zip there makes it busy.
    facts.oppositeLocalIdle = fOpposite && !fOpposite->CurrentLocalFolder().empty() &&
                              !fOpposite->LocalCopyInProgress() && !fOpposite->LocalZipInProgress();
    return facts;
}

void NFileBrowser::SaveLayoutWithPrefix(const std::string& prefix) {
    NBrowser::SaveLayoutWithPrefix(fSettings, QString::fromStdString(prefix));
}

void NFileBrowser::RestoreLayoutWithPrefix(const std::string& prefix) {
    NBrowser::RestoreLayoutWithPrefix(fSettings, QString::fromStdString(prefix));
    // The preferences decide which optional columns show, whatever was stored.
    SetNewColumnsView();
}

// The name and its flag are set together. An empty name changes neither, so a request made earlier
// stays in force.
void NFileBrowser::SelectAfterLogin(const QString& name) {
    if (name.isEmpty()) return;
    iSelectRemoteOn = name;
    fCommandState.useSelectRemoteOn = true;
}

// Leaves a folder that has vanished for the nearest parent the worker found. True means the move
// has begun, not that the parent shows yet. A read of some other folder than the current one is
// out of date and is ignored.
bool NFileBrowser::CheckParents(const std::string& folder, const SLocalFolderRead& read) {
    if (iType != kPaneLocal || ShowsVolumeList() || fShowsArchive || iCurrentDirSpec.path.empty()) return false;
    // The worker looked: a stat here would wait as long as a hung mount does.
    if (read.result.ok || read.existingParent.empty() || folder != iCurrentDirSpec.path) return false;
    const QString gone = QString::fromStdString(iCurrentDirSpec.path);
    const QString parent = QString::fromStdString(read.existingParent);
    // The vanished folder is marked at once, without waiting for the parent to show: it is gone
    // whether or not that read succeeds.
    iBackFwd.SetFolderAsNotValid(gone);
    // Read on a worker; the history takes the parent once it shows.
    ShowLocalFolderAsync(plat::FSSpec{1, parent.toStdString()}, QString(), [this, parent](ELocalShow shown) {
        if (shown == ELocalShow::kShown) iBackFwd.AddPath(parent);
    });
    return true;
}

// True says only that the read was started; a folder that fails to show is left out of the history
// by the callback's test.
bool NFileBrowser::OpenLocalFolder(const std::string& folder, const std::string& select) {
    if (iType != kPaneLocal) return false;
    // An empty path gets volume 0, the mark that SetLocalComboSpec takes for the computer level; a
    // real path gets 1.
    const plat::FSSpec spec{folder.empty() ? std::int16_t(0) : std::int16_t(1), folder};
    // Read on a worker; the history takes the folder once it shows.
    ShowLocalFolderAsync(spec, QString::fromStdString(select), [this, folder](ELocalShow shown) {
        if (shown == ELocalShow::kShown) iBackFwd.AddPath(QString::fromStdString(folder));
    });
    return true;
}

// ---------------------------------------------------------------- status

namespace {

// Emits the pane's change only when what shows changed.
template <class Change>
void ChangeStatus(SPaneStatus& status, NFileBrowser& pane, Change change) {
    // The whole status is copied and compared after the change, so setting 40 percent twice emits
    // once. A change that touches several fields also emits once, which is why related fields are
    // set in a single call.
    const SPaneStatus before = status;
    change(status);
    if (!(status == before)) emit pane.statusChanged();
}

}  // namespace

// Key and text move together: a null key clears both.
void NFileBrowser::SetStatusKey(const char* key) {
    ChangeStatus(fStatus, *this, [&](SPaneStatus& status) {
        status.key = key ? QString::fromLatin1(key) : QString();
        status.text = key ? fStrings->Localized(key) : QString();
    });
}

void NFileBrowser::SetStatusText(const QString& text) {
    ChangeStatus(fStatus, *this, [&](SPaneStatus& status) {
        // Free text has no key; one left behind would name a message that no longer shows.
        status.key.clear();
        status.text = text;
    });
}

void NFileBrowser::SetStatusHighlighted(bool on) {
    ChangeStatus(fStatus, *this, [&](SPaneStatus& status) { status.highlighted = on; });
}

void NFileBrowser::SetProgress(std::optional<int> percent) {
    ChangeStatus(fStatus, *this, [&](SPaneStatus& status) { status.progress = percent; });
}

// Clears only the three transfer labels; the main text, the progress and the icon stay.
void NFileBrowser::ClearTimeStrings() {
    ChangeStatus(fStatus, *this, [](SPaneStatus& status) {
        status.leftLabel.clear();
        status.timeText.clear();
        status.rateText.clear();
    });
}

// The sender is compared by address and not dereferenced. The engine is cast to CPortComm first so
// that both sides are addresses of the same base. A null or unknown sender gives 0.
int NFileBrowser::SenderKind(const CPortComm* sender) const {
    if (sender && iFtp && static_cast<const CPortComm*>(iFtp.get()) == sender) return kPortCommEngine;
    if (sender && iLocalCopier && iLocalCopier->CopyObject().get() == sender) return kPortCommLocalWorker;
    return 0;
}

// Matches senders as SenderKind does, but hands out a weak reference: the receiver must lock it
// and does not keep the engine or the copy alive. An unknown sender gives an empty one.
std::weak_ptr<CPortComm> NFileBrowser::SharedSender(const CPortComm* sender) const {
    if (sender && iFtp && static_cast<const CPortComm*>(iFtp.get()) == sender) return std::weak_ptr<CPortComm>(iFtp);
    if (sender && iLocalCopier && iLocalCopier->CopyObject().get() == sender)
        return std::weak_ptr<CPortComm>(iLocalCopier->CopyObject());
    return {};
}

void NFileBrowser::SetTransferIcon(const QString& imageName) {
    ChangeStatus(fStatus, *this, [&](SPaneStatus& status) { status.icon = imageName; });
}

// The fraction is cut off, so 41.2 and 41.9 both become 41 and the second emits nothing.
void NFileBrowser::SetTabProgress(double percent) { SetProgress(static_cast<int>(percent)); }

void NFileBrowser::ShowItemName(const QString& name, const QString& leftLabel) {
    ChangeStatus(fStatus, *this, [&](SPaneStatus& status) {
        status.key.clear();
        status.text = name;
        status.leftLabel = leftLabel;
    });
}

void NFileBrowser::ShowTimeLeft(const QString& text) {
    ChangeStatus(fStatus, *this, [&](SPaneStatus& status) { status.timeText = text; });
}

void NFileBrowser::ShowRate(const QString& text) {
    ChangeStatus(fStatus, *this, [&](SPaneStatus& status) { status.rateText = text; });
}

void NFileBrowser::AppendTranscript(const char* bytes, std::size_t length) {
    // QByteArray copies the bytes, so the caller may reuse its buffer; the explicit length means
    // no closing zero is needed.
    iTrace->AppendText(QByteArray(bytes, static_cast<qsizetype>(length)));
}

// ---------------------------------------------------------------- path selector

void NFileBrowser::SetRemoteComboPath(int pathType) {
    // Without a path neither the selector nor the history is touched.
    if (iRemotePath.isEmpty()) return;
    iPathSelector.SetRemotePath(iRemotePath.toStdString(), pathType);
    emit pathSelectorChanged();
    iBackFwd.AddPath(iRemotePath);
}

void NFileBrowser::SetLocalComboSpec(const plat::FSSpec& folder, const std::vector<SPathInfo>& levels) {
    // The computer level has no folder levels, so the levels argument is not used for it.
    if (folder.volume == 0) iPathSelector.SetComputerItem(true);
    else iPathSelector.SetLocalLevels(levels);
    emit pathSelectorChanged();
}

void NFileBrowser::SetRootItemInCombo() {
    iPathSelector.SetRootItem();
    emit pathSelectorChanged();
}

}  // namespace browser

namespace browser {

// Null until LocalSizer has been called once; asking here does not create the sizer.
FolderSizer* NFileBrowser::Sizer() { return fLocalSizer.get(); }

// Made on first use and kept by the pane. The sizer is given a reference to this pane, so the pane
// must outlive any use of it.
LocalFolderSizer& NFileBrowser::LocalSizer() {
    if (!fLocalSizer) fLocalSizer = std::make_unique<LocalFolderSizer>(*this);
    return *fLocalSizer;
}

}  // namespace browser
