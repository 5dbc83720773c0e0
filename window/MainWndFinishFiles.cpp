// The end of transfers and commands on remote files: the notice and sound
// after a transfer, the re-listing the pane asked for, a failed delete's
// message, folder sizes asked one after another, and the end of permission
// and owner changes told to the window that asked for them.
#include "window/MainWndFtp.h"

#include <QFileInfo>

#include "seams/DesktopSignals.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "seams/WindowFace.h"
#include "browser/BrowserTypes.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "services/NPrefs.h"
#include "services/ui/logic/QuestionText.h"
#include "window/AfterTransfer.h"
#include "window/CommandEnd.h"
#include "browser/InfoRequester.h"
#include "window/RemoveList.h"

using browser::NFileBrowser;

namespace window {

namespace {

constexpr int kErrorIcon = 0;
constexpr unsigned kOneButton = 1;

// While gPrefs is null the factory preferences stand in, so callers can use the result without a
// test.
const NPrefs& Prefs() { return gPrefs ? *gPrefs : NPrefs::Factory(); }

}  // namespace

// A null param shows the text of the key as it is. An empty but non-null param still goes through
// Fill, so the two are not interchangeable. The answer is ignored: nothing may depend on how the
// sheet is closed.
void MainWndFtp::ShowSheetFromRes(const char* key, const QString& param, unsigned buttons, int icon) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Question;
    request.message = param.isNull() ? Text(key) : QuestionText::Fill(Text(key), param);
    request.buttons = buttons;
    request.icon = icon;
    fEnv.face.ask(request, [](const seams::SheetAnswer&) {});
}

void MainWndFtp::RefreshLocalOpposite(NFileBrowser* pane) {
    NFileBrowser* opposite = Opposite(pane);
    // A pane showing the volume list has no folder whose rows could be merged, so it is left
    // alone.
    if (!opposite || opposite->Type() != browser::kPaneLocal || opposite->ShowsVolumeList()) return;
    // As when its folder watcher sees a change: rows merged, the selection kept.
    opposite->FolderChanged(opposite->CurrentPathString());
}

// Gathers the facts, lets AfterTransferFor decide, then carries the decision out. followUp changes
// only when a relist is asked for; otherwise the caller's value stands.
void MainWndFtp::AfterTransfer(NFileBrowser* pane, int cmd, int err, bool& followUp) {
    SPaneState& state = State(pane);
    CServerInfo& info = pane->ConnectInfo();
    const NPrefs& prefs = Prefs();
    SAfterTransferFacts facts;
    facts.command = cmd;
    facts.error = err;
    facts.appInFront = fEnv.appInFront();
    facts.notifyTransfers = fEnv.settings.boolValue(kNotifyTransfersKey, false);
    facts.beepWhenDone = prefs.BeepWhenDone();
    facts.altSound = prefs.AltSound();
    const QString soundFile = seams::ToQString(prefs.Sound());
    // A sound that is set but whose file has gone counts as missing.
    facts.soundFileExists = !soundFile.isEmpty() && QFileInfo(soundFile).isFile();
    // Read before the mark is cleared at the end of this method; the decision to relist depends on
    // it.
    facts.needRefresh = pane->RelistMark();
    const SAfterTransfer after = AfterTransferFor(facts);

    if (!after.notificationName.isEmpty()) {
        const QString name = QString::fromStdString(info.name.ToUTF8());
        const QString address = QString::fromStdString(info.addr.str());
        // A server named Work at host1 is told as "Work (host1)"; with no name the address stands
        // alone.
        fEnv.notifications.notifyNamed(after.notificationName, Text(after.titleKey.toLatin1().constData()),
                                        name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address));
    }
    if (after.sound == SAfterTransfer::kSoundFile) fEnv.sound.play(soundFile);
    else if (after.sound == SAfterTransfer::kBeep) fEnv.sound.beep();
    UpdateControlItems(pane);
    if (after.relist) {
        state.useOfflineBrowsing = false;
        // The selection has to be saved before the listing starts, as the new rows replace those
        // it refers to.
        if (after.keepSelection) pane->SaveSelectionInternally();
        followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
    }
    // Cleared whether or not a listing began, so one request cannot cause a second relist after a
    // later transfer.
    pane->SetRelistMark(false);
    // AfterChange takes a marker in acc as an item to select, so one left here would act on a
    // later change of folder.
    info.acc = "";
}

// After its own message and sound, a delete ends like a transfer, failed or not, so the relist and
// the clearing of the marks stay in AfterTransfer.
void MainWndFtp::CompleteRemove(NFileBrowser* pane, int cmd, int err, bool& followUp) {
    if (const char* key = RemoveFailureKey(err)) {
        CString text;
        pane->Ftp()->ErrorName(text);
        ShowSheetFromRes(key, QString::fromStdString(text.ToUTF8()), kOneButton, kErrorIcon);
    }
    if (cmd == cmdRemoveFiles && err == FtpNoErr && QFileInfo(QString::fromLatin1(kDeleteSound)).isFile())
        fEnv.sound.play(QString::fromLatin1(kDeleteSound));
    AfterTransfer(pane, cmd, err, followUp);
}

void MainWndFtp::StopSizes(NFileBrowser* pane) {
    pane->ReSortIfSortedBy(kSizeColumn);
    State(pane).sizes.Clear();
    UpdateControlItems(pane);
}

// Handles the end of one folder's size: the queue gives the rows to update and the next folder,
// which is then asked for, so only one request runs at a time.
void MainWndFtp::CompleteSize(NFileBrowser* pane, int err, bool& followUp) {
    FolderSizeQueue& sizes = State(pane).sizes;
    if (sizes.Empty()) {
        UpdateControlItems(pane);
        return;
    }
    const SCommandEnd end = CommandEndOf(*pane->Ftp());
    // Taken before Finished moves the queue on; afterwards First is another folder or none.
    InfoRequester* finished = sizes.First()->requester;
    const std::optional<QString> result =
        err == FtpNoErr ? std::optional<QString>(QString::fromLatin1(end.resultText.c_str())) : std::nullopt;
    const FolderSizeQueue::Step step = sizes.Finished(result, end.aborting);
    if (finished) finished->SizeReady(result ? *result : QString::fromLatin1(FolderSizeQueue::kNoSize));
    for (std::size_t i = 0; i < step.sizes.size(); ++i) {
        const auto& [name, text] = step.sizes[i];
        // Only the first row, and only with a real result, passes true. With two rows after a
        // success, the second uses the default.
        if (i == 0 && result) pane->ChangeSizeItem(name, text, true);
        else pane->ChangeSizeItem(name, text);
    }
    if (sizes.Empty()) {
        if (finished) finished->SizeFinished();
        StopSizes(pane);
        return;
    }
    if (!step.next) {
        // Stopped: the folders still waiting show "-" without asking the server.
        StopSizes(pane);
        return;
    }
    followUp = BeginAsyncCommand(cmdFolderSize, SCommandParam::Texts({*step.next}), pane);
    if (!followUp) {
        if (InfoRequester* next = sizes.First()->requester) next->SizeFinished();
        UpdateControlItems(pane);
    }
}

// One answer stands for the whole queue: the first requester gets it, and the rest is dropped
// without asking the server.
void MainWndFtp::CompleteMultiSize(NFileBrowser* pane) {
    FolderSizeQueue& sizes = State(pane).sizes;
    if (!sizes.Empty() && sizes.First()->requester)
        sizes.First()->requester->SizeReady(QString::fromLatin1(CommandEndOf(*pane->Ftp()).resultText.c_str()));
    sizes.Clear();
    UpdateControlItems(pane);
}

void MainWndFtp::CompletePermissions(NFileBrowser* pane, int err, bool& followUp) {
    SPaneState& state = State(pane);
    if (InfoRequester* requester = state.infoPerm) {
        // The requester hears the outcome before the pane lets go of it below.
        requester->PermReady(err == FtpNoErr, false);
        // A change in the folder shown, or one that asked for it, shows in a new listing.
        if (pane->RelistMark() || (err == FtpNoErr && requester->RSuperPath() == pane->RemotePath())) {
            // With the mark set, even a failed change relists. Without it, a successful change
            // inside /a/b relists only a pane showing /a/b, not one showing /a/c.
            pane->SetRelistMark(false);
            state.infoPerm = nullptr;
            followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
            if (!followUp) UpdateControlItems(pane);
            return;
        }
    }
    state.infoPerm = nullptr;
    UpdateControlItems(pane);
}

}  // namespace window
