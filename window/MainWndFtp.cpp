#include "window/MainWndFtp.h"

#include "app/seams/ClientFactory.h"
#include "app/seams/DesktopSignals.h"
#include "app/seams/SettingsStore.h"
#include "app/seams/Strings.h"
#include "app/seams/UStringQt.h"
#include "app/seams/WindowFace.h"
#include "browser/BrowserTypes.h"
#include "core/CmdParam.h"
#include "core/PortComm.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "services/ui/logic/OverwriteAnswers.h"
#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/QuestionText.h"
#include "services/ui/logic/WorkerQuestion.h"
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

constexpr int kSenderEngine = 2;
constexpr int kKeepAliveProtocolLast = kProtocolFTPS;
constexpr const char* kHomeListing = "P";
constexpr const char* kSelectItemMarker = ".";
constexpr int kErrorIcon = 0;
constexpr int kCautionIcon = 2;

bool IsFolderChange(int command) {
    return command == cmdCwd || command == cmdCdup || command == cmdPwd || command == cmdCwdPwd;
}

// The kept (reconnect) chain: these commands lead back to the command that failed.
bool IsReconnectStep(int command) {
    return command == cmdConnect || command == cmdLogin || command == cmdCwd2 || command == cmdCwdPwd ||
           command == cmdPwd || command == cmdNoop;
}

QString FromUString(const void* request) {
    return request ? ToQString(*static_cast<const plat::UString*>(request)) : QString();
}

}  // namespace

MainWndFtp::MainWndFtp(Environment environment, QObject* parent) : QObject(parent), fEnv(std::move(environment)) {}

MainWndFtp::~MainWndFtp() {
    for (auto& [pane, state] : fStates) {
        fEnv.scheduler.cancel(state.noopTimer);
        fEnv.scheduler.cancel(state.delayedProgress);
        fEnv.scheduler.cancel(state.windDown);
    }
}

void MainWndFtp::SetPanes(NFileBrowser* left, NFileBrowser* right) {
    fLeft = left;
    fRight = right;
    for (NFileBrowser* pane : {left, right})
        if (pane) pane->SetDelegate(this);
}

NFileBrowser* MainWndFtp::Opposite(const NFileBrowser* pane) const {
    if (pane == fLeft) return fRight;
    if (pane == fRight) return fLeft;
    return nullptr;
}

void MainWndFtp::ForgetPane(NFileBrowser* pane) {
    auto found = fStates.find(pane);
    if (found != fStates.end()) {
        fEnv.scheduler.cancel(found->second.noopTimer);
        fEnv.scheduler.cancel(found->second.delayedProgress);
        fEnv.scheduler.cancel(found->second.windDown);
        fStates.erase(found);
    }
    if (pane == fLeft) fLeft = nullptr;
    if (pane == fRight) fRight = nullptr;
}

bool MainWndFtp::Alive(const NFileBrowser* pane) const { return pane && (pane == fLeft || pane == fRight); }

QString MainWndFtp::Text(const char* key) const { return fEnv.strings.Localized(key); }

QString MainWndFtp::ErrorText(ZIziClient& client) const {
    CString text;
    client.ErrorName(text);
    return QString::fromStdString(text.ToUTF8());
}

// ---------------------------------------------------------------- status

void MainWndFtp::SetStatus(NFileBrowser* pane, const char* key) {
    SPaneState& state = State(pane);
    state.statusKey = key ? QString::fromLatin1(key) : QString();
    fEnv.face.setStatus(key ? Text(key) : QString(), 0);
    emit paneStatusChanged(pane);
}

void MainWndFtp::SetTransferIcon(NFileBrowser* pane, const char* icon) {
    State(pane).transferIcon = icon ? QString::fromLatin1(icon) : QString();
    emit paneStatusChanged(pane);
}

void MainWndFtp::SetProgress(NFileBrowser* pane, std::optional<int> value) {
    State(pane).progress = value;
    if (value) fEnv.face.setProgress(*value);
    else fEnv.face.hideProgress();
    emit paneStatusChanged(pane);
}

void MainWndFtp::BeginAfterKeepAlive(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    if (!state.afterKeepAlive || pane->AsyncCommand() != 0) return;
    auto [command, param] = std::move(*state.afterKeepAlive);
    state.afterKeepAlive.reset();
    BeginAsyncCommand(command, param, pane);
}

void MainWndFtp::StopKeepAlive(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    fEnv.scheduler.cancel(state.noopTimer);
    state.noopTimer = seams::Scheduler::kNoTimer;
}

// ---------------------------------------------------------------- binding

void MainWndFtp::ConnectFtpClient(SConnectRequest request) {
    if (!request.record) return;
    ConnectFtpClient(request.pane, request.record.get(), request.type);
}

void MainWndFtp::ConnectFtpClientForBrowser(NFileBrowser* pane) { ConnectFtpClient(pane, nullptr, kConnectSameClient); }

void MainWndFtp::DelayedConnectFtpClientForBrowser(NFileBrowser* pane) { ConnectFtpClient(pane, nullptr, kConnectDuplicate); }

void MainWndFtp::InitFtp(NFileBrowser* pane) {
    if (!pane || !pane->Ftp()) return;
    ZIziClient& client = *pane->Ftp();
    client.SetSendToTranscript(kTraceAll);
    client.SetPortName(ToUString(pane->PortName()));
    client.SetServerInfo(&pane->ConnectInfo());
}

void MainWndFtp::ConnectFtpClient(NFileBrowser* pane, const CServerInfo* record, int type) {
    if (!pane || pane->AsyncCommand() != 0) return;
    if (record) pane->ConnectInfo() = *record;
    CServerInfo& info = pane->ConnectInfo();
    SPaneState& state = State(pane);
    state.webDavRetried = false;
    const SClientChoice choice = ClientForProtocol(info.protocol);

    if (!(type == kConnectSameClient && pane->Ftp())) {
        if (pane->Ftp()) {
            pane->Ftp()->Disconnect();
            pane->SetFtp(nullptr);
        }
        if (choice.clearSetPerm) info.setperm = false;
        CorrectAddress(info, choice.correction);
        if (choice.editable != SClientChoice::EEditable::kLeave)
            pane->SetEditable(choice.editable == SClientChoice::EEditable::kYes);
        pane->SetFtp(fEnv.factory.makeClient(info.protocol));
        InitFtp(pane);
        pane->SetType(browser::kPaneRemote);
        emit toolbarChanged();
    }

    state.connectType = type;
    if (ZIziClient* client = pane->Ftp().get()) {
        client->Disconnect();
        client->fPassive = info.passive;
        client->fLongListing = info.listla;
        client->fConvert = info.percent;
    }
    if (!state.useSelectRemoteOn) pane->SetSelectRemoteOn(QString::fromLatin1(browser::kUpName));
    state.useSelectRemoteOn = false;
    StopKeepAlive(pane);

    const std::string address = ConnectAddress(info);
    pane->SetType(browser::kPaneRemote);
    if (type == kConnectSameClient)
        info.remote = CString(ToUString(pane->RemotePath()));
    if (type != kConnectSameClient) {
        pane->InitConverters();
        if (pane->Ftp()) {
            pane->Ftp()->fUserName = "";
            pane->Ftp()->fPassword = "";
        }
    }
    if (pane->Ftp()) pane->Ftp()->SetSendToTranscript(kTraceWithSegments);
    BeginAsyncCommand(cmdConnect, SCommandParam::Texts({address, SecureTextFor(info.protocol)}), pane);
}

// ---------------------------------------------------------------- the gate

bool MainWndFtp::BeginAsyncCommand(int command, const std::string& param, NFileBrowser* pane) {
    return BeginAsyncCommand(command, param.empty() ? SCommandParam::None() : SCommandParam::Texts({param}), pane);
}

bool MainWndFtp::BeginAsyncCommand(int command, const SCommandParam& param, NFileBrowser* pane) {
    if (!pane || !pane->Ftp()) return false;
    ZIziClient& client = *pane->Ftp();
    const CServerInfo& info = pane->ConnectInfo();
    if (info.protocol == kProtocolYouTube &&
        (command == cmdGetFiles || command == cmdGetFiles2 || command == cmdSyncList ||
         command == cmdSiteToSiteGet || command == cmdGetOneItem))
        return false;
    SPaneState& state = State(pane);
    if (pane->AsyncCommand() != 0) {
        // Refused only because the keep-alive runs: the command waits for its end.
        if (pane->AsyncCommand() == cmdNoop && command != cmdNoop) state.afterKeepAlive = {command, param};
        return false;
    }
    if (command != cmdNoop && client.CurrentCommand() == cmdNoop) {
        // The engine would refuse it now; it comes once the keep-alive is over.
        state.afterKeepAlive = {command, param};
        fEnv.scheduler.cancel(state.windDown);
        state.windDown = fEnv.scheduler.after(kKeepAliveWindDown, [this, pane] {
            if (!Alive(pane)) return;
            State(pane).windDown = seams::Scheduler::kNoTimer;
            BeginAfterKeepAlive(pane);
        });
        return false;
    }
    int shown = command;
    if (command == cmdRepeat) {
        shown = client.GetStoredCommand();
        switch (shown) {
            case cmdNone: case cmdConnect: case cmdReconnect: case cmdLogin: case cmdList:
            case cmdListAgain: case cmdNoop:
                return false;
            default: break;
        }
    }
    if (command == cmdConnect) client.SetCtoC(IsComputerToComputer(info));

    bool started = false;
    if (param.list) {
        CFileInfoList copy(*param.list);
        started = client.DoCommand(static_cast<ECommands>(command), &copy);
    } else if (param.texts.size() >= 2) {
        CCmdParam texts(param.texts[0].c_str(), param.texts[1].c_str(),
                        param.texts.size() > 2 ? param.texts[2].c_str() : nullptr);
        started = client.DoCommand(static_cast<ECommands>(command), &texts);
    } else if (param.texts.size() == 1) {
        started = client.DoCommand(static_cast<ECommands>(command), const_cast<char*>(param.texts[0].c_str()));
    } else {
        started = client.DoCommand(static_cast<ECommands>(command), nullptr);
    }
    if (!started) return false;

    pane->SetAsyncCommand(shown);
    state.listOfflineOptimize = false;
    BeginCommand(shown, pane);
    emit toolbarChanged();
    return true;
}

void MainWndFtp::BeginCommand(int command, NFileBrowser* pane) {
    if (command != cmdNoop) StopKeepAlive(pane);
    const SCommandStatus row = StatusForCommand(command);
    if (row.locks && command != cmdNone) {
        emit stopButtonChanged();
        pane->Lock();
    }
    if (command == cmdRepeat || command == cmdReserved32 || command == cmdReserved33 || command == cmdCheckServer ||
        command > cmdLast)
        return;
    if (row.tabTitle) {
        const CServerInfo& info = pane->ConnectInfo();
        const CString& title = info.shortname.IsEmpty() ? info.name : info.shortname;
        emit tabTitleChanged(pane, QString::fromStdString(title.ToUTF8()));
    }
    if (row.delayedProgress) {
        SPaneState& state = State(pane);
        fEnv.scheduler.cancel(state.delayedProgress);
        state.delayedProgress = fEnv.scheduler.after(kProgressDelay, [this, pane] {
            if (!Alive(pane)) return;
            State(pane).delayedProgress = seams::Scheduler::kNoTimer;
            ShowProgress(pane);
        });
    }
    if (row.progressBeforeIcon && row.progressBusy) SetProgressForCopy(false, pane);
    if (row.icon) SetTransferIcon(pane, row.icon);
    if (row.progressBusy && !row.progressBeforeIcon) SetProgressForCopy(false, pane);
    if (row.statusKey) SetStatus(pane, row.statusKey);
    if (row.busy && fEnv.setTransfer) fEnv.setTransfer(true);
}

void MainWndFtp::SetProgressForCopy(bool sized, NFileBrowser* pane) {
    if (!sized) {
        SetProgress(pane, -1);
        return;
    }
    SetProgress(pane, pane->Type() != browser::kPaneLocal ? 0 : -1);
}

void MainWndFtp::ShowProgress(NFileBrowser* pane) {
    SetProgressForCopy(false, pane);
    emit stopButtonChanged();
    pane->Lock();
}

// ---------------------------------------------------------------- the port

void MainWndFtp::MainThreadResponse(std::int32_t id, const plat::Data* data, NFileBrowser* pane) {
    if (!Alive(pane)) return;
    if (id == kMsgQuestion) {
        CPortComm* sender = nullptr;
        void* request = nullptr;
        std::uint32_t question = CPortComm::kNoQuestion;
        if (!PortPayload::ReadQuestion(data, &sender, &request, &question) || !sender) return;
        // The pane's engine answers through its shared owner, so an answer never
        // reaches an engine already gone.
        seams::AnswerTokenPtr token =
            pane->Ftp() && static_cast<CPortComm*>(pane->Ftp().get()) == sender
                ? seams::AnswerToken::ForWorker(std::weak_ptr<CPortComm>(pane->Ftp()), question)
                : seams::AnswerToken::ForWorker(sender, question);
        const bool fromEngine = pane->Ftp() && static_cast<CPortComm*>(pane->Ftp().get()) == sender;
        ShowFtpClientMessage(pane, fromEngine ? kSenderEngine : 0, request, std::move(token));
    } else if (id == kMsgEndOfJob) {
        FinishAsyncCommand(pane);
    }
}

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
    int err = client.fError;
    const int cmd = pane->AsyncCommand();
    pane->SetAsyncCommand(0);
    fEnv.scheduler.cancel(state.delayedProgress);
    state.delayedProgress = seams::Scheduler::kNoTimer;
    bool followUp = false;

    if (cmd != cmdNoop) emit stopButtonChanged();
    if (CommandIsBusyTransfer(cmd) && fEnv.setTransfer) fEnv.setTransfer(false);

    if (TriageFailure(pane, err, cmd)) return;
    if (err == FtpNoErr && !IsReconnectStep(cmd)) state.reconnectSpent = false;

    SAlertFacts facts{cmd, err, client.fReply.Class(), pane->ConnectInfo().protocol, pane->ConnectInfo().addr.str()};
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
        case cmdCwd: case cmdCwd2: case cmdCwdPwd: case cmdPwd: case cmdCdup:
            CompleteFolderChange(pane, cmd, err, followUp);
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
            request.user = QString::fromStdString(client.fUserName.str());
            request.password = QString::fromStdString(client.fPassword.str());
            const std::string reply = client.fReply.Message();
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
            request.buttons = 3;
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
        client.ClearCachedListing(client.fCurrentFolder.c_str());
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
    if (pane->Ftp()->fGreeting223 && IsComputerToComputer(info)) {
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
        if (info.protocol == kProtocolWebDAV) client.fConvert = false;
        state.setDefPerm = info.setperm;
        state.remoteHome = info.protocol == kProtocolS3 ? info.remote.ToUTF8() : client.fCurrentFolder.str();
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
        pane->SubfolderListingReady();
        UpdateControlItems(pane);
        return;
    }
    if (err == FtpConnErr) {
        SetDisconnectedState(pane);
        return;
    }
    CFileInfoList listing(pane->Ftp()->fListing);
    if (!FinishLISTCommand(pane, &followUp, cmd, listing)) {
        UpdateControlItems(pane);
        return;
    }
    FinishPwdCommand(pane, err);
    UpdateControlItems(pane);
}

void MainWndFtp::CompleteFolderChange(NFileBrowser*& pane, int cmd, int err, bool& followUp) {
    SPaneState& state = State(pane);
    ZIziClient& client = *pane->Ftp();
    if (cmd == cmdCwdPwd || cmd == cmdPwd) FinishPwdCommand(pane, err);
    if (cmd == cmdPwd) {
        UpdateControlItems(pane);
        return;
    }
    // A re-run kept across a reconnection goes first.
    const int waiting = client.GetStoredCommand();
    if (waiting != cmdNone && waiting != cmdNoop && state.connectType == kConnectSameClient) {
        followUp = BeginAsyncCommand(cmdRepeat, SCommandParam::None(), pane);
        if (followUp) {
            state.login = false;
            return;
        }
        // A kept listing is never re-run: the listing below stands for it,
        // and the engine stops keeping it, so later refusals are stored again.
        client.fFrozen = false;
    }
    state.login = false;
    if (cmd == cmdCwd2) State(pane).login = false;
    followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
    if (!followUp) UpdateControlItems(pane);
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
    if (pane->Ftp()->fCurrentFolder.IsEmpty()) {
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
    ZIziClient& client = *pane->Ftp();
    if (error == FtpNoErr || error == FtpReplyErr || error == FtpUserErr) {
        std::string folder = client.fCurrentFolder.str();
        if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') && client.fPathType != kSrvTypeVMS)
            folder.pop_back();
        pane->SetRemotePath(QString::fromStdString(folder));
        pane->SetCurrentPathString(QString::fromStdString(folder));
    } else {
        pane->SetRemotePath(QString());
    }
    SPaneState& state = State(pane);
    if (state.setDefPerm) {
        state.setDefPerm = false;
        BeginAsyncCommand(cmdDefPerm, QString::asprintf("%o", pane->ConnectInfo().permval).toStdString(), pane);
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
    return pane->Ftp()->fRestartProbe != ZIziClient::kProbeUnsupported &&
           self->ConnectInfo().protocol == kProtocolFTP;
}

// ---------------------------------------------------------------- sheet ends

void MainWndFtp::ReconnectAnswer(NFileBrowser* pane, int code, bool keepCommand) {
    if (!pane) return;
    if (code != seams::kSheetOK) {
        SetDisconnectedState(pane);
        return;
    }
    ZIziClient* client = pane->Ftp().get();
    if (!client) return;
    if (keepCommand) client->StoreCommandParams();
    pane->StoreSelectRemoteOn();
    CServerInfo& info = pane->ConnectInfo();
    info.user = client->fUserName;
    // An empty password stays empty: the engine asks for one when the server wants it.
    info.pass = client->fPassword;
    pane->SetChangeDirAfterLogin(pane->RemotePath());
    ConnectFtpClientForBrowser(pane);
}

void MainWndFtp::UserPassRetype(NFileBrowser* pane, const seams::SheetAnswer& answer, bool afterFailedLogin,
                                seams::AnswerTokenPtr token) {
    if (!afterFailedLogin) {
        if (!token) return;
        if (answer.code != seams::kSheetOK) {
            token->answer(kAnswerCancel);
            return;
        }
        QByteArray payload = LoginAnswerPayload(answer.text, answer.password);
        if (payload.size() > kLoginAnswerCapacity) {
            // Too long to be a log-in: nothing is cut, the worker is told to stop.
            token->answer(kAnswerCancel);
            return;
        }
        token->answer(kAnswerOK, payload);
        return;
    }
    if (!pane) return;
    if (answer.code != seams::kSheetOK) {
        SetDisconnectedState(pane);
        return;
    }
    if (!BeginLogin(pane, answer.text.toStdString(), answer.password.toStdString())) SetDisconnectedState(pane);
}

// ---------------------------------------------------------------- questions

void MainWndFtp::AskQuestion(NFileBrowser* pane, seams::SheetRequest request, seams::AnswerTokenPtr token) {
    if (pane->AsyncCommand() == cmdGetFiles2) {
        token->answer(kAnswerCancel);
        return;
    }
    const bool checkable = request.hasCheck;
    fEnv.face.ask(request, [token, checkable](const seams::SheetAnswer& answer) {
        token->answer(checkable ? CheckedAnswer(unsigned(answer.code), answer.checked) : unsigned(answer.code));
    });
}

void MainWndFtp::ShowFtpClientMessage(NFileBrowser* pane, int senderKind, const void* request,
                                      seams::AnswerTokenPtr token) {
    if (!token) return;
    if (fEnv.face.hasAttachedSheet()) {
        token->answer(kAnswerAskAgain);
        return;
    }
    if (!pane || senderKind != kSenderEngine || !pane->Ftp()) {
        token->answer(kAnswerCancel);
        return;
    }
    ZIziClient& client = *pane->Ftp();
    if (client.Aborting()) {
        token->answer(kAnswerCancel);
        return;
    }
    const int code = client.fError;
    const std::uint32_t mask = client.fAnswerMask;
    const QString extra = mask != kMaskOkOnly ? Text("ContOther") : QStringLiteral(" ");
    const SQuestionRule rule = QuestionRuleFor(code);
    seams::SheetRequest sheet;
    sheet.buttons = mask;
    sheet.icon = rule.icon;

    switch (rule.action) {
        case EQuestionAction::kAnswer:
        case EQuestionAction::kNotBuiltHere:
        case EQuestionAction::kSizes:
            token->answer(rule.answer);
            return;
        case EQuestionAction::kPrompt:
        case EQuestionAction::kPassword:
            sheet.kind = rule.action == EQuestionAction::kPassword ? seams::SheetKind::Password : seams::SheetKind::Prompt;
            sheet.message = rule.messageKey ? Text(rule.messageKey) : FromUString(request);
            AskForWorker(fEnv.face, sheet, token);
            return;
        case EQuestionAction::kLogin: {
            sheet.kind = seams::SheetKind::LoginFailed;
            sheet.server = QString::fromStdString(pane->ConnectInfo().addr.str());
            sheet.password = FromUString(request);
            sheet.allowAddToAddressBook = pane->ConnectInfo().abObject != nullptr;
            fEnv.face.ask(sheet, [this, pane, token](const seams::SheetAnswer& answer) {
                UserPassRetype(pane, answer, false, token);
            });
            return;
        }
        case EQuestionAction::kItemExists: {
            if (!fEnv.settings.boolValue(kWarnExistingKey, true) || !request) {
                token->answer(kAnswerYesToAll);
                return;
            }
            const auto* files = static_cast<const plat::Array*>(request);
            sheet.kind = seams::SheetKind::Overwrite;
            sheet.message = Text(rule.messageKey);
            for (const plat::Value& value : *files)
                if (const plat::UString* text = value.AsString()) sheet.overwriteFiles.append(ToQString(*text));
            AskForWorker(fEnv.face, sheet, token);
            return;
        }
        case EQuestionAction::kQuestion: {
            sheet.kind = seams::SheetKind::Question;
            const QString payload = rule.payloadIsText ? FromUString(request) : QString();
            if (!rule.messageKey) {
                sheet.message = payload;
            } else if (code == FtpReplyErr) {
                const QString reply = payload.isEmpty() ? QStringLiteral("Transfer error.") : payload;
                sheet.message = Fill(Text(rule.messageKey), QStringList{QString(), reply, extra});
                sheet.buttons = mask | kMaskContinueWording;
            } else if (code == FtpFileIncompl) {
                sheet.message = Fill(Text((mask & kMaskIncompleteOnServer) ? "FtpDiscFileIncompl" : "FtpFileIncompl"), payload);
            } else {
                sheet.message = Fill(Text(rule.messageKey), QStringList{payload, extra});
            }
            AskQuestion(pane, sheet, token);
            return;
        }
    }
}

}  // namespace window
