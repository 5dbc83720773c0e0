// The command layer of a document window for its file panes. This class is
// its core: the one gate every engine command passes (one command per pane,
// begun, deferred behind the keep-alive or refused), the status a running
// command shows, the panes' controls, the message sink of the panes' ports,
// and the end of every command (entry steps, error triage, alert, then the
// family that completes it, then the keep-alive). The families complete
// their commands from the CommandResult of message 4 alone: connection and
// log-in (ConnectionCommands), navigation and listing (NavigationCommands),
// files and transfers (TransferCommands), sizes and permissions
// (InfoCommands); the engine's questions are EngineQuestions'. QtCore only:
// tests drive it with fakes and a scripted engine.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "seams/AnswerToken.h"
#include "seams/Scheduler.h"
#include "seams/SheetRequest.h"
#include "browser/NFileBrowser.h"
#include "browser/PaneOwner.h"
#include "browser/ToolCommands.h"
#include "core/ServerInfo.h"
#include "engine/CommandResult.h"
#include "window/EngineMessageSink.h"

class CFileInfoList;
class ZIziClient;
struct SSynchroOptions;

namespace browser {
class NBackFwd;
class NFileBrowserRow;
}

namespace seams {
class ClientFactory;
class Notifications;
class Sound;
class SettingsStore;
class Strings;
class WindowFace;
}  // namespace seams

namespace window {

enum class EAsker;

class ConnectionCommands;
class EngineQuestions;
class InfoCommands;
class LocalCopies;
class NavigationCommands;
class TransferCommands;

using browser::EBegin;

// A command's parameter as the engine takes it, and what the layer keeps of
// a pane between its commands (the pane owns it).
using SCommandParam = browser::SCommandParam;
using SPaneState = browser::SPaneCommandState;

// A connection asked for later (quick connect, a duplicated pane): the pane,
// its own copy of the record, and the connect type.
struct SConnectRequest {
    browser::NFileBrowser* pane = nullptr;
    std::unique_ptr<CServerInfo> record;
    int type = 0;
};

// Connect types.
enum EConnectType : int {
    kConnectQuick = 1,
    kConnectAddressBook = 2,
    kConnectSameClient = 3,
    kConnectDuplicate = 4,
};

// Whoever issued an editor download (command 22): it opens each copy as it
// arrives, and clears up what did not arrive when the command ends.
class EditorDownloads {
public:
    virtual ~EditorDownloads() = default;
    virtual void CopyReady(browser::NFileBrowser& pane, const FileInfoClass& entry) = 0;
    virtual void DownloadEnded(browser::NFileBrowser& pane) = 0;
};

// The place a pane shows runs its commands itself, with no session (an
// archive: its members deleted, extracted or added by the archive programs).
// The layer gates, shows, stops and ends them as it does a session's
// commands; the place starts and stops the work and hands back its result.
class PlaceCommands {
public:
    virtual ~PlaceCommands() = default;
    // Whether the pane's commands go to this place rather than to a session.
    virtual bool RunsCommandsOf(const browser::NFileBrowser& pane) const = 0;
    // True when the work began; its end comes through MainWndFtp::FinishPlaceCommand.
    virtual bool BeginPlaceCommand(int command, const SCommandParam& param, browser::NFileBrowser& pane) = 0;
    // The pane's running work, its command or a job of the place's own (a listing, a new
    // archive), learns of the stop; its end still comes.
    virtual void StopPlaceWork(browser::NFileBrowser& pane) = 0;
};

class MainWndFtp : public QObject, public browser::PaneOwner, public SinkCommands {
    Q_OBJECT
public:
    // The delay before a folder change shows its progress.
    static constexpr seams::Scheduler::Duration kProgressDelay{500};
    // The notification name and the user default that switches it on.
    static constexpr const char* kLoggedNotification = "Logged to a server";
    static constexpr const char* kNotifyLoggedKey = "notifLogged";
    static constexpr const char* kOfflineBrowsingKey = "OfflineBrws";
    static constexpr const char* kWarnExistingKey = "warnExisting";
    static constexpr const char* kNotifyTransfersKey = "notifTransfer2";
    // The record's account "." names an item to show selected in its folder.
    static constexpr const char* kSelectItemMarker = ".";
    // Played after a successful delete where the desktop's sound theme has it.
    static constexpr const char* kDeleteSound = "trash-empty";  // of the sound theme
    // The size column, re-sorted when sizes arrive.
    static constexpr int kSizeColumn = 2;
    // The longest log-in answer ("user\npassword") sent back to a worker.
    static constexpr int kLoginAnswerCapacity = 1024;

    // Everything the layer talks through. Each is required: a layer made
    // without one fails at construction (std::invalid_argument).
    struct Environment {
        seams::WindowFace& face;
        seams::Scheduler& scheduler;
        seams::ClientFactory& factory;
        const seams::Strings& strings;
        seams::SettingsStore& settings;
        seams::Notifications& notifications;
        // The sound at the end of transfers and deletes.
        seams::Sound& sound;
        // The window's titles, for the message sink.
        SinkWindow& window;
        // The application's busy mark (idle sleep refused while transfers run).
        std::function<void(bool)> setTransfer;
        // A log-in succeeded: the address book keeps the record's entry in
        // "Recent" (records from elsewhere carry no entry and are left out).
        std::function<void(const CServerInfo& record)> storeRecentConnection;
        // A log-in retyped with "Remember": the record's address-book entry
        // takes its user and password.
        std::function<void(const CServerInfo& record)> rememberLogin;
        // The proxy method the log-in found (question 57): the record's
        // address-book entry keeps it, so the next log-in tries it first.
        std::function<void(const CServerInfo& record)> rememberProxyMethod;
        // Whether the application is in front.
        std::function<bool()> appInFront;
    };

    explicit MainWndFtp(Environment environment, QObject* parent = nullptr);
    ~MainWndFtp() override;

    // The window's two panes (either may be null); each is the other's opposite.
    void SetPanes(browser::NFileBrowser* left, browser::NFileBrowser* right);
    // A further pane of a side (a tab behind the one shown): the layer runs
    // and ends its commands as for the front pane, so a background tab keeps
    // its connection and sees the end of what it started.
    void AddPane(browser::NFileBrowser* pane, bool left);
    // The pane a side shows in front; it is the opposite of every pane of the other side.
    void SetFrontPane(browser::NFileBrowser* pane, bool left);
    // Every pane the layer drives, front and background.
    const std::vector<browser::NFileBrowser*>& Panes() const { return fPanes; }
    browser::NFileBrowser* Opposite(const browser::NFileBrowser* pane) const;
    // The pane a control's tag names (see PaneTags.h); null for another tag.
    browser::NFileBrowser* GetBrowserObjectForType(int tag) const;
    void SetWindowIsClosing(bool closing) { fWindowIsClosing = closing; }
    bool WindowIsClosing() const { return fWindowIsClosing; }
    // The pane is going away: its timers stop and the layer forgets it.
    void ForgetPane(browser::NFileBrowser* pane);
    void SetStopAfterCwd(browser::NFileBrowser* pane, bool on) { State(pane).stopAfterCwd = on; }
    // The running folder change already shows the folder's cached listing:
    // its end only learns the folder, from the client when the client knows it.
    void CachedListingShown(browser::NFileBrowser* pane) { State(pane).listOfflineOptimize = true; }
    // The message sink of the window's panes (and its keep-alive).
    EngineMessageSink& Sink() { return fSink; }
    // Remote folder sizes, permissions and owners, for a requester (the Get
    // Info window): the family that issues and completes them.
    InfoCommands& Info() { return *fInfo; }
    // The layer as the panes' tool windows (Find, Get Info) reach it.
    browser::ToolCommands& Tools() { return *fTools; }
    // The engine's questions, with those that wait for a sheet to end.
    const EngineQuestions& Questions() const { return *fQuestions; }
    // The copy command between two local panes (a move with `move`): the
    // source's selection into the folder the destination shows, on a worker.
    bool CopyBetweenLocalPanes(browser::NFileBrowser& source, browser::NFileBrowser& destination, bool move);
    // The window's editor downloads (null: the window issues none).
    void SetEditorDownloads(EditorDownloads* downloads) { fEditorDownloads = downloads; }
    EditorDownloads* EditorDownloadsOf() const { return fEditorDownloads; }
    // Dropped or pasted local files into `folder` of the local pane `destination`, on its own copier.
    bool CopyLocalPaths(const QStringList& paths, browser::NFileBrowser& destination, const std::string& folder,
                        bool move);
    // Duplicate: the local pane's selection copied beside itself, on a worker.
    bool DuplicateLocalItems(browser::NFileBrowser& pane);
    // Duplicate (Ctrl+D) in any pane: local items as above, files on S3 by the server.
    bool DuplicateItems(browser::NFileBrowser& pane);

    // ---- Work handed over before the log-in
    // True while the remote pane connects or logs in and has not shown its first folder.
    bool WaitsForLogIn(const browser::NFileBrowser* pane) const;
    // Keeps local items to upload into the folder the log-in opens; false
    // (nothing kept) when the pane does not wait for its log-in.
    bool UploadAfterLogIn(browser::NFileBrowser* pane, const QStringList& paths);

    // ---- Engine binding
    // `record` null: the pane's own record.
    void ConnectFtpClient(browser::NFileBrowser* pane, const CServerInfo* record, int type);
    // The next connect of `pane` selects `name` once its folder is listed, instead of "..".
    void SelectAfterNextConnect(browser::NFileBrowser* pane, const QString& name);
    void ConnectFtpClient(SConnectRequest request);
    void ConnectFtpClientForBrowser(browser::NFileBrowser* pane);
    void DelayedConnectFtpClientForBrowser(browser::NFileBrowser* pane);
    void InitFtp(browser::NFileBrowser* pane);

    // ---- The command gate
    // Issues the command: begun, deferred until the keep-alive ends, or refused.
    EBegin Issue(int command, const SCommandParam& param, browser::NFileBrowser* pane);
    // True only when the command began now.
    bool BeginAsyncCommand(int command, const SCommandParam& param, browser::NFileBrowser* pane) {
        return Issue(command, param, pane) == EBegin::kBegun;
    }
    // One text (empty: none), as the pane asks for its listings.
    EBegin BeginAsyncCommand(int command, const std::string& param, browser::NFileBrowser* pane) override;
    void SetProgressForCopy(bool sized, browser::NFileBrowser* pane);
    void ShowProgress(browser::NFileBrowser* pane);

    // The place that runs the commands of panes without a session (none: such commands are refused).
    void SetPlaceCommands(PlaceCommands* commands) { fPlaceCommands = commands; }
    void DropPlaceCommands(const PlaceCommands* commands) {
        if (fPlaceCommands == commands) fPlaceCommands = nullptr;
    }
    // The place's work for the pane's command ended with `result`: the command ends as a
    // session's does (its alert, its family's completion, commandFinished).
    void FinishPlaceCommand(browser::NFileBrowser* pane, std::shared_ptr<const CommandResult> result);

    // ---- Stop and disconnect
    // The window's stop button pressed for `pane` (its disconnect with
    // `disconnect`): true when something was stopped or disconnected.
    // An archive's work is stopped by the place that runs it.
    bool Stop(browser::NFileBrowser* pane, bool disconnect);
    // The pane the button acts on while `selected` is current, and whether it reads "stop".
    browser::NFileBrowser* StopButtonPane(browser::NFileBrowser* selected, bool* showsStop) const;

    // ---- Sheet ends (SheetEnds.cpp): each for the pane the sheet was opened for, after OK
    // Downloads the remote item the path names (a file or a folder) into `localFolder`;
    // asked while the pane logs in, it is kept and fetched after the log-in.
    // False for a transfer type other than 1 to 3. The caller looks for the folder (on a
    // worker: it may lie on a hung mount); the engine reports one gone since.
    bool DownloadItem(browser::NFileBrowser* pane, const QString& name, const QString& localFolder, int transferType);
    // Compares the remote pane's folder with `localFolder` as `options` say (command 34): the
    // plan's counts are in the command's result at its end. False when it could not begin.
    // The caller looks for the folder on a worker, as for DownloadItem.
    bool CompareForSynchro(browser::NFileBrowser* pane, const QString& localFolder, const SSynchroOptions& options);
    // Carries out the plan the pane's last comparison made (command 36).
    bool RunSynchroPlan(browser::NFileBrowser* pane);

    // ---- Re-listing
    // Each remote pane of the server that shows `folder` (server encoding),
    // or a folder above it, lists it again (command 5 with the re-list tag).
    void RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder);

    // ---- Completion
    void FinishAsyncCommand(browser::NFileBrowser* pane);
    // Puts the listing into the pane; true when no next command was begun.
    // `listing` is merged into the rows for a re-list; a listing that replaces them comes from the result.
    bool FinishLISTCommand(browser::NFileBrowser* pane, bool* nextCommand, int command, CFileInfoList& listing);
    void FinishPwdCommand(browser::NFileBrowser* pane, int error);
    void UpdateControlItems(browser::NFileBrowser* pane);
    // Returns the pane to local; `pane` becomes null when the layer lost it.
    void SetDisconnectedState(browser::NFileBrowser*& pane);
    // After a failed connect: the working connection it was to replace back
    // in the pane, in its folder; false when there was none, or it is gone.
    bool GiveBackStandby(browser::NFileBrowser* pane);
    // Shows the pane's drive button titled with the drive letter its folder
    // names, or hides it (a server without DOS paths, or none found).
    void EnableDosDrive(browser::NFileBrowser* pane, const QString& letter);
    void ShowLocalAfterDisconnect(browser::NFileBrowser* pane);

    // ---- Questions
    // `senderKind` 2: the pane's engine; 1 and 3 (local copier, archive
    // tool) are answered 2, having no part here yet. `request` is the
    // worker's payload, read before this returns.
    void ShowFtpClientMessage(browser::NFileBrowser* pane, int senderKind, const void* request,
                              seams::AnswerTokenPtr answer);
    // A worker's question with its code and buttons, by the same rules as
    // the engine's (the archive tool asks for passwords and about existing
    // items); `asker` says which answers may go back to it.
    void ShowWorkerQuestion(browser::NFileBrowser* pane, EAsker asker, int code, std::uint32_t mask,
                            const void* request, seams::AnswerTokenPtr answer);

    // ---- Sheet ends
    void ReconnectAnswer(browser::NFileBrowser* pane, int code, bool keepCommand);
    // `afterFailedLogin`: the sheet of a refused log-in (code 1 logs in
    // again); otherwise a worker's question (code 1 answers "user\npassword").
    void UserPassRetype(browser::NFileBrowser* pane, const seams::SheetAnswer& answer, bool afterFailedLogin,
                        seams::AnswerTokenPtr token);

    // ---- PaneOwner: what a pane asks of its window
    // Every message of the pane's port goes through the window's message sink.
    void MainThreadResponse(std::int32_t id, const plat::Data* data, browser::NFileBrowser* pane) override;
    void ShowFileListing(bool) override {}
    void SetTabTitle(browser::NFileBrowser* pane, const QString& title) override { emit tabTitleChanged(pane, title); }
    void ShowListingFailure(browser::NFileBrowser* pane, const QString& message) override;
    // A notice with one button from a key, `name` filled in (an archive that cannot do what was asked).
    void ShowNotice(const char* key, const QString& name);
    // A job the pane ran off the window (an archive's) ended with `result`: its failure is told by
    // the alert a session's failed command gets; a success or a stop tells nothing.
    void ShowJobResult(browser::NFileBrowser* pane, const CommandResult& result);
    // Synchronised browsing is not part of the program yet: nothing follows.
    void CheckForSynchro() override {}
    // The preview drawer shows nothing of a pane yet: nothing to stop.
    void StopPreview(browser::NFileBrowser*) override {}
    void RefreshBrowser(browser::NFileBrowser* pane, bool force) override;

    // ---- SinkCommands: what the message sink hands on
    void ShowFtpClientMessage(DocumentPane* pane, int senderKind, const void* request,
                              seams::AnswerTokenPtr answer) override;
    void FinishAsyncCommand(DocumentPane* pane) override;
    // Local copies and archives have no workers in the panes yet.
    void StopLocalCopier(DocumentPane* pane) override;
    void ZipProcessFinished(DocumentPane*) override {}
    bool BeginAsyncCommand(int command, DocumentPane* pane) override;

    const SPaneState& StateOf(browser::NFileBrowser* pane) const { return pane->CommandState(); }

signals:
    // The window's stop button, toolbar and edited mark (a pane connected) follow.
    void stopButtonChanged();
    void toolbarChanged();
    void documentEditedChanged(bool edited);
    // The pane's tab shows this title.
    void tabTitleChanged(browser::NFileBrowser* pane, const QString& title);
    // A raw command typed in the pane's console ended with the server's last reply.
    void rawCommandEnded(browser::NFileBrowser* pane, int code, const QString& reply);
    // The pane's remote search ended; `summary` is "<files> <folders> <folders searched>" (empty: it failed).
    void findEnded(browser::NFileBrowser* pane, const QString& summary);
    // The server told the pane its umask for uploads (the reply's text).
    void defaultPermissionsRead(browser::NFileBrowser* pane, const QString& reply);
    // The pane shows the folder its log-in opened: the items copied to it
    // meanwhile are to be uploaded there now.
    void uploadsAfterLogInReady(browser::NFileBrowser* pane, const QStringList& paths);
    // The pane's drive button shows this letter; empty: it is hidden.
    void dosDriveChanged(browser::NFileBrowser* pane, const QString& letter);
    // A command of the pane ended and its completion ran.
    void commandFinished(browser::NFileBrowser* pane, int command, int error);

private:
    EditorDownloads* fEditorDownloads = nullptr;
    PlaceCommands* fPlaceCommands = nullptr;
    EBegin IssueToPlace(int command, const SCommandParam& param, browser::NFileBrowser* pane);
    // The families reach the gate, the pane controls and the services through CommandFamily.
    friend class CommandFamily;
    SPaneState& State(browser::NFileBrowser* pane) { return pane->CommandState(); }
    // The pane of this window the sink speaks of; null for one it does not hold.
    browser::NFileBrowser* Known(DocumentPane* pane) const;
    // The result the pane's engine left at its last end message.
    const CommandResult& Result(browser::NFileBrowser* pane);
    void BeginCommand(int command, browser::NFileBrowser* pane);
    // A command started on the pane's client outside the gate (the source of
    // a site-to-site copy): the pane waits for its end as for its own.
    void AdoptCommand(int command, browser::NFileBrowser* pane) override;
    void SetStatus(browser::NFileBrowser* pane, const char* key);
    // What the status line of a connected pane with nothing running says.
    const char* ConnectedStatus(browser::NFileBrowser* pane);
    void SetTransferIcon(browser::NFileBrowser* pane, const char* icon);
    void SetProgress(browser::NFileBrowser* pane, std::optional<int> value);
    void StopKeepAlive(browser::NFileBrowser* pane) { fSink.DropKeepAlive(pane); }
    void BeginAfterKeepAlive(browser::NFileBrowser* pane);
    void ArmKeepAlive(browser::NFileBrowser* pane, int command, bool followUp);
    void RunUploadsAfterLogIn(browser::NFileBrowser* pane);
    // The end of a command, by the family that completes it.
    void Dispatch(browser::NFileBrowser*& pane, int command, int& error, bool& followUp);
    void ShowCommandAlert(browser::NFileBrowser* pane, int command);
    // A message sheet from a key, its parameter filled in.
    void ShowSheetFromRes(const char* key, const QString& param, unsigned buttons, int icon);
    bool Alive(const browser::NFileBrowser* pane) const;
    QString Text(const char* key) const;

    Environment fEnv;
    EngineMessageSink fSink;
    browser::NFileBrowser* fLeft = nullptr;   // the front pane of each side
    browser::NFileBrowser* fRight = nullptr;
    std::vector<browser::NFileBrowser*> fPanes;
    bool fWindowIsClosing = false;
    std::unique_ptr<ConnectionCommands> fConnection;
    std::unique_ptr<NavigationCommands> fNavigation;
    std::unique_ptr<TransferCommands> fTransfers;
    std::unique_ptr<InfoCommands> fInfo;
    std::unique_ptr<browser::ToolCommands> fTools;
    std::unique_ptr<EngineQuestions> fQuestions;
    std::unique_ptr<LocalCopies> fLocalCopies;
};

}  // namespace window
