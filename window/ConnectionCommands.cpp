// Connection and log-in: binding a pane to its engine, the connect, the
// triage of a failed command, the ends of connect, log-in, keep-alive and
// repeat, and the reconnect and log-in sheets.
#include "window/ConnectionCommands.h"

#include "seams/ClientFactory.h"
#include "seams/DesktopSignals.h"
#include "seams/SettingsStore.h"
#include "seams/UStringQt.h"
#include "seams/WindowFace.h"
#include "browser/BrowserTypes.h"
#include "core/CmdParam.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "services/ui/logic/QuestionLabels.h"
#include "services/ui/logic/WorkerQuestion.h"
#include "window/ConnectRules.h"
#include "window/ErrorTriage.h"
#include "window/QuestionRules.h"

using browser::NFileBrowser;

namespace window {

namespace {

// The parameter CompleteLogin gives cmdList when neither the pane nor the record names a folder to
// change to; CompleteRepeat lists without it.
constexpr const char* kHomeListing = "P";
constexpr int kCautionIcon = 2;
// A reply shorter than this says nothing a person could use.
constexpr std::size_t kShortestShownReply = 6;

}  // namespace

// Taking the request by value keeps its record alive through the inner call, which copies it into
// the pane. A request without a record is dropped here, whereas the pointer overload takes null to
// mean the pane's own record.
void ConnectionCommands::ConnectFtpClient(SConnectRequest request) {
    if (!request.record) return;
    ConnectFtpClient(request.pane, request.record.get(), request.type);
}

// With a null record the pane's own ConnectInfo is used again, and the engine is kept if there is
// one.
void ConnectionCommands::ConnectFtpClientForBrowser(NFileBrowser* pane) { ConnectFtpClient(pane, nullptr, kConnectSameClient); }

// Also reconnects from the pane's own record, but this type always gets a new engine.
void ConnectionCommands::DelayedConnectFtpClientForBrowser(NFileBrowser* pane) { ConnectFtpClient(pane, nullptr, kConnectDuplicate); }

void ConnectionCommands::InitFtp(NFileBrowser* pane) {
    if (!pane || !pane->Ftp()) return;
    ZIziClient& client = *pane->Ftp();
    client.SetSendToTranscript(kTraceAll);
    client.SetPortName(seams::ToUString(pane->PortName()));
    client.SetServerInfo(&pane->ConnectInfo());
}

void ConnectionCommands::SelectAfterNextConnect(NFileBrowser* pane, const QString& name) {
    if (pane) pane->SelectAfterLogin(name);
}

// Starts the connect and returns; the log-in follows from CompleteConnect once the command ends.
// The call does nothing while the pane already runs a command, and the caller is not told. A null
// record means the pane's own.
void ConnectionCommands::ConnectFtpClient(NFileBrowser* pane, const CServerInfo* record, int type) {
    if (!pane || pane->AsyncCommand() != 0) return;
    SPaneState& state = State(pane);
    // Only a same-client connect on a pane that has an engine keeps it; without one, that type
    // makes an engine too. A standby already held is not overwritten, so it remains the last
    // connection that worked.
    const bool replaces = !(type == kConnectSameClient && pane->Ftp());
    // A working connection stays until the one replacing it has logged in.
    if (replaces && !state.standby && pane->Ftp() && pane->Type() == browser::kPaneRemote && pane->ClientConnected())
        state.standby = SPaneState::SStandby{pane->Ftp(), pane->ConnectInfo(), pane->RemotePath(), pane->Editable()};
    // Copied only after the standby was filled, or the standby would pair the old engine with the
    // new server's record.
    if (record) pane->ConnectInfo() = *record;
    CServerInfo& info = pane->ConnectInfo();
    // Each call here allows one WebDAV retry. The retry begins cmdConnect directly and does not
    // pass this line, so it cannot renew its own allowance.
    state.webDavRetried = false;
    const SClientChoice choice = ClientForProtocol(info.protocol);

    // If engine A is still the standby while the pane holds B, a connect to C releases B and
    // leaves A waiting.
    if (replaces) {
        // The old engine says goodbye to its server on a thread of its own;
        // the one kept for a failed connect waits, still logged in.
        if (state.standby && state.standby->engine == pane->Ftp()) pane->SetFtp(nullptr);
        else pane->ReleaseEngine();
        if (choice.clearSetPerm) info.setperm = false;
        // Changes the pane's record in place, so it must run before ConnectAddress reads it below.
        CorrectAddress(info, choice.correction);
        if (choice.editable != SClientChoice::EEditable::kLeave)
            pane->SetEditable(choice.editable == SClientChoice::EEditable::kYes);
        pane->SetFtp(fEnv.factory.makeClient(info.protocol));
        // Must follow SetFtp: InitFtp returns without doing anything on a pane that has no engine.
        InitFtp(pane);
        pane->SetType(browser::kPaneRemote);
        emit fLayer.toolbarChanged();
    }

    // Kept for CompleteLogin, which uses it to decide about the record's local folder and the
    // stored selection.
    state.connectType = type;
    if (ZIziClient* client = pane->Ftp().get()) {
        // A kept engine's old connection is closed by the connect's own worker.
        client->ForgetSessionFacts();
        client->SetPassive(info.passive);
        client->SetLongListing(info.listla);
        // An engine whose names arrive decoded gets no conversion, whatever the record's percent
        // flag says.
        client->SetConvert(info.percent && !client->Features().namesDecoded);
    }
    // The flag serves one connect: when it is set, the selection already chosen survives;
    // otherwise the selection becomes kUpName. It is cleared either way.
    if (!state.useSelectRemoteOn) pane->SetSelectRemoteOn(QString::fromLatin1(browser::kUpName));
    state.useSelectRemoteOn = false;
    StopKeepAlive(pane);

    const std::string address = ConnectAddress(info);
    pane->SetType(browser::kPaneRemote);
    pane->SetRootItemInCombo();
    // A reconnect comes back to the folder shown; another connection leaves the pane's tool windows behind.
    if (type == kConnectSameClient)
        info.remote = CString(seams::ToUString(pane->RemotePath()));
    else
        pane->CloseGetInfoWindows();
    // A same-client reconnect leaves the engine's user and password alone. For other types they
    // are emptied here, and BeginLogin passes the log-in its own texts.
    if (type != kConnectSameClient) {
        pane->InitConverters();
        if (pane->Ftp()) {
            pane->Ftp()->SetUserName("");
            pane->Ftp()->SetPassword("");
        }
    }
    // A same-client connect skipped the block above, so converters are made here if the pane has
    // none. Both are handed over before the command begins.
    if (ZIziClient* client = pane->Ftp().get()) {
        if (!pane->RemoteToLocalConverter()) pane->InitConverters();
        client->SetRemoteConverter(pane->SharedRemoteToLocalConverter());
        client->SetLocalConverter(pane->SharedLocalToRemoteConverter());
        client->SetSendToTranscript(kTraceWithSegments);
    }
    BeginAsyncCommand(cmdConnect, SCommandParam::Texts({address, SecureTextFor(info.protocol)}), pane);
}

// Sorts the error by its code and the command that met it, then acts on the result. The sheets
// answer through callbacks, possibly after the pane has closed, so each callback checks Alive
// before touching it.
bool ConnectionCommands::TriageFailure(NFileBrowser* pane, int err, int cmd) {
    SPaneState& state = State(pane);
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
            // The size is counted in bytes: a bare "530" (3) leaves the message unset, while a
            // reply of 6 or more is shown.
            if (reply.size() >= kShortestShownReply) request.message = QString::fromStdString(reply);
            // The box is offered only for a record with an address book entry, the same condition
            // KeepRetypedLogin tests before saving.
            request.allowAddToAddressBook = pane->ConnectInfo().abObject != nullptr;
            fEnv.face.ask(request, [this, pane](const seams::SheetAnswer& answer) {
                // No worker is waiting for this answer, hence the null token; true selects the
                // path that logs in again.
                if (Alive(pane)) UserPassRetype(pane, answer, true, nullptr);
            });
            return true;
        }
        case ETriage::kAskReconnect: {
            seams::SheetRequest request;
            request.kind = seams::SheetKind::Question;
            request.message = err == FtpLogin4Err ? Text("FtpLogin4Err") : ErrorText(pane);
            request.buttons = question::kMaskOkCancel;
            request.icon = kCautionIcon;
            QuestionLabels::SetButtonOKTemp("BtnRetry");
            SetStatus(pane, "StatNOTCONN");
            fEnv.face.ask(request, [this, pane](const seams::SheetAnswer& answer) {
                // After a sheet the failed command is not stored for a re-run; only the automatic
                // path below can ask for that.
                if (Alive(pane)) ReconnectAnswer(pane, answer.code, false);
            });
            return true;
        }
        case ETriage::kAutoReconnect:
            // Set before the reconnection starts, so that a failure of that attempt is triaged
            // with the flag already spent.
            state.reconnectSpent = true;
            if (cmd == cmdGetFiles || cmd == cmdPutFiles || cmd == cmdGetFiles2 || cmd == cmdSyncList ||
                cmd == cmdPutFilesAll || cmd == cmdSiteToSite || cmd == cmdSiteToSiteGet)
                SetProgressForCopy(false, pane);
            // Takes the path of a sheet answered with OK, without asking. If no command is running
            // afterwards, the connect did not start and the status says so.
            ReconnectAnswer(pane, seams::kSheetOK, triage.keepCommand);
            if (Alive(pane) && pane->AsyncCommand() == 0) SetStatus(pane, "StatNOTCONN");
            return true;
    }
    return false;
}

// The third text has two uses: the record's remote folder for engines whose home comes from the
// record, its account text for the others. Returns whether the command began.
bool ConnectionCommands::BeginLogin(NFileBrowser* pane, const std::string& user, const std::string& password) {
    const CServerInfo& info = pane->ConnectInfo();
    const bool homeFromRecord = pane->Ftp() && pane->Ftp()->Features().homeFromRecord;
    const std::string third = homeFromRecord ? info.remote.ToUTF8() : info.acc.str();
    return BeginAsyncCommand(cmdLogin, SCommandParam::Texts({user, password, third}), pane);
}

// A successful connect leads straight to the log-in; followUp tells the caller that another
// command has begun. On failure the pane is tested again after SetDisconnectedState, before its
// state is used.
void ConnectionCommands::CompleteConnect(NFileBrowser*& pane, int err, bool& followUp) {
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
    // The name may carry the proxy's "@" and host; it is only passed on, so the record keeps the
    // plain user name.
    followUp = BeginLogin(pane, LoginUserName(info), info.pass.str());
    if (!followUp) {
        // Reset before SetDisconnectedState, so the pane's state is not touched after that call.
        state.clearPassword = false;
        SetDisconnectedState(pane);
    }
}

// Ends the log-in: a refusal may earn one WebDAV retry, and a success leads to the first folder
// change or listing. The pane must still have its engine, which is dereferenced without a test.
void ConnectionCommands::CompleteLogin(NFileBrowser*& pane, int err, bool& followUp) {
    SPaneState& state = State(pane);
    CServerInfo& info = pane->ConnectInfo();
    ZIziClient& client = *pane->Ftp();
    if (state.clearPassword) info.pass = "";
    state.clearPassword = false;
    if (err != FtpNoErr) {
        const std::string address = info.addr.str();
        if (!state.webDavRetried && LogInRetriesWithUser(info.protocol, address)) {
            // Set before the retry, so a second refusal falls through to the disconnect. With
            // address "host" and user "ann" the record becomes "host/ann", and later reconnections
            // use that address.
            state.webDavRetried = true;
            info.addr = WebDavRetryAddress(address, info.user.str()).c_str();
            followUp = BeginAsyncCommand(cmdConnect, SCommandParam::Texts({info.addr.str(), ""}), pane);
            return;
        }
        SetDisconnectedState(pane);
    } else {
        // The new connection works: the one kept for its failure goes.
        if (state.standby) {
            engineclose::CloseAndFree(std::move(state.standby->engine), nullptr);
            state.standby.reset();
        }
        if (fEnv.settings.boolValue(MainWndFtp::kNotifyLoggedKey, false)) {
            const QString name = QString::fromStdString(info.name.ToUTF8());
            const QString address = QString::fromStdString(info.addr.str());
            // A record named "Work" at "host" is announced as "Work (host)"; one without a name as
            // "host" alone.
            fEnv.notifications.notify(Text("GrowlLogToSrv"),
                                       name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address));
        }
        fEnv.storeRecentConnection(info);  // logged in: the server joins Recent
        // A reconnect to the same client leaves the local pane where the user has it.
        if (state.connectType != kConnectSameClient) OpenRecordsLocalFolder(pane, info);
        state.setDefPerm = info.setperm;
        // Home is the record's folder for engines that take it from there, otherwise the current
        // folder in the log-in's result.
        state.remoteHome = client.Features().homeFromRecord ? info.remote.ToUTF8() : Result(pane).currentFolder.str();
        SetStatus(pane, "StatCHKST");
        state.login = true;
        // The pane's own folder, set by ReconnectAnswer among others, goes before the record's. It
        // is cleared once read, so it serves one log-in.
        QString folder = pane->ChangeDirAfterLogin();
        if (folder.isEmpty()) folder = QString::fromStdString(info.remote.ToUTF8());
        pane->SetChangeDirAfterLogin(QString());
        if (!folder.isEmpty()) {
            // The account text doubles as a signal: when it equals kSelectItemMarker, the folder
            // change runs as cmdCwd2 instead of cmdCwdPwd.
            const std::string real = pane->RealFileName(folder);
            followUp = BeginAsyncCommand(info.acc.str() == MainWndFtp::kSelectItemMarker ? cmdCwd2 : cmdCwdPwd, real, pane);
        } else {
            info.acc = "";
            followUp = BeginAsyncCommand(cmdList, std::string(kHomeListing), pane);
        }
        // No listing will come to replace the rows, so the old ones are removed.
        if (!followUp) {
            UpdateControlItems(pane);
            pane->RemoveAllRows();
        }
    }
    // Reached after success and failure alike, so pane and engine are tested again. A command
    // still waiting for its re-run gets back the selection ReconnectAnswer stored.
    if (pane && pane->Ftp()) {
        const int waiting = Result(pane).waitingCommand ? Result(pane).storedCommand : cmdNone;
        if (waiting != cmdNone && waiting != cmdNoop && State(pane).connectType == kConnectSameClient)
            pane->RestoreSelectRemoteOn();
    }
}

// Saves what the reconnection must bring back (command, selection, log-in, folder) and only then
// connects. An answer other than OK disconnects the pane.
void ConnectionCommands::ReconnectAnswer(NFileBrowser* pane, int code, bool keepCommand) {
    if (!pane) return;
    if (code != seams::kSheetOK) {
        SetDisconnectedState(pane);
        return;
    }
    ZIziClient* client = pane->Ftp().get();
    if (!client) return;
    // Must come before the connect, which begins a new command on this same engine.
    if (keepCommand) client->StoreCommandParams();
    // This reconnection may run the kept command again, once.
    State(pane).keptCommandRerun = false;
    pane->StoreSelectRemoteOn();
    CServerInfo& info = pane->ConnectInfo();
    // CompleteConnect logs in from the record, so the engine's user and password are copied there
    // first.
    info.user = client->UserName();
    // An empty password stays empty: the engine asks for one when the server wants it.
    info.pass = client->Password();
    // CompleteLogin changes to this folder, which returns the pane to where it was.
    pane->SetChangeDirAfterLogin(pane->RemotePath());
    ConnectFtpClientForBrowser(pane);
}

void ConnectionCommands::OpenRecordsLocalFolder(NFileBrowser* pane, const CServerInfo& info) {
    // A server's own local folder opens beside it, in the window's local pane.
    if (!info.localset || info.local.volume == 0 || info.local.path.empty()) return;
    // When the opposite pane is missing or not local, nothing is opened and no other pane is taken
    // over.
    NFileBrowser* other = fLayer.Opposite(pane);
    if (other && other->Type() == browser::kPaneLocal) other->OpenLocalFolder(info.local.path, std::string());
}

void ConnectionCommands::KeepRetypedLogin(NFileBrowser* pane, const seams::SheetAnswer& answer) {
    // The pane's record is what the queue and later reconnections log in
    // with: it takes what was typed, and the address book too when asked.
    CServerInfo& info = pane->ConnectInfo();
    info.user = answer.text.toStdString().c_str();
    info.pass = answer.password.toStdString().c_str();
    if (answer.checked && info.abObject) fEnv.rememberLogin(info);
}

// Serves two askers. With afterFailedLogin false, a running command's worker gets its answer
// through the token; otherwise the command has ended and a new log-in is begun.
void ConnectionCommands::UserPassRetype(NFileBrowser* pane, const seams::SheetAnswer& answer, bool afterFailedLogin,
                                seams::AnswerTokenPtr token) {
    if (!afterFailedLogin) {
        if (!token) return;
        if (answer.code != seams::kSheetOK) {
            token->answer(kAnswerCancel);
            return;
        }
        // The record is updated only if the pane still lives, but the token is answered either
        // way. Past the null check, every path answers it exactly once.
        if (pane && Alive(pane)) KeepRetypedLogin(pane, answer);
        QByteArray payload = LoginAnswerPayload(answer.text, answer.password);
        // A payload of exactly the capacity still passes.
        if (payload.size() > MainWndFtp::kLoginAnswerCapacity) {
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
    KeepRetypedLogin(pane, answer);
    // Only the log-in is repeated, not the connect. If it cannot begin, the pane is disconnected.
    if (!BeginLogin(pane, answer.text.toStdString(), answer.password.toStdString())) SetDisconnectedState(pane);
}

// Once the re-run command has ended, the pane is listed afresh.
void ConnectionCommands::CompleteRepeat(NFileBrowser* pane, bool& followUp) {
    UpdateControlItems(pane);
    followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
}

// A command the engine kept goes first; work put off until after the keep-alive is begun only when
// there is none.
void ConnectionCommands::CompleteKeepAlive(NFileBrowser* pane, bool& followUp) {
    // A command refused while the keep-alive ran: the engine kept it for a re-run.
    const CommandResult& result = Result(pane);
    const int waiting = result.waitingCommand ? result.storedCommand : cmdNone;
    if (waiting != cmdNone && waiting != cmdNoop) {
        followUp = BeginAsyncCommand(cmdRepeat, SCommandParam::None(), pane);
    } else if (State(pane).afterKeepAlive) {
        BeginAfterKeepAlive(pane);
        // Either a command now runs or the work is still put off; both count as a follow-up, so
        // the controls are not updated yet.
        followUp = pane->AsyncCommand() != 0 || State(pane).afterKeepAlive.has_value();
    }
    if (!followUp) UpdateControlItems(pane);
}

}  // namespace window
