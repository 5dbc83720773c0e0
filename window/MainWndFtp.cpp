/*
 * Keeps the window's panes and passes their commands to an engine or to a local place. A command
 * enters through BeginAsyncCommand or Issue, which refuses, defers or starts it; for an engine,
 * BeginCommand then sets lock, progress, icon and status from one table row. Engine messages come
 * back through MainThreadResponse, a place's end through FinishPlaceCommand. Connecting,
 * navigation, questions and local copies are handed to helpers built in the constructor. A pane
 * has to be registered with SetPanes or AddPane first, because callbacks for a pane not in fPanes
 * are dropped.
 */
#include "window/MainWndFtp.h"
#include "window/LayerTools.h"

#include <algorithm>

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
#include "core/ProtocolFacts.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "window/CommandStatus.h"
#include "window/ConnectRules.h"
#include "window/ConnectionCommands.h"
#include "window/EngineQuestions.h"
#include "window/InfoCommands.h"
#include "window/LocalCopies.h"
#include "window/NavigationCommands.h"
#include "window/ServerDuplicate.h"
#include "window/TransferCommands.h"
#include "services/NPrefs.h"

using browser::NFileBrowser;
using seams::ToQString;

namespace window {

namespace {

// The preferences are copied by value when the window is built, so a later change to them does not
// reach this copy.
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

// fSink is built from members of fEnv, after environment has been moved from. Members initialize
// in the order they are declared, so fEnv must stay declared before fSink.
MainWndFtp::MainWndFtp(Environment environment, QObject* parent)
    : QObject(parent),
      fEnv(std::move(environment)),
      fSink(fEnv.window, *this, fEnv.scheduler, SinkConfig(fEnv.strings)) {
    // These hooks are checked once here because later code calls them without a test, as
    // BeginCommand does with setTransfer and AfterTransfer with appInFront.
    seams::Require(fEnv.setTransfer, "the window's command layer", "the busy mark (setTransfer)");
    seams::Require(fEnv.storeRecentConnection, "the window's command layer", "the address book's recent connections");
    seams::Require(fEnv.rememberLogin, "the window's command layer", "the address book's remembered log-ins");
    seams::Require(fEnv.rememberProxyMethod, "the window's command layer", "the address book's proxy methods");
    seams::Require(fEnv.appInFront, "the window's command layer", "whether the application is in front");
    fConnection = std::make_unique<ConnectionCommands>(*this);
    fNavigation = std::make_unique<NavigationCommands>(*this);
    fTransfers = std::make_unique<TransferCommands>(*this);
    fInfo = std::make_unique<InfoCommands>(*this);
    fTools = std::make_unique<LayerTools>(*this);
    fQuestions = std::make_unique<EngineQuestions>(*this);
    fLocalCopies = std::make_unique<LocalCopies>(*this);
}

MainWndFtp::~MainWndFtp() {
    // The delayed progress callback captures this window, and its Alive test would already read a
    // destroyed object, so pending timers must be cancelled here.
    for (NFileBrowser* pane : fPanes) fEnv.scheduler.cancel(State(pane).delayedProgress);
}

// Either pane may be null. The two become the front panes of their sides.
void MainWndFtp::SetPanes(NFileBrowser* left, NFileBrowser* right) {
    fLeft = left;
    fRight = right;
    // The list starts afresh, so panes added earlier with AddPane have to be added again after
    // this call.
    fPanes.clear();
    for (NFileBrowser* pane : {left, right})
        if (pane) {
            pane->SetDelegate(*this);
            fPanes.push_back(pane);
        }
    if (left) left->SetLeftSide(true);
    if (left) left->SetOpposite(right);
    if (right) right->SetOpposite(left);
}

// Registers a further pane on one side without bringing it to the front; it faces the front pane
// of the other side. A pane already held is left unchanged.
void MainWndFtp::AddPane(NFileBrowser* pane, bool left) {
    if (!pane || Alive(pane)) return;
    pane->SetDelegate(*this);
    pane->SetLeftSide(left);
    pane->SetOpposite(left ? fRight : fLeft);
    fPanes.push_back(pane);
}

// The pane must be registered already, otherwise nothing happens.
void MainWndFtp::SetFrontPane(NFileBrowser* pane, bool left) {
    if (!Alive(pane)) return;
    (left ? fLeft : fRight) = pane;
    NFileBrowser* other = left ? fRight : fLeft;
    pane->SetOpposite(other);
    // Each pane of the other side must face the new front pane. With A and B on the left and C and
    // D on the right, bringing B forward makes C and D face B, while A keeps its own opposite.
    for (NFileBrowser* each : fPanes)
        if (each->IsLeftSide() != left) each->SetOpposite(pane);
}

// Answers with the front pane of the other side, not with the opposite the pane itself stores. The
// result is null when that side has no front pane.
NFileBrowser* MainWndFtp::Opposite(const NFileBrowser* pane) const {
    if (!Alive(pane)) return nullptr;
    return pane->IsLeftSide() ? fRight : fLeft;
}

// Removes each reference this window holds to the pane in its list, front pointers and opposites.
// No other pane is brought forward in its place: a caller wanting one calls SetFrontPane.
void MainWndFtp::ForgetPane(NFileBrowser* pane) {
    if (!pane) return;
    fEnv.scheduler.cancel(State(pane).delayedProgress);
    // Without this the old timer number would stay in the state and could be cancelled again
    // later.
    State(pane).delayedProgress = seams::Scheduler::kNoTimer;
    fSink.ForgetPane(pane);
    fPanes.erase(std::remove(fPanes.begin(), fPanes.end(), pane), fPanes.end());
    if (pane == fLeft) fLeft = nullptr;
    if (pane == fRight) fRight = nullptr;
    // The cast brings the pane to the base type that Opposite returns, so the two addresses
    // compare correctly.
    for (NFileBrowser* each : fPanes)
        if (each->Opposite() == static_cast<DocumentPane*>(pane)) each->SetOpposite(nullptr);
}

// Turns a pointer from the port into one of our panes, or null. The pointer is only compared,
// never followed, so it may belong to a pane already gone.
NFileBrowser* MainWndFtp::Known(DocumentPane* pane) const {
    for (NFileBrowser* each : fPanes)
        if (pane && pane == static_cast<DocumentPane*>(each)) return each;
    return nullptr;
}

// Compares addresses only, so a late callback may ask about a pane that no longer exists.
bool MainWndFtp::Alive(const NFileBrowser* pane) const {
    return pane && std::find(fPanes.begin(), fPanes.end(), pane) != fPanes.end();
}

QString MainWndFtp::Text(const char* key) const { return fEnv.strings.Localized(key); }

// The engine's last result is fetched once and then kept until the state's result is reset. The
// reference lives only as long as that kept result, so do not hold it across the start of another
// command. A pane without a client gets an empty result.
const CommandResult& MainWndFtp::Result(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    if (!state.result)
        state.result = pane->Ftp() ? pane->Ftp()->LastResult() : std::make_shared<const CommandResult>();
    return *state.result;
}

// ---------------------------------------------------------------- status

void MainWndFtp::SetStatus(NFileBrowser* pane, const char* key) {
    pane->SetStatusKey(key);
}

const char* MainWndFtp::ConnectedStatus(NFileBrowser* pane) {
    return State(pane).listingIncomplete ? "StatLISTPART" : "StatCON0";
}

void MainWndFtp::SetTransferIcon(NFileBrowser* pane, const char* icon) {
    pane->SetTransferIcon(icon ? QString::fromLatin1(icon) : QString());
}

void MainWndFtp::SetProgress(NFileBrowser* pane, std::optional<int> value) {
    pane->SetProgress(value);
}

// Starts the command that Issue put aside during a keep-alive. If the pane is busy again, the
// command goes on waiting for a later call.
void MainWndFtp::BeginAfterKeepAlive(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    if (!state.afterKeepAlive || pane->AsyncCommand() != 0) return;
    // The slot is emptied before Issue runs, because Issue may fill it again; a reset afterwards
    // would lose that new command.
    auto [command, param] = std::move(*state.afterKeepAlive);
    state.afterKeepAlive.reset();
    Issue(command, param, pane);
}

// ---------------------------------------------------------------- what the families do, for the window

void MainWndFtp::ConnectFtpClient(NFileBrowser* pane, const CServerInfo* record, int type) {
    fConnection->ConnectFtpClient(pane, record, type);
}
void MainWndFtp::SelectAfterNextConnect(NFileBrowser* pane, const QString& name) {
    fConnection->SelectAfterNextConnect(pane, name);
}
void MainWndFtp::ConnectFtpClient(SConnectRequest request) { fConnection->ConnectFtpClient(std::move(request)); }
void MainWndFtp::ConnectFtpClientForBrowser(NFileBrowser* pane) { fConnection->ConnectFtpClientForBrowser(pane); }
void MainWndFtp::DelayedConnectFtpClientForBrowser(NFileBrowser* pane) {
    fConnection->DelayedConnectFtpClientForBrowser(pane);
}
void MainWndFtp::InitFtp(NFileBrowser* pane) { fConnection->InitFtp(pane); }
void MainWndFtp::ReconnectAnswer(NFileBrowser* pane, int code, bool keepCommand) {
    fConnection->ReconnectAnswer(pane, code, keepCommand);
}
void MainWndFtp::UserPassRetype(NFileBrowser* pane, const seams::SheetAnswer& answer, bool afterFailedLogin,
                                seams::AnswerTokenPtr token) {
    fConnection->UserPassRetype(pane, answer, afterFailedLogin, std::move(token));
}
bool MainWndFtp::FinishLISTCommand(NFileBrowser* pane, bool* nextCommand, int command, CFileInfoList& listing) {
    return fNavigation->FinishLISTCommand(pane, nextCommand, command, listing);
}
void MainWndFtp::FinishPwdCommand(NFileBrowser* pane, int error) { fNavigation->FinishPwdCommand(pane, error); }
void MainWndFtp::RefreshBrowser(NFileBrowser* pane, bool force) { fNavigation->RefreshBrowser(pane, force); }
void MainWndFtp::RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder) {
    fNavigation->RefreshRemoteBrowsersForServer(server, folder);
}
void MainWndFtp::ShowFtpClientMessage(NFileBrowser* pane, int senderKind, const void* request,
                                      seams::AnswerTokenPtr answer) {
    fQuestions->ShowFtpClientMessage(pane, senderKind, request, std::move(answer));
}
void MainWndFtp::ShowWorkerQuestion(NFileBrowser* pane, EAsker asker, int code, std::uint32_t mask,
                                    const void* request, seams::AnswerTokenPtr answer) {
    fQuestions->ShowWorkerQuestion(pane, asker, code, mask, request, std::move(answer));
}

// ---------------------------------------------------------------- the gate

EBegin MainWndFtp::BeginAsyncCommand(int command, const std::string& param, NFileBrowser* pane) {
    // An empty text means no parameter at all, so this form cannot send a single empty one.
    return Issue(command, param.empty() ? SCommandParam::None() : SCommandParam::Texts({param}), pane);
}

// The one gate for commands on a pane. A refusal leaves the pane's command mark, lock and status
// as they were, so a caller can simply report it or go on.
EBegin MainWndFtp::Issue(int command, const SCommandParam& param, NFileBrowser* pane) {
    // This has to come before the checks below, which refuse a local pane for having no engine or
    // the wrong type.
    if (pane && pane->Type() == browser::kPaneLocal && fPlaceCommands && fPlaceCommands->RunsCommandsOf(*pane))
        return IssueToPlace(command, param, pane);
    // An engine still closing on another thread takes no command.
    if (!pane || !pane->Ftp() || engineclose::IsClosing(pane->Ftp().get())) return EBegin::kRefused;
    // A pane that went local (a failed first listing disconnects it) starts
    // nothing: a command there would connect again without being asked.
    if (pane->Type() != browser::kPaneRemote && pane->Type() != browser::kPaneRemoteFind) return EBegin::kRefused;
    ZIziClient& client = *pane->Ftp();
    const CServerInfo& info = pane->ConnectInfo();
    // What the server does not offer is refused here too, whichever way it was asked: an edit in
    // place of an item read only through its rows (a video account's), a synchronisation, or a
    // copy to another server of rows that never go on the pasteboard.
    const SProtocolFacts& offers = ProtocolFacts(info.protocol);
    if ((command == cmdGetFiles2 && !offers.readsItems) || (command == cmdSyncList && !offers.synchronizes) ||
        (command == cmdSiteToSiteGet && !offers.rowsOnPasteboard))
        return EBegin::kRefused;
    SPaneState& state = State(pane);
    if (pane->AsyncCommand() != 0) {
        // Refused only because the keep-alive runs: the command waits for its end.
        if (pane->AsyncCommand() == cmdNoop && command != cmdNoop) {
            // There is one slot: a second command asked during the same keep-alive replaces the
            // first. The server's offers were checked above, and Issue checks them again when the
            // command finally starts.
            state.afterKeepAlive = {command, param};
            return EBegin::kDeferred;
        }
        return EBegin::kRefused;
    }
    // The engine still winds down a command the pane no longer waits for:
    // refused now, rather than waited for on this thread.
    if (const ECommands running = client.CurrentCommand(); running != cmdNone && running != cmdNoop)
        return EBegin::kRefused;
    // For a repeat the engine receives cmdRepeat, but the pane is marked with the stored command.
    // A stored cmdGetFiles2 therefore shows, and later ends, as cmdGetFiles2.
    int shown = command;
    if (command == cmdRepeat) {
        shown = client.GetStoredCommand();
        // Stored connections, log-ins and listings are not repeated. AfterChange relies on this
        // refusal: it then clears the stored command and lists the folder itself.
        switch (shown) {
            case cmdNone: case cmdConnect: case cmdReconnect: case cmdLogin: case cmdList:
            case cmdListAgain: case cmdNoop:
                return EBegin::kRefused;
            default: break;
        }
    }
    if (command == cmdConnect) client.SetCtoC(IsComputerToComputer(info));

    // The engine reads the parameter by the command's family, not by what the caller filled.
    const bool started = client.DoCommand(static_cast<ECommands>(command), SCommandArgs{param.texts, param.list.get()});
    if (!started) return EBegin::kRefused;

    // Marked only once the engine has accepted, so a failed start leaves the pane idle.
    pane->SetAsyncCommand(shown);
    // Each command started here drops the shortcut for a listing already on screen, so a caller
    // that wants it must set it after this returns.
    state.listOfflineOptimize = false;
    BeginCommand(shown, pane);
    emit toolbarChanged();
    return EBegin::kBegun;
}

// The counterpart of Issue for a local pane whose commands a place runs. It marks the pane busy
// but does not go through BeginCommand, so lock, icon and status are not touched here.
EBegin MainWndFtp::IssueToPlace(int command, const SCommandParam& param, NFileBrowser* pane) {
    // One command a pane, as for a session: the place's own jobs (a listing) count too.
    if (pane->AsyncCommand() != 0 || pane->Locked() || pane->LocalZipInProgress()) return EBegin::kRefused;
    // The place must not report the end from within this call: the pane is not marked yet, and
    // FinishPlaceCommand would ignore it.
    if (!fPlaceCommands->BeginPlaceCommand(command, param, *pane)) return EBegin::kRefused;
    pane->SetAsyncCommand(command);
    // Otherwise Result would still answer with the previous command's outcome.
    State(pane).result.reset();
    emit stopButtonChanged();
    emit toolbarChanged();
    return EBegin::kBegun;
}

// Ends a command begun by IssueToPlace. A null result is taken as an empty one, and an end for a
// closing window or a forgotten pane is dropped.
void MainWndFtp::FinishPlaceCommand(NFileBrowser* pane, std::shared_ptr<const CommandResult> result) {
    if (fWindowIsClosing || !Alive(pane)) return;
    const int cmd = pane->AsyncCommand();
    // No command is running, so this end was already handled or never belonged to one.
    if (cmd == 0) return;
    // Freed before the sheets and signals below, so whoever reacts to them finds the pane ready
    // for its next command.
    pane->SetAsyncCommand(0);
    SPaneState& state = State(pane);
    // Stored before the alert, which is handed only the pane and the command.
    state.result = result ? std::move(result) : std::make_shared<const CommandResult>();
    const int err = state.result->error;
    SetProgress(pane, std::nullopt);
    pane->ClearTimeStrings();
    emit stopButtonChanged();
    // A place's failure is its program's, with no server reply to weigh: told in its words,
    // by the delete's own sheet for a delete; a stopped command ended as asked.
    const int told = state.result->stopped ? int(FtpUserErr) : err;
    // A delete is passed on whether it failed or not. Other commands show an alert only for a real
    // failure, not when the user stopped them.
    if (cmd == cmdRemoveFiles)
        fTransfers->TellRemoved(pane, cmd, told);
    else if (told != FtpNoErr && told != FtpUserErr)
        ShowCommandAlert(pane, cmd);
    emit toolbarChanged();
    // Listeners get the place's own error, not the value adjusted for a stop, so they must look at
    // the result to tell the two apart.
    emit commandFinished(pane, cmd, err);
}

// Does the pane's bookkeeping for a command without sending it to the engine. None of Issue's
// checks run here, so the caller must know that the pane is free.
void MainWndFtp::AdoptCommand(int command, NFileBrowser* pane) {
    pane->SetAsyncCommand(command);
    State(pane).listOfflineOptimize = false;
    BeginCommand(command, pane);
    emit toolbarChanged();
}

// Shows a started command on its pane, driven by the command's row in the status table. Steps
// whose flag or text is missing from the row leave the pane as it was.
void MainWndFtp::BeginCommand(int command, NFileBrowser* pane) {
    // Any real command replaces the keep-alive; the keep-alive itself must not stop its own timer.
    if (command != cmdNoop) StopKeepAlive(pane);
    const SCommandStatus row = StatusForCommand(command);
    if (row.locks && command != cmdNone) {
        emit stopButtonChanged();
        pane->Lock();
    }
    // These commands get at most the lock above, with no title, progress, icon or status of their
    // own.
    if (command == cmdRepeat || command == cmdReserved32 || command == cmdReserved33 || command == cmdCheckServer ||
        command > cmdLast)
        return;
    if (row.tabTitle) {
        const CServerInfo& info = pane->ConnectInfo();
        // The short name wins; the full name serves when it is empty.
        const CString& title = info.shortname.IsEmpty() ? info.name : info.shortname;
        emit tabTitleChanged(pane, QString::fromStdString(title.ToUTF8()));
    }
    if (row.delayedProgress) {
        SPaneState& state = State(pane);
        // Only one progress timer may wait for each pane, or an earlier command's timer would fire
        // during this one.
        fEnv.scheduler.cancel(state.delayedProgress);
        state.delayedProgress = fEnv.scheduler.after(kProgressDelay, [this, pane] {
            // The pane may have been forgotten while the timer waited, and its state must not be
            // touched then.
            if (!Alive(pane)) return;
            // The timer has fired, so its number no longer stands for anything that can be
            // cancelled.
            State(pane).delayedProgress = seams::Scheduler::kNoTimer;
            ShowProgress(pane);
        });
    }
    // The row chooses whether progress is set before or after the icon; the two tests exclude each
    // other, so it is set once.
    if (row.progressBeforeIcon && row.progressBusy) SetProgressForCopy(false, pane);
    if (row.icon) SetTransferIcon(pane, row.icon);
    if (row.progressBusy && !row.progressBeforeIcon) SetProgressForCopy(false, pane);
    if (row.statusKey) SetStatus(pane, row.statusKey);
    if (row.busy) fEnv.setTransfer(true);
}

// Without a size the progress is -1. A sized copy starts at 0, except on a local pane, which gets
// -1 as well.
void MainWndFtp::SetProgressForCopy(bool sized, NFileBrowser* pane) {
    if (!sized) {
        SetProgress(pane, -1);
        return;
    }
    SetProgress(pane, pane->Type() != browser::kPaneLocal ? 0 : -1);
}

// Runs when the delay set by BeginCommand has passed. It also locks the pane, so a command whose
// row does not lock leaves it usable until then.
void MainWndFtp::ShowProgress(NFileBrowser* pane) {
    SetProgressForCopy(false, pane);
    emit stopButtonChanged();
    pane->Lock();
}

// ---------------------------------------------------------------- the port

void MainWndFtp::MainThreadResponse(std::int32_t id, const plat::Data* data, NFileBrowser* pane) {
    // A message may arrive after its pane was forgotten; the sink must not see it then.
    if (!Alive(pane)) return;
    fSink.MainThreadResponseHandler(id, data, pane);
}

void MainWndFtp::ShowFtpClientMessage(DocumentPane* pane, int senderKind, const void* request,
                                      seams::AnswerTokenPtr answer) {
    // A question from a pane this window does not hold is cancelled by its token.
    if (NFileBrowser* known = Known(pane)) ShowFtpClientMessage(known, senderKind, request, std::move(answer));
}

// Despite the name it stops nothing itself: it passes the end of the pane's copy to LocalCopies.
void MainWndFtp::StopLocalCopier(DocumentPane* pane) {
    if (NFileBrowser* known = Known(pane)) fLocalCopies->Finished(known);
}

bool MainWndFtp::CopyBetweenLocalPanes(NFileBrowser& source, NFileBrowser& destination, bool move) {
    return fLocalCopies->Start(source, destination, move);
}

bool MainWndFtp::CopyLocalPaths(const QStringList& paths, NFileBrowser& destination, const std::string& folder,
                                bool move) {
    return fLocalCopies->StartPaths(paths, destination, folder, move);
}
bool MainWndFtp::DuplicateLocalItems(NFileBrowser& pane) { return fLocalCopies->Duplicate(pane); }

// Local items are copied on disk; for other panes the work goes to a ServerDuplicate that lives
// only for this call, so nothing may keep a pointer to it.
bool MainWndFtp::DuplicateItems(NFileBrowser& pane) {
    if (pane.Type() == browser::kPaneLocal) return DuplicateLocalItems(pane);
    return ServerDuplicate(*this).Duplicate(pane);
}

void MainWndFtp::FinishAsyncCommand(DocumentPane* pane) {
    if (NFileBrowser* known = Known(pane)) FinishAsyncCommand(known);
}

// True means the command has begun. A command deferred behind a keep-alive also gives false
// although it will still run, so false is no reason to send it again.
bool MainWndFtp::BeginAsyncCommand(int command, DocumentPane* pane) {
    NFileBrowser* known = Known(pane);
    return known && Issue(command, SCommandParam::None(), known) == EBegin::kBegun;
}

// The message is shown as given, not looked up by key, and the pane plays no part.
void MainWndFtp::ShowListingFailure(NFileBrowser*, const QString& message) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Alert;
    request.message = message;
    request.buttons = question::kMaskOk;  // nothing to choose: a notice
    fEnv.face.ask(request, [](const seams::SheetAnswer&) {});
}

}  // namespace window
