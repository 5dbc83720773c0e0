// The end of every command: the triage of its error, the completion of
// connect, log-in, listings and folder changes, the keep-alive, and the
// pane's connected or disconnected state.
#include "window/MainWndFtp.h"

#include "seams/ClientFactory.h"
#include "seams/DesktopSignals.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "seams/WindowFace.h"
#include "browser/BrowserTypes.h"
#include "core/CmdParam.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "services/UploadPermissions.h"
#include "services/ui/logic/OverwriteAnswers.h"
#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/QuestionText.h"
#include "services/ui/logic/WorkerQuestion.h"
#include "window/CommandEnd.h"
#include "window/CommandStatus.h"
#include "window/ConnectRules.h"
#include "window/ErrorTriage.h"
#include "window/QuestionRules.h"

using browser::NFileBrowser;
using QuestionText::Fill;
using seams::ToQString;
using seams::ToUString;

namespace window {

namespace {
constexpr int kKeepAliveProtocolLast = kProtocolFTPS;
constexpr const char* kHomeListing = "P";
constexpr int kErrorIcon = 0;
constexpr unsigned kOneButton = 1;
constexpr int kCautionIcon = 2;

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
    if (old != cmdLogin && old != cmdList && old != cmdListAgain && old != cmdPwd) {
        SetProgress(pane, -1);
        SetTransferIcon(pane, nullptr);
    }
    if (old != 0) SetStatus(pane, "StatCON0");
    if (!pane->Ftp()) return;
    ZIziClient& client = *pane->Ftp();
    state.result = client.LastResult();
    int err = state.result->error;
    const int cmd = pane->AsyncCommand();
    pane->SetAsyncCommand(0);
    fEnv.scheduler.cancel(state.delayedProgress);
    state.delayedProgress = seams::Scheduler::kNoTimer;
    bool followUp = false;

    if (cmd != cmdNoop) emit stopButtonChanged();
    if (CommandIsBusyTransfer(cmd) && fEnv.setTransfer) fEnv.setTransfer(false);
    // What a download or a synchronisation wrote shows in a local opposite pane.
    if (cmd == cmdGetFiles || cmd == cmdSyncList)
        RefreshLocalOpposite(pane);

    if (TriageFailure(pane, err, cmd)) return;
    if (err == FtpNoErr && !IsReconnectStep(cmd)) state.reconnectSpent = false;

    SAlertFacts facts{cmd, err, state.result->reply.Class(), pane->ConnectInfo().protocol, pane->ConnectInfo().addr.str()};
    if (ShouldAlert(facts)) ShowCommandAlert(pane, cmd, err);
    if (cmd == cmdDefPerm) err = FtpNoErr;

    switch (cmd) {
        case cmdConnect: CompleteConnect(pane, err, followUp); break;
        case cmdLogin: CompleteLogin(pane, err, followUp); break;
        case cmdRepeat:
            UpdateControlItems(pane);
            followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
            break;
        case cmdNoop: {
            const int waiting = client.GetStoredCommand();
            if (waiting != cmdNone && waiting != cmdNoop) {
                followUp = BeginAsyncCommand(cmdRepeat, SCommandParam::None(), pane);
            } else if (state.afterKeepAlive) {
                BeginAfterKeepAlive(pane);
                followUp = pane->AsyncCommand() != 0 || State(pane).afterKeepAlive.has_value();
            }
            if (!followUp) UpdateControlItems(pane);
            break;
        }
        case cmdList: case cmdListAgain: case cmdList2: CompleteListing(pane, cmd, err, followUp); break;
        case cmdPwd: case cmdCwdPwd: case cmdDefPerm: CompleteFolderChange(pane, cmd, err, followUp); break;
        case cmdCwd: CompleteCwd(pane, err, followUp); break;
        case cmdCwd2: CompleteCwdItem(pane, err, followUp); break;
        case cmdCdup: case cmdMkd: ListingStep(pane, err, followUp); break;
        case cmdRename: CompleteRename(pane, err, followUp); break;
        case cmdGetFiles: case cmdPutFiles: case cmdSiteToSite: case cmdSiteToSiteGet: case cmdPutFilesDelayed:
            AfterTransfer(pane, cmd, err, followUp);
            break;
        case cmdSynchronize:
            RefreshLocalOpposite(pane);
            AfterTransfer(pane, cmd, err, followUp);
            break;
        case cmdRemoveFiles: case cmdMoveFiles: CompleteRemove(pane, cmd, err, followUp); break;
        case cmdFolderSize: case cmdFileSize: CompleteSize(pane, err, followUp); break;
        case cmdMultiFolderSize: CompleteMultiSize(pane); break;
        case cmdChangePerm: case cmdChangeOwner: case cmdChangeMultiPerm:
            CompletePermissions(pane, err, followUp);
            break;
        case cmdGetFiles2:
            SetProgressForCopy(false, pane);
            client.TurnOffCWDPWDOptimization();
            followUp = BeginAsyncCommand(cmdPwd, SCommandParam::None(), pane);
            if (!followUp) UpdateControlItems(pane);
            break;
        default:
            // The completions of the other commands come with their actions;
            // meanwhile the pane returns to its idle controls.
            UpdateControlItems(pane);
            break;
    }
    if (!Alive(pane)) return;
    ArmKeepAlive(pane, cmd, followUp);
}

void MainWndFtp::ArmKeepAlive(NFileBrowser* pane, int command, bool followUp) {
    SPaneState& state = State(pane);
    const CServerInfo& info = pane->ConnectInfo();
    if (followUp || !info.alive || info.keepsec <= 0 || command == cmdConnect || command == cmdLogin ||
        state.noopTimer != seams::Scheduler::kNoTimer || pane->Type() != browser::kPaneRemote)
        return;
    state.noopTimer = fEnv.scheduler.every(std::chrono::seconds(info.keepsec), [this, pane] { NoopTimer(pane); });
}

void MainWndFtp::NoopTimer(NFileBrowser* pane) {
    if (fWindowIsClosing || !Alive(pane)) return;
    const int protocol = pane->ConnectInfo().protocol;
    if (protocol < kProtocolFTP || protocol > kKeepAliveProtocolLast) return;
    BeginAsyncCommand(cmdNoop, SCommandParam::None(), pane);
}

bool MainWndFtp::TriageFailure(NFileBrowser* pane, int err, int cmd) {
    SPaneState& state = State(pane);
    ZIziClient& client = *pane->Ftp();
    const STriage triage = BoundedTriage(TriageError(err, cmd), state.reconnectSpent);
    switch (triage.way) {
        case ETriage::kNone: return false;
        case ETriage::kLoginFailed: {
            seams::SheetRequest request;
            request.kind = seams::SheetKind::LoginFailed;
            request.server = QString::fromStdString(pane->ConnectInfo().addr.str());
            const CommandResult& result = Result(pane);
            request.user = QString::fromStdString(result.userName.str());
            request.password = QString::fromStdString(result.password.str());
            const std::string reply = result.reply.Message();
            constexpr std::size_t kShortestShownReply = 6;
            if (reply.size() >= kShortestShownReply) request.message = QString::fromStdString(reply);
            request.allowAddToAddressBook = pane->ConnectInfo().abObject != nullptr;
            fEnv.face.ask(request, [this, pane](const seams::SheetAnswer& answer) {
                if (Alive(pane)) UserPassRetype(pane, answer, true, nullptr);
            });
            return true;
        }
        case ETriage::kAskReconnect: {
            seams::SheetRequest request;
            request.kind = seams::SheetKind::Question;
            request.message = err == FtpLogin4Err ? Text("FtpLogin4Err") : ErrorText(client);
            request.buttons = question::kMaskOkCancel;
            request.icon = kCautionIcon;
            QuestionLabels::SetButtonOKTemp("BtnRetry");
            SetStatus(pane, "StatNOTCONN");
            fEnv.face.ask(request, [this, pane](const seams::SheetAnswer& answer) {
                if (Alive(pane)) ReconnectAnswer(pane, answer.code, false);
            });
            return true;
        }
        case ETriage::kAutoReconnect:
            state.reconnectSpent = true;
            if (cmd == cmdGetFiles || cmd == cmdPutFiles || cmd == cmdGetFiles2 || cmd == cmdSyncList ||
                cmd == cmdPutFilesAll || cmd == cmdSiteToSite || cmd == cmdSiteToSiteGet)
                SetProgressForCopy(false, pane);
            ReconnectAnswer(pane, seams::kSheetOK, triage.keepCommand);
            if (Alive(pane) && pane->AsyncCommand() == 0) SetStatus(pane, "StatNOTCONN");
            return true;
    }
    return false;
}

void MainWndFtp::ShowCommandAlert(NFileBrowser* pane, int command, int error) {
    ZIziClient& client = *pane->Ftp();
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Alert;
    request.title = AlertIsForListing(command) ? Text(AlertTitleFor(command)) : QString::fromLatin1(AlertTitleFor(command));
    request.message = ErrorText(client);
    request.icon = kErrorIcon;
    if (AlertIsForListing(command) && client.GetOB())
        client.ClearCachedListing(Result(pane).currentFolder.c_str());
    fEnv.face.ask(request, [](const seams::SheetAnswer&) {});
}

bool MainWndFtp::BeginLogin(NFileBrowser* pane, const std::string& user, const std::string& password) {
    const CServerInfo& info = pane->ConnectInfo();
    const std::string third = info.protocol == kProtocolS3 ? info.remote.ToUTF8() : info.acc.str();
    return BeginAsyncCommand(cmdLogin, SCommandParam::Texts({user, password, third}), pane);
}

void MainWndFtp::CompleteConnect(NFileBrowser*& pane, int err, bool& followUp) {
    SPaneState& state = State(pane);
    if (err != FtpNoErr) {
        SetDisconnectedState(pane);
        if (pane) State(pane).clearPassword = false;
        return;
    }
    const CServerInfo& info = pane->ConnectInfo();
    if (Result(pane).computerToComputer && IsComputerToComputer(info)) {
        // The computer-to-computer authorization has no sheet here yet: the
        // connection ends as a refused log-in would.
        SetDisconnectedState(pane);
        return;
    }
    followUp = BeginLogin(pane, LoginUserName(info), info.pass.str());
    if (!followUp) {
        state.clearPassword = false;
        SetDisconnectedState(pane);
    }
}

void MainWndFtp::CompleteLogin(NFileBrowser*& pane, int err, bool& followUp) {
    SPaneState& state = State(pane);
    CServerInfo& info = pane->ConnectInfo();
    ZIziClient& client = *pane->Ftp();
    if (state.clearPassword) info.pass = "";
    state.clearPassword = false;
    if (err != FtpNoErr) {
        const std::string address = info.addr.str();
        if (info.protocol == kProtocolWebDAV && !state.webDavRetried &&
            (!AddressHasPath(address) || address.back() == '/')) {
            state.webDavRetried = true;
            info.addr = WebDavRetryAddress(address, info.user.str()).c_str();
            followUp = BeginAsyncCommand(cmdConnect, SCommandParam::Texts({info.addr.str(), ""}), pane);
            return;
        }
        SetDisconnectedState(pane);
    } else {
        if (fEnv.settings.boolValue(kNotifyLoggedKey, false) && fEnv.notifications) {
            const QString name = QString::fromStdString(info.name.ToUTF8());
            const QString address = QString::fromStdString(info.addr.str());
            fEnv.notifications->notify(Text("GrowlLogToSrv"),
                                       name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address));
        }
        if (info.protocol == kProtocolWebDAV) client.SetConvert(false);
        if (fEnv.storeRecentConnection) fEnv.storeRecentConnection(info);  // logged in: the server joins Recent
        state.setDefPerm = info.setperm;
        state.remoteHome = info.protocol == kProtocolS3 ? info.remote.ToUTF8() : Result(pane).currentFolder.str();
        SetStatus(pane, "StatCHKST");
        state.login = true;
        QString folder = pane->ChangeDirAfterLogin();
        if (folder.isEmpty()) folder = QString::fromStdString(info.remote.ToUTF8());
        pane->SetChangeDirAfterLogin(QString());
        if (!folder.isEmpty()) {
            const std::string real = pane->RealFileName(folder);
            followUp = BeginAsyncCommand(info.acc.str() == kSelectItemMarker ? cmdCwd2 : cmdCwdPwd, real, pane);
        } else {
            info.acc = "";
            followUp = BeginAsyncCommand(cmdList, std::string(kHomeListing), pane);
        }
        if (!followUp) {
            UpdateControlItems(pane);
            pane->RemoveAllRows();
        }
    }
    if (pane && pane->Ftp()) {
        const int waiting = pane->Ftp()->GetStoredCommand();
        if (waiting != cmdNone && waiting != cmdNoop && State(pane).connectType == kConnectSameClient)
            pane->RestoreSelectRemoteOn();
    }
}

void MainWndFtp::CompleteListing(NFileBrowser*& pane, int cmd, int err, bool& followUp) {
    if (cmd == cmdList2) {
        pane->SubfolderListingReady(Result(pane));
        UpdateControlItems(pane);
        return;
    }
    if (err == FtpConnErr) {
        const std::string reply = CommandEndOf(*pane->Ftp()).replyText;
        if (reply.empty()) ShowSheetFromRes("MsgNoList", QString(), kOneButton, kErrorIcon);
        else ShowSheetFromRes("MsgNoList2", QString::fromLatin1(reply.c_str()).trimmed(), kOneButton, kErrorIcon);
        SetDisconnectedState(pane);
        if (!pane || !pane->Ftp()) return;
        FinishPwdCommand(pane, err);
        UpdateControlItems(pane);
        return;
    }
    CFileInfoList listing(Result(pane).listing);
    if (!FinishLISTCommand(pane, &followUp, cmd, listing)) {
        UpdateControlItems(pane);
        return;
    }
    FinishPwdCommand(pane, err);
    UpdateControlItems(pane);
}

void MainWndFtp::CompleteFolderChange(NFileBrowser*& pane, int cmd, int err, bool& followUp) {
    if (cmd == cmdCwdPwd || cmd == cmdPwd) FinishPwdCommand(pane, err);
    if (cmd == cmdPwd) {
        UpdateControlItems(pane);
        return;
    }
    // The default permissions' error counts as 0.
    AfterChange(pane, cmd, cmd == cmdCwdPwd && err != FtpNoErr, err, followUp);
}

bool MainWndFtp::FinishLISTCommand(NFileBrowser* pane, bool* nextCommand, int command, CFileInfoList& listing) {
    SPaneState& state = State(pane);
    state.useOfflineBrowsing = false;
    if (command == cmdList2 || command == cmdListAgain) {
        const QStringList expanded = pane->SaveExpandedItems();
        pane->MergeRow(pane->TopRow(), &listing);
        if (command == cmdListAgain)
            for (const QString& folder : expanded) pane->ListingRequest(QString::fromLatin1(browser::kTagRelist) + folder);
    } else {
        pane->ReplaceListing(listing, pane->SelectRemoteOn());
    }
    listing.RemoveAll();
    if (!nextCommand) return true;
    if (Result(pane).currentFolder.IsEmpty()) {
        pane->Ftp()->TurnOffCWDPWDOptimization();
        *nextCommand = BeginAsyncCommand(cmdPwd, SCommandParam::None(), pane);
        if (*nextCommand) {
            SetProgress(pane, -1);
            SetTransferIcon(pane, nullptr);
        } else {
            UpdateControlItems(pane);
        }
        return false;
    }
    *nextCommand = false;
    return true;
}

void MainWndFtp::FinishPwdCommand(NFileBrowser* pane, int error) {
    const CommandResult& result = Result(pane);
    if (error == FtpNoErr || error == FtpReplyErr || error == FtpUserErr) {
        std::string folder = result.currentFolder.str();
        if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') && result.pathType != kSrvTypeVMS)
            folder.pop_back();
        pane->SetRemotePath(QString::fromStdString(folder));
        pane->SetCurrentPathString(QString::fromStdString(folder));
    } else {
        pane->SetRemotePath(QString());
    }
    SPaneState& state = State(pane);
    if (state.setDefPerm) {
        state.setDefPerm = false;
        BeginAsyncCommand(cmdDefPerm, UmaskParameter(pane->ConnectInfo().permval), pane);
    }
}

void MainWndFtp::UpdateControlItems(NFileBrowser* pane) {
    if (pane->ClientConnected()) {
        SetStatus(pane, "StatCON0");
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

void MainWndFtp::SetDisconnectedState(NFileBrowser*& pane) {
    if (!pane) return;
    SPaneState& state = State(pane);
    SetProgress(pane, -1);
    SetTransferIcon(pane, nullptr);
    SetStatus(pane, nullptr);
    pane->SetChangeDirAfterLogin(QString());
    pane->SetRemotePath(QString());
    if (pane->Type() != browser::kPaneLocal) {
        if (pane->Ftp()) pane->Ftp()->Disconnect();
        state.remoteHome.clear();
        StopKeepAlive(pane);
        pane->RemoveAllRows();
        pane->CanFavor(true);
        NFileBrowser* opposite = Opposite(pane);
        if (!opposite || opposite->Type() != browser::kPaneRemote) emit documentEditedChanged(false);
        pane->Unlock();
        pane->SetType(browser::kPaneLocal);
        const plat::FSSpec folder = pane->CurrentDirSpec();
        if (!pane->ShowLocalFolder(folder, QString::fromLatin1(browser::kUpName)))
            pane->ShowLocalFolder(plat::FSSpec{0, {}}, QString::fromLatin1(browser::kUpName));
        emit stopButtonChanged();
    }
    emit toolbarChanged();
}

bool MainWndFtp::BrowserSupportsSegmenting(const NFileBrowser* pane) const {
    if (!pane || !pane->Ftp() || pane->Type() != browser::kPaneRemote) return false;
    auto* self = const_cast<NFileBrowser*>(pane);
    return pane->Ftp()->RestartProbe() != ZIziClient::kProbeUnsupported &&
           self->ConnectInfo().protocol == kProtocolFTP;
}

}  // namespace window
