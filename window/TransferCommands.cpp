// Files and transfers: the ends of transfers and of commands on remote
// files, with their notices and sounds.
#include "window/TransferCommands.h"
#include "window/PaneLocation.h"

#include <QFileInfo>

#include "seams/DesktopSignals.h"
#include "seams/SettingsStore.h"
#include "seams/UStringQt.h"
#include "browser/BrowserTypes.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "services/NPrefs.h"
#include "window/AfterTransfer.h"
#include "window/RemoveList.h"

using browser::NFileBrowser;

namespace window {

namespace {

constexpr int kErrorIcon = 0;
constexpr unsigned kOneButton = 1;

// Falls back to the factory preferences while gPrefs is null, so callers need no check of their
// own.
const NPrefs& Prefs() { return gPrefs ? *gPrefs : NPrefs::Factory(); }

}  // namespace

void TransferCommands::RefreshLocalOpposite(NFileBrowser* pane) {
    NFileBrowser* opposite = Opposite(pane);
    if (!opposite || !LocationOf(*opposite).diskFolder) return;
    // As when its folder watcher sees a change: rows merged, the selection kept.
    opposite->FolderChanged(opposite->CurrentPathString());
}

// Gathers the facts about the ended command, lets AfterTransferFor decide, then carries the
// decision out: notice, sound, controls, listing. followUp is written only when a listing is
// wanted; otherwise it keeps the caller's value.
void TransferCommands::AfterTransfer(NFileBrowser* pane, int cmd, int err, bool& followUp) {
    SPaneState& state = State(pane);
    CServerInfo& info = pane->ConnectInfo();
    const NPrefs& prefs = Prefs();
    SAfterTransferFacts facts;
    facts.command = cmd;
    facts.error = err;
    facts.appInFront = fEnv.appInFront();
    facts.notifyTransfers = fEnv.settings.boolValue(MainWndFtp::kNotifyTransfersKey, false);
    facts.beepWhenDone = prefs.BeepWhenDone();
    facts.altSound = prefs.AltSound();
    const QString soundFile = seams::ToQString(prefs.Sound());
    facts.soundFileExists = !soundFile.isEmpty() && QFileInfo(soundFile).isFile();
    // The mark was set when the command was started; it is read here and cleared at the end of
    // this method, so it counts for one command.
    facts.needRefresh = pane->RelistMark();
    const SAfterTransfer after = AfterTransferFor(facts);

    if (!after.notificationName.isEmpty()) {
        const QString name = QString::fromStdString(info.name.ToUTF8());
        const QString address = QString::fromStdString(info.addr.str());
        // A named server reads "Name (address)"; without a name the address stands alone.
        fEnv.notifications.notifyNamed(after.notificationName, Text(after.titleKey.toLatin1().constData()),
                                        name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address));
    }
    if (after.sound == SAfterTransfer::kSoundFile) fEnv.sound.play(soundFile);
    else if (after.sound == SAfterTransfer::kBeep) fEnv.sound.beep();
    UpdateControlItems(pane);
    if (after.relist) {
        state.useOfflineBrowsing = false;
        // The selection has to be saved before the list command begins, while the rows are still
        // the old ones.
        if (after.keepSelection) pane->SaveSelectionInternally();
        followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
    }
    pane->SetRelistMark(false);
    info.acc = "";
}

void TransferCommands::CompleteSiteToSite(NFileBrowser* pane, int cmd, int err, bool& followUp) {
    AfterTransfer(pane, cmd, err, followUp);
    // A listing begun by AfterTransfer is enough, and a second command must not be started on top
    // of it. This relies on followUp being false on entry, as AfterTransfer leaves it alone when
    // it lists nothing.
    if (followUp || !pane->ClientConnected() || !pane->Ftp()) return;
    // As Refresh does: the rows merged, the selection kept; the source's
    // client entered the folder itself, so the folder is asked for again.
    State(pane).useOfflineBrowsing = false;
    pane->Ftp()->TurnOffCWDPWDOptimization();
    followUp = BeginAsyncCommand(cmdListAgain, SCommandParam::None(), pane);
}

// The failure is told first, because AfterTransfer may begin a new listing and the error text
// belongs to the command that has just ended.
void TransferCommands::CompleteRemove(NFileBrowser* pane, int cmd, int err, bool& followUp) {
    TellRemoved(pane, cmd, err);
    AfterTransfer(pane, cmd, err, followUp);
}

void TransferCommands::TellRemoved(NFileBrowser* pane, int cmd, int err) {
    // The key is null for success and for the user's own refusal, so neither opens a sheet.
    if (const char* key = RemoveFailureKey(err)) ShowSheetFromRes(key, ErrorText(pane), kOneButton, kErrorIcon);
    // Other commands that end here, such as a move, succeed without the delete sound.
    if (cmd == cmdRemoveFiles && err == FtpNoErr) fEnv.sound.play(QString::fromLatin1(MainWndFtp::kDeleteSound));
}

// Hands the ended download to the editor downloads, clears the progress display and then begins a
// cmdPwd, reporting through followUp whether it started.
void TransferCommands::CompleteEditorDownload(NFileBrowser* pane, bool& followUp) {
    if (EditorDownloads* downloads = fLayer.EditorDownloadsOf()) downloads->DownloadEnded(*pane);
    // The last file's time left and full bar would read as a download still running.
    pane->ClearTimeStrings();
    SetProgress(pane, std::nullopt);
    // Has to come before the command below, so that cmdPwd runs with the optimization already off.
    pane->Ftp()->TurnOffCWDPWDOptimization();
    followUp = BeginAsyncCommand(cmdPwd, SCommandParam::None(), pane);
    // With no further command under way, the controls are brought up to date here.
    if (!followUp) UpdateControlItems(pane);
}

}  // namespace window
