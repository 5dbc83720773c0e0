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

void MainWndFtp::SelectAfterNextConnect(NFileBrowser* pane, const QString& name) {
    if (!pane || name.isEmpty()) return;
    pane->SetSelectRemoteOn(name);
    State(pane).useSelectRemoteOn = true;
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
        client->SetPassive(info.passive);
        client->SetLongListing(info.listla);
        client->SetConvert(info.percent);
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

}  // namespace window
