#include "window/MainWndFtp.h"

#include "seams/ClientFactory.h"
#include "seams/DesktopSignals.h"
#include "seams/Required.h"
#include "seams/SettingsStore.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "seams/WindowFace.h"
#include "browser/BrowserTypes.h"
#include "core/CmdParam.h"
#include "core/PortComm.h"
#include "engine/EngineCloser.h"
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
#include "services/NPrefs.h"

using browser::NFileBrowser;
using QuestionText::Fill;
using seams::ToQString;
using seams::ToUString;

namespace window {

namespace {

EngineMessageSink::Config SinkConfig(const seams::Strings& strings) {
    EngineMessageSink::Config config;
    const NPrefs& prefs = gPrefs ? *gPrefs : NPrefs::Factory();
    config.leftLabel = ToQString(prefs.LeftStr());
    config.linkingText = ToQString(prefs.LinkingStr());
    config.mainTitle = strings.Localized("MainTitle");
    config.preCalcSize = prefs.PreCalcSize();
    return config;
}

}  // namespace

MainWndFtp::MainWndFtp(Environment environment, QObject* parent)
    : QObject(parent),
      fEnv(std::move(environment)),
      fSink(fEnv.window, *this, fEnv.scheduler, SinkConfig(fEnv.strings)) {
    seams::Require(fEnv.setTransfer, "the window's command layer", "the busy mark (setTransfer)");
    seams::Require(fEnv.storeRecentConnection, "the window's command layer", "the address book's recent connections");
    seams::Require(fEnv.appInFront, "the window's command layer", "whether the application is in front");
}

MainWndFtp::~MainWndFtp() {
    for (NFileBrowser* pane : {fLeft, fRight})
        if (pane) fEnv.scheduler.cancel(State(pane).delayedProgress);
}

void MainWndFtp::SetPanes(NFileBrowser* left, NFileBrowser* right) {
    fLeft = left;
    fRight = right;
    for (NFileBrowser* pane : {left, right})
        if (pane) pane->SetDelegate(*this);
    if (left) left->SetLeftSide(true);
    if (left) left->SetOpposite(right);
    if (right) right->SetOpposite(left);
}

NFileBrowser* MainWndFtp::Opposite(const NFileBrowser* pane) const {
    if (pane == fLeft) return fRight;
    if (pane == fRight) return fLeft;
    return nullptr;
}

void MainWndFtp::ForgetPane(NFileBrowser* pane) {
    if (!pane) return;
    fEnv.scheduler.cancel(State(pane).delayedProgress);
    State(pane).delayedProgress = seams::Scheduler::kNoTimer;
    fSink.ForgetPane(pane);
    if (pane == fLeft) fLeft = nullptr;
    if (pane == fRight) fRight = nullptr;
}

NFileBrowser* MainWndFtp::Known(DocumentPane* pane) const {
    if (pane && pane == static_cast<DocumentPane*>(fLeft)) return fLeft;
    if (pane && pane == static_cast<DocumentPane*>(fRight)) return fRight;
    return nullptr;
}

bool MainWndFtp::Alive(const NFileBrowser* pane) const { return pane && (pane == fLeft || pane == fRight); }

QString MainWndFtp::Text(const char* key) const { return fEnv.strings.Localized(key); }

const CommandResult& MainWndFtp::Result(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    if (!state.result)
        state.result = pane->Ftp() ? pane->Ftp()->LastResult() : std::make_shared<const CommandResult>();
    return *state.result;
}

QString MainWndFtp::ErrorText(ZIziClient& client) const {
    CString text;
    client.ErrorName(text);
    return QString::fromStdString(text.ToUTF8());
}

// ---------------------------------------------------------------- status

void MainWndFtp::SetStatus(NFileBrowser* pane, const char* key) {
    pane->SetStatusKey(key);
    emit paneStatusChanged(pane);
}

void MainWndFtp::SetTransferIcon(NFileBrowser* pane, const char* icon) {
    pane->SetTransferIcon(icon ? QString::fromLatin1(icon) : QString());
    emit paneStatusChanged(pane);
}

void MainWndFtp::SetProgress(NFileBrowser* pane, std::optional<int> value) {
    pane->SetProgress(value);
    emit paneStatusChanged(pane);
}

void MainWndFtp::BeginAfterKeepAlive(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    if (!state.afterKeepAlive || pane->AsyncCommand() != 0) return;
    auto [command, param] = std::move(*state.afterKeepAlive);
    state.afterKeepAlive.reset();
    BeginAsyncCommand(command, param, pane);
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

void MainWndFtp::SelectAfterNextConnect(NFileBrowser* pane, const QString& name) {
    if (pane) pane->SelectAfterLogin(name);
}

void MainWndFtp::ConnectFtpClient(NFileBrowser* pane, const CServerInfo* record, int type) {
    if (!pane || pane->AsyncCommand() != 0) return;
    if (record) pane->ConnectInfo() = *record;
    CServerInfo& info = pane->ConnectInfo();
    SPaneState& state = State(pane);
    state.webDavRetried = false;
    const SClientChoice choice = ClientForProtocol(info.protocol);

    if (!(type == kConnectSameClient && pane->Ftp())) {
        // The old engine says goodbye to its server on a thread of its own.
        pane->ReleaseEngine();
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
        // A kept engine's old connection is closed by the connect's own worker.
        client->ForgetSessionFacts();
        client->SetPassive(info.passive);
        client->SetLongListing(info.listla);
        client->SetConvert(info.percent);
    }
    if (!state.useSelectRemoteOn) pane->SetSelectRemoteOn(QString::fromLatin1(browser::kUpName));
    state.useSelectRemoteOn = false;
    StopKeepAlive(pane);

    const std::string address = ConnectAddress(info);
    pane->SetType(browser::kPaneRemote);
    pane->SetRootItemInCombo();
    if (type == kConnectSameClient)
        info.remote = CString(ToUString(pane->RemotePath()));
    if (type != kConnectSameClient) {
        pane->InitConverters();
        if (pane->Ftp()) {
            pane->Ftp()->SetUserName("");
            pane->Ftp()->SetPassword("");
        }
    }
    if (ZIziClient* client = pane->Ftp().get()) {
        if (!pane->RemoteToLocalConverter()) pane->InitConverters();
        client->SetRemoteConverter(pane->RemoteToLocalConverter());
        client->SetLocalConverter(pane->LocalToRemoteConverter());
        client->SetSendToTranscript(kTraceWithSegments);
    }
    BeginAsyncCommand(cmdConnect, SCommandParam::Texts({address, SecureTextFor(info.protocol)}), pane);
}

// ---------------------------------------------------------------- the gate

bool MainWndFtp::BeginAsyncCommand(int command, const std::string& param, NFileBrowser* pane) {
    return BeginAsyncCommand(command, param.empty() ? SCommandParam::None() : SCommandParam::Texts({param}), pane);
}

bool MainWndFtp::BeginAsyncCommand(int command, const SCommandParam& param, NFileBrowser* pane) {
    // An engine still closing on another thread takes no command.
    if (!pane || !pane->Ftp() || engineclose::IsClosing(pane->Ftp().get())) return false;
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
    if (command == cmdConnect) fEnv.storeRecentConnection(pane->ConnectInfo());
    if (row.busy) fEnv.setTransfer(true);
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
    fSink.MainThreadResponseHandler(id, data, pane);
}

void MainWndFtp::ShowFtpClientMessage(DocumentPane* pane, int senderKind, const void* request,
                                      seams::AnswerTokenPtr answer) {
    // A question from a pane this window does not hold is cancelled by its token.
    if (NFileBrowser* known = Known(pane)) ShowFtpClientMessage(known, senderKind, request, std::move(answer));
}

void MainWndFtp::FinishAsyncCommand(DocumentPane* pane) {
    if (NFileBrowser* known = Known(pane)) FinishAsyncCommand(known);
}

bool MainWndFtp::BeginAsyncCommand(int command, DocumentPane* pane) {
    NFileBrowser* known = Known(pane);
    return known && BeginAsyncCommand(command, SCommandParam::None(), known);
}

void MainWndFtp::RefreshBrowser(NFileBrowser* pane, bool force) {
    if (!Alive(pane)) return;
    if (pane->Type() != browser::kPaneRemote) {
        // As when its folder watcher sees a change: rows merged, the selection kept.
        if (pane->Type() == browser::kPaneLocal && (force || pane->NeedsRefresh())) {
            if (pane->ShowsVolumeList()) pane->ShowLocalFolder(pane->CurrentDirSpec());
            else pane->FolderChanged(pane->CurrentPathString());
        }
        return;
    }
    if (!pane->ClientConnected() || !pane->Ftp()) return;
    State(pane).useOfflineBrowsing = false;
    pane->Ftp()->TurnOffCWDPWDOptimization();
    BeginAsyncCommand(cmdListAgain, SCommandParam::None(), pane);
}

void MainWndFtp::RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder) {
    for (NFileBrowser* pane : {fLeft, fRight}) {
        if (!pane || pane->Type() != browser::kPaneRemote) continue;
        const CServerInfo& record = pane->ConnectInfo();
        if (record.addr.str() != server.addr.str() || record.user.str() != server.user.str()) continue;
        const std::string shown = pane->RealFileName(pane->RemotePath());
        if (shown.empty()) continue;
        XString rest;
        const int where = XString(folder.c_str()).IsSubFolderFor(shown.c_str(), &rest);
        if (where == 0) continue;
        // Requests name folders as the pane shows them; the pane sends them in the server's encoding.
        const QString below = where == 2 ? QString::fromStdString(pane->RemoteToDisplay(rest.c_str())) : QString();
        pane->ListingRequest(QLatin1String(browser::kTagRelist) + below);
    }
}

void MainWndFtp::ShowListingFailure(NFileBrowser*, const QString& message) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Alert;
    request.message = message;
    fEnv.face.ask(request, [](const seams::SheetAnswer&) {});
}

}  // namespace window
