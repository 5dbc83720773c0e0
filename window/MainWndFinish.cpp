// The end of every command: its entry steps, the triage of its error (by
// the connection family), the alert, the family that completes it and the
// keep-alive after it; and the pane's connected or disconnected controls.
#include "window/MainWndFtp.h"

#include <utility>


#include "seams/Strings.h"
#include "seams/WindowFace.h"
#include "browser/BrowserTypes.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "services/ui/logic/QuestionText.h"
#include "window/CommandStatus.h"
#include "window/ConnectionCommands.h"
#include "window/ErrorTriage.h"
#include "window/InfoCommands.h"
#include "window/NavigationCommands.h"
#include "window/TransferCommands.h"

using browser::NFileBrowser;

namespace window {

namespace {

constexpr int kErrorIcon = 0;

// The kept (reconnect) chain: these commands lead back to the command that failed.
bool IsReconnectStep(int command) {
    return command == cmdConnect || command == cmdLogin || command == cmdCwd2 || command == cmdCwdPwd ||
           command == cmdPwd || command == cmdNoop;
}

}  // namespace

// ---------------------------------------------------------------- completion

void MainWndFtp::FinishAsyncCommand(NFileBrowser* pane) {
    if (fWindowIsClosing || !pane) return;
    StopKeepAlive(pane);
    SPaneState& state = State(pane);
    const int old = pane->AsyncCommand();
    // A command the person disconnected from still ends: its pane is local by now.
    if (old == 0 && pane->Type() != browser::kPaneRemote) return;
    if (old != cmdLogin && old != cmdList && old != cmdListAgain && old != cmdPwd) {
        SetProgress(pane, -1);
        SetTransferIcon(pane, nullptr);
    }
    // A log-in the server refused is no connection, whatever question follows.
    const std::shared_ptr<const CommandResult> ended = pane->Ftp() ? pane->Ftp()->LastResult() : nullptr;
    const bool refused = (old == cmdConnect || old == cmdLogin) && ended && ended->error != FtpNoErr;
    if (old != 0) SetStatus(pane, refused ? (old == cmdLogin ? "StatLOGFAIL" : "StatNOTCONN") : ConnectedStatus(pane));
    if (!pane->Ftp()) return;
    // From here on the end reads what the engine left at message 4, never the engine.
    state.result = pane->Ftp()->LastResult();
    int err = state.result->error;
    const int cmd = pane->AsyncCommand();
    pane->SetAsyncCommand(0);
    fEnv.scheduler.cancel(state.delayedProgress);
    state.delayedProgress = seams::Scheduler::kNoTimer;
    bool followUp = false;

    if (cmd != cmdNoop) {
        emit stopButtonChanged();
        // A rate or time left of a command that has ended tells nothing.
        pane->ClearTimeStrings();
    }
    if (CommandIsBusyTransfer(cmd)) fEnv.setTransfer(false);
    // What a download or a synchronisation wrote shows in a local opposite pane.
    if (cmd == cmdGetFiles || cmd == cmdSyncList) fTransfers->RefreshLocalOpposite(pane);

    if (fConnection->TriageFailure(pane, err, cmd)) return;
    if (err == FtpNoErr && !IsReconnectStep(cmd)) state.reconnectSpent = false;

    const SAlertFacts facts{cmd, err, state.result->reply.Class(), pane->ConnectInfo().protocol,
                            pane->ConnectInfo().addr.str()};
    // A command the person stopped ended as asked: what it left undone is no error to report.
    if (ShouldAlert(facts) && !state.result->stopped) ShowCommandAlert(pane, cmd);
    if (cmd == cmdDefPerm) err = FtpNoErr;

    Dispatch(pane, cmd, err, followUp);
    if (!Alive(pane)) return;
    ArmKeepAlive(pane, cmd, followUp);
    if (!followUp) RunUploadsAfterLogIn(pane);
    emit commandFinished(pane, cmd, err);
}

bool MainWndFtp::WaitsForLogIn(const NFileBrowser* pane) const {
    if (!pane || pane->Type() != browser::kPaneRemote) return false;
    const int running = pane->AsyncCommand();
    return running == cmdConnect || running == cmdReconnect || running == cmdLogin ||
           pane->CommandState().login || pane->RemotePath().isEmpty();
}

bool MainWndFtp::UploadAfterLogIn(NFileBrowser* pane, const QStringList& paths) {
    if (paths.isEmpty() || !WaitsForLogIn(pane)) return false;
    State(pane).uploadsAfterLogIn << paths;
    return true;
}

void MainWndFtp::RunUploadsAfterLogIn(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    if (pane->AsyncCommand() != 0 || WaitsForLogIn(pane)) return;
    if (!state.uploadsAfterLogIn.isEmpty()) {
        const QStringList paths = std::exchange(state.uploadsAfterLogIn, {});
        emit uploadsAfterLogInReady(pane, paths);
    }
    // One download a command; the next one goes when this one has ended.
    while (Alive(pane) && !state.downloadsAfterLogIn.empty() && pane->AsyncCommand() == 0) {
        const SPaneState::SDownloadAfterLogIn next = state.downloadsAfterLogIn.front();
        state.downloadsAfterLogIn.erase(state.downloadsAfterLogIn.begin());
        DownloadItem(pane, next.name, next.localFolder, next.transferType);
    }
}

void MainWndFtp::Dispatch(NFileBrowser*& pane, int cmd, int& err, bool& followUp) {
    switch (cmd) {
        case cmdConnect: fConnection->CompleteConnect(pane, err, followUp); return;
        case cmdLogin: fConnection->CompleteLogin(pane, err, followUp); return;
        case cmdRepeat: fConnection->CompleteRepeat(pane, followUp); return;
        case cmdNoop: fConnection->CompleteKeepAlive(pane, followUp); return;
        case cmdList: case cmdListAgain: case cmdList2: fNavigation->CompleteListing(pane, cmd, err, followUp); return;
        case cmdPwd: case cmdCwdPwd: case cmdDefPerm: fNavigation->CompleteFolderChange(pane, cmd, err, followUp); return;
        case cmdCwd: fNavigation->CompleteCwd(pane, err, followUp); return;
        case cmdCwd2: fNavigation->CompleteCwdItem(pane, err, followUp); return;
        case cmdCdup: case cmdMkd: fNavigation->ListingStep(pane, err, followUp); return;
        case cmdRename: fNavigation->CompleteRename(pane, err, followUp); return;
        case cmdGetFiles: case cmdPutFiles: case cmdPutFilesDelayed:
            fTransfers->AfterTransfer(pane, cmd, err, followUp);
            return;
        case cmdSiteToSite: case cmdSiteToSiteGet: fTransfers->CompleteSiteToSite(pane, cmd, err, followUp); return;
        case cmdCopyIn:
            // A source that declined copied nothing: its items go another way, heard of at the end.
            if (Result(pane).sourceDeclined)
                UpdateControlItems(pane);
            else
                fTransfers->CompleteSiteToSite(pane, cmd, err, followUp);
            return;
        case cmdSynchronize:
            fTransfers->RefreshLocalOpposite(pane);
            fTransfers->AfterTransfer(pane, cmd, err, followUp);
            return;
        case cmdRemoveFiles: case cmdMoveFiles: fTransfers->CompleteRemove(pane, cmd, err, followUp); return;
        case cmdGetFiles2: fTransfers->CompleteEditorDownload(pane, followUp); return;
        case cmdFolderSize: case cmdFileSize: fInfo->CompleteSize(pane, err, followUp); return;
        case cmdMultiFolderSize: fInfo->CompleteMultiSize(pane); return;
        case cmdChangePerm: case cmdChangeOwner: case cmdChangeMultiPerm:
            fInfo->CompletePermissions(pane, err, followUp);
            return;
        case cmdDefPerm2:
            emit defaultPermissionsRead(pane, QString::fromUtf8(Result(pane).reply.Message()));
            UpdateControlItems(pane);
            return;
        case cmdFindFile:
            emit findEnded(pane, err == FtpNoErr ? QString::fromLatin1(Result(pane).resultText.c_str()) : QString());
            UpdateControlItems(pane);
            return;
        case cmdRawCommand2:
            emit rawCommandEnded(pane, Result(pane).reply.Code(),
                                 QString::fromUtf8(Result(pane).reply.Message()).trimmed());
            UpdateControlItems(pane);
            return;
        default:
            // The completions of the other commands come with their actions;
            // meanwhile the pane returns to its idle controls.
            UpdateControlItems(pane);
            return;
    }
}

void MainWndFtp::ArmKeepAlive(NFileBrowser* pane, int command, bool followUp) {
    const CServerInfo& info = pane->ConnectInfo();
    if (followUp || !info.alive || info.keepsec <= 0 || command == cmdConnect || command == cmdLogin ||
        fSink.KeepAliveArmed(pane) || pane->Type() != browser::kPaneRemote)
        return;
    fSink.ArmKeepAlive(pane, info.keepsec);
}

namespace {

// The alert of a failed command: its title, the result's words, the error icon and OK.
seams::SheetRequest FailureAlert(const CommandResult& result, const QString& title) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Alert;
    request.title = title;
    request.message = QString::fromStdString(result.errorText);
    request.icon = kErrorIcon;
    request.buttons = question::kMaskOk;
    return request;
}

}  // namespace

void MainWndFtp::ShowJobResult(NFileBrowser* pane, const CommandResult& result) {
    if (fWindowIsClosing || !pane || result.error == FtpNoErr || result.stopped) return;
    fEnv.face.ask(FailureAlert(result, QString::fromLatin1(AlertTitleFor(result.command))),
                  [](const seams::SheetAnswer&) {});
}

void MainWndFtp::ShowCommandAlert(NFileBrowser* pane, int command) {
    const CommandResult& result = Result(pane);
    seams::SheetRequest request = FailureAlert(
        result, AlertIsForListing(command) ? Text(AlertTitleFor(command)) : QString::fromLatin1(AlertTitleFor(command)));
    if ((command == cmdCwd || command == cmdCwdPwd) && result.error == FtpReplyErr && !result.request.IsEmpty()) {
        // The server's refusal rarely says which folder: the alert names it.
        const QString folder = QString::fromStdString(pane->RemoteToDisplay(result.request.c_str()));
        request.message = QuestionText::Fill(Text("MsgCwdFailed"), QStringList{folder, request.message.trimmed()});
    }
    // OK goes back from a folder that could not be listed, Cancel stays there; any other failure is told.
    request.buttons = AlertIsForListing(command) ? question::kMaskOkCancel : question::kMaskOk;
    if (AlertIsForListing(command) && pane->Ftp()->GetOB()) pane->Ftp()->ClearCachedListing(result.currentFolder.c_str());
    const bool listing = AlertIsForListing(command);
    fEnv.face.ask(request, [this, pane, listing](const seams::SheetAnswer& answer) {
        // A folder that could not be listed is left for the one shown before it.
        if (!listing || answer.code != seams::kSheetOK || !Alive(pane)) return;
        if (pane->History().BackEnabled()) pane->History().Action(browser::NBackFwd::kBackTag);
    });
}

void MainWndFtp::UpdateControlItems(NFileBrowser* pane) {
    if (pane->ClientConnected()) {
        SetStatus(pane, ConnectedStatus(pane));
        SetProgress(pane, -1);
        SetTransferIcon(pane, nullptr);
        pane->CanGoUp(!pane->Ftp()->IsRootDir(pane->RemotePath().toStdString().c_str()));
        pane->CanFavor(pane->ConnectInfo().abObject != nullptr);
        pane->Unlock();
        emit documentEditedChanged(true);
    }
    SetProgress(pane, -1);
    SetTransferIcon(pane, nullptr);
    emit toolbarChanged();
}

bool MainWndFtp::GiveBackStandby(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    if (!state.standby) return false;
    SPaneState::SStandby standby = std::move(*state.standby);
    state.standby.reset();
    if (!standby.engine || !standby.engine->Connected().Get()) {
        if (standby.engine) engineclose::CloseAndFree(std::move(standby.engine), nullptr);
        return false;
    }
    // The failed engine goes; the pane is again what it was before the connect.
    pane->ReleaseEngine();
    pane->ConnectInfo() = standby.info;
    const CString& title = standby.info.shortname.IsEmpty() ? standby.info.name : standby.info.shortname;
    emit tabTitleChanged(pane, QString::fromStdString(title.ToUTF8()));
    pane->SetEditable(standby.editable);
    pane->SetFtp(standby.engine);
    pane->InitConverters();
    standby.engine->SetRemoteConverter(pane->SharedRemoteToLocalConverter());
    standby.engine->SetLocalConverter(pane->SharedLocalToRemoteConverter());
    pane->SetRemotePath(standby.path);
    state.connectType = kConnectSameClient;
    pane->SetType(browser::kPaneRemote);
    pane->Unlock();
    emit toolbarChanged();
    emit stopButtonChanged();
    // Its folder is shown again as its server lists it now.
    (void)BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
    return true;
}

void MainWndFtp::SetDisconnectedState(NFileBrowser*& pane) {
    if (!pane) return;
    SPaneState& state = State(pane);
    SetProgress(pane, -1);
    SetTransferIcon(pane, nullptr);
    SetStatus(pane, nullptr);
    state.listingIncomplete = false;
    // A log-in that never came takes the uploads that waited for it along.
    state.uploadsAfterLogIn.clear();
    state.downloadsAfterLogIn.clear();
    state.ifNotAFolder = nullptr;
    pane->SetChangeDirAfterLogin(QString());
    if (GiveBackStandby(pane)) {
        emit toolbarChanged();
        return;
    }
    pane->SetRemotePath(QString());
    if (pane->Type() != browser::kPaneLocal) {
        pane->DisconnectEngine();
        state.remoteHome.clear();
        StopKeepAlive(pane);
        pane->RemoveAllRows();
        pane->CanFavor(true);
        EnableDosDrive(pane, QString());
        NFileBrowser* opposite = Opposite(pane);
        if (!opposite || opposite->Type() != browser::kPaneRemote) emit documentEditedChanged(false);
        pane->Unlock();
        pane->SetType(browser::kPaneLocal);
        ShowLocalAfterDisconnect(pane);
        emit stopButtonChanged();
    }
    emit toolbarChanged();
}

void MainWndFtp::ShowLocalAfterDisconnect(NFileBrowser* pane) {
    // The local folder it showed before, read on a worker; gone since: the volume list.
    pane->ShowLocalFolderAsync(pane->CurrentDirSpec(), QString::fromLatin1(browser::kUpName),
                               [pane](NFileBrowser::ELocalShow shown) {
                                   if (shown == NFileBrowser::ELocalShow::kFailed)
                                       pane->ShowLocalFolderAsync(plat::FSSpec{0, {}}, QString::fromLatin1(browser::kUpName));
                               });
}

void MainWndFtp::EnableDosDrive(NFileBrowser* pane, const QString& letter) {
    SPaneState& state = State(pane);
    if (state.driveLetter == letter) return;
    state.driveLetter = letter;
    emit dosDriveChanged(pane, letter);
}

void MainWndFtp::ShowNotice(const char* key, const QString& name) {
    ShowSheetFromRes(key, name, question::kMaskOk, kErrorIcon);
}

void MainWndFtp::ShowSheetFromRes(const char* key, const QString& param, unsigned buttons, int icon) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Question;
    request.message = param.isNull() ? Text(key) : QuestionText::Fill(Text(key), param);
    request.buttons = buttons;
    request.icon = icon;
    fEnv.face.ask(request, [](const seams::SheetAnswer&) {});
}

}  // namespace window
