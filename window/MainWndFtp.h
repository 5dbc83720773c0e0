// The command layer of a document window for its file panes: binds a pane
// to the engine its server asks for, starts every engine command through one
// gate (one command per pane), shows what runs, completes every command with
// its error triage, and answers the engine's questions. QtCore only: the
// window shows it through its face, and tests drive it with fakes and a
// scripted engine.
#pragma once

#include <QObject>
#include <QString>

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
#include "core/ServerInfo.h"
#include "engine/CommandResult.h"
#include "window/FolderSizeQueue.h"

class CFileInfoList;
class InfoRequester;
class ZIziClient;

namespace browser {
class NBackFwd;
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

// A command's parameter as the engine takes it: none, one to three texts, or
// a listing. Owned here; the engine copies it when the command starts.
struct SCommandParam {
    std::vector<std::string> texts;
    std::shared_ptr<const CFileInfoList> list;

    static SCommandParam None() { return {}; }
    static SCommandParam Texts(std::vector<std::string> texts) { return {std::move(texts), nullptr}; }
};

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

// What the layer keeps of a pane besides the pane's own fields.
struct SPaneState {
    int connectType = 0;
    bool clearPassword = false;
    bool login = false;  // from a successful log-in until the first folder change ended
    bool setDefPerm = false;
    bool useSelectRemoteOn = false;
    bool useOfflineBrowsing = false;
    bool listOfflineOptimize = false;
    std::string remoteHome;
    seams::Scheduler::TimerId noopTimer = seams::Scheduler::kNoTimer;
    seams::Scheduler::TimerId delayedProgress = seams::Scheduler::kNoTimer;
    seams::Scheduler::TimerId windDown = seams::Scheduler::kNoTimer;
    // What the pane's status shows.
    QString statusKey;
    QString transferIcon;
    std::optional<int> progress;  // -1: running without a figure
    // An automatic reconnection was spent on the failing command.
    bool reconnectSpent = false;
    // The WebDAV log-in retry of this connect attempt was spent.
    bool webDavRetried = false;
    // A command asked for while the keep-alive ran, begun once it ends.
    std::optional<std::pair<int, SCommandParam>> afterKeepAlive;
    // What the pane's engine left at the end of its last command (message 4).
    std::shared_ptr<const CommandResult> result;
    // Open the next folder without listing it.
    bool stopAfterCwd = false;
    // The folder was entered through a link: the client's folder shortcut
    // does not hold for it.
    bool cwdOnLink = false;
    // The running command changes the folder shown: list it again at its end.
    bool needRefresh = false;
    // The drive letter of a DOS server's folder; empty when none.
    QString driveLetter;
    // Folder sizes asked one after another, and the window waiting for a
    // permission or owner change (one at a time).
    FolderSizeQueue sizes;
    InfoRequester* infoPerm = nullptr;
};

class MainWndFtp : public QObject, public browser::PaneOwner {
    Q_OBJECT
public:
    // The delay before a folder change shows its progress.
    static constexpr seams::Scheduler::Duration kProgressDelay{500};
    // The keep-alive's worker still winds down after its end message: a
    // command asked for meanwhile is tried again this much later.
    static constexpr seams::Scheduler::Duration kKeepAliveWindDown{20};
    // The notification name and the user default that switches it on.
    static constexpr const char* kLoggedNotification = "Logged to a server";
    static constexpr const char* kNotifyLoggedKey = "notifLogged";
    static constexpr const char* kOfflineBrowsingKey = "OfflineBrws";
    static constexpr const char* kWarnExistingKey = "warnExisting";
    static constexpr const char* kNotifyTransfersKey = "notifTransfer2";
    // The record's account "." names an item to show selected in its folder.
    static constexpr const char* kSelectItemMarker = ".";
    // Played after a successful delete where the desktop's sound theme has it.
    static constexpr const char* kDeleteSound = "/usr/share/sounds/freedesktop/stereo/trash-empty.oga";
    // The size column, re-sorted when sizes arrive.
    static constexpr int kSizeColumn = 2;
    // The longest log-in answer ("user\npassword") sent back to a worker.
    static constexpr int kLoginAnswerCapacity = 1024;

    struct Environment {
        seams::WindowFace& face;
        seams::Scheduler& scheduler;
        seams::ClientFactory& factory;
        const seams::Strings& strings;
        seams::SettingsStore& settings;
        seams::Notifications* notifications = nullptr;
        // The application's busy mark (idle sleep refused while transfers run).
        std::function<void(bool)> setTransfer{};
        // A log-in succeeded: the address book keeps the record's entry in
        // "Recent" (records from elsewhere carry no entry and are left out).
        std::function<void(const CServerInfo& record)> storeRecentConnection{};
        // The sound at the end of transfers and deletes; none: silent.
        seams::Sound* sound = nullptr;
        // Whether the application is in front; unset counts as in front.
        std::function<bool()> appInFront{};
    };

    explicit MainWndFtp(Environment environment, QObject* parent = nullptr);
    ~MainWndFtp() override;

    // The window's two panes (either may be null); each is the other's opposite.
    void SetPanes(browser::NFileBrowser* left, browser::NFileBrowser* right);
    browser::NFileBrowser* Opposite(const browser::NFileBrowser* pane) const;
    void SetWindowIsClosing(bool closing) { fWindowIsClosing = closing; }
    bool WindowIsClosing() const { return fWindowIsClosing; }
    // The pane is going away: its timers stop and the layer forgets it.
    void ForgetPane(browser::NFileBrowser* pane);
    // The back and forward history the window keeps for a pane (null: none).
    void SetHistoryOf(std::function<browser::NBackFwd*(browser::NFileBrowser*)> lookup) {
        fHistoryOf = std::move(lookup);
    }
    void SetNeedRefresh(browser::NFileBrowser* pane, bool on) { State(pane).needRefresh = on; }
    void SetStopAfterCwd(browser::NFileBrowser* pane, bool on) { State(pane).stopAfterCwd = on; }
    // The running folder change already shows the folder's cached listing:
    // its end only learns the folder, from the client when the client knows it.
    void CachedListingShown(browser::NFileBrowser* pane) { State(pane).listOfflineOptimize = true; }
    // A requester going away is told nothing more.
    void ForgetRequester(InfoRequester* requester);

    // ---- Remote folder sizes, permissions and owners, for a requester.
    // Each answers whether the command was begun.
    bool CalcMultiDirSize(InfoRequester* requester, const CFileInfoList* folders, browser::NFileBrowser* pane);
    bool CalcOneDirSize(InfoRequester* requester, const std::string& remoteName, const QString& shownName,
                        browser::NFileBrowser* pane);
    // `items` gets the control entry at its top.
    bool ChangeRemPerm(InfoRequester* requester, CFileInfoList* items, std::uint16_t setMask,
                       std::uint16_t clearMask, bool recurse, browser::NFileBrowser* pane);
    bool ChangeRemPerm(InfoRequester* requester, const std::string& path, const std::string& mode, bool recurse,
                       browser::NFileBrowser* pane);
    bool ChangeUserGroup(InfoRequester* requester, const std::string& path, const std::string& owner,
                         const std::string& group, bool recurse, browser::NFileBrowser* pane);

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
    bool BeginAsyncCommand(int command, const SCommandParam& param, browser::NFileBrowser* pane);
    // One text (empty: none), as the pane asks for its listings.
    bool BeginAsyncCommand(int command, const std::string& param, browser::NFileBrowser* pane) override;
    void SetProgressForCopy(bool sized, browser::NFileBrowser* pane);
    void ShowProgress(browser::NFileBrowser* pane);

    // ---- Completion
    void FinishAsyncCommand(browser::NFileBrowser* pane);
    // Puts the listing into the pane; true when no next command was begun.
    bool FinishLISTCommand(browser::NFileBrowser* pane, bool* nextCommand, int command, CFileInfoList& listing);
    void FinishPwdCommand(browser::NFileBrowser* pane, int error);
    void UpdateControlItems(browser::NFileBrowser* pane);
    // Returns the pane to local; `pane` becomes null when the layer lost it.
    void SetDisconnectedState(browser::NFileBrowser*& pane);
    bool BrowserSupportsSegmenting(const browser::NFileBrowser* pane) const;
    void NoopTimer(browser::NFileBrowser* pane);

    // ---- Questions
    // `senderKind` 2: the pane's engine; 1 and 3 (local copier, archive
    // tool) are answered 2, having no part here yet. `request` is the
    // worker's payload, read before this returns.
    void ShowFtpClientMessage(browser::NFileBrowser* pane, int senderKind, const void* request,
                              seams::AnswerTokenPtr answer);
    // A worker's question with its code and buttons, by the same rules as
    // the engine's (the archive tool asks for passwords and about existing items).
    void ShowWorkerQuestion(browser::NFileBrowser* pane, int code, std::uint32_t mask, const void* request,
                            seams::AnswerTokenPtr answer);

    // ---- Sheet ends
    void ReconnectAnswer(browser::NFileBrowser* pane, int code, bool keepCommand);
    // `afterFailedLogin`: the sheet of a refused log-in (code 1 logs in
    // again); otherwise a worker's question (code 1 answers "user\npassword").
    void UserPassRetype(browser::NFileBrowser* pane, const seams::SheetAnswer& answer, bool afterFailedLogin,
                        seams::AnswerTokenPtr token);

    // ---- The pane's port (when no message sink of the window takes it)
    void MainThreadResponse(std::int32_t id, const plat::Data* data, browser::NFileBrowser* pane) override;

    const SPaneState& StateOf(browser::NFileBrowser* pane) { return fStates[pane]; }

signals:
    // The pane's status, icon or progress changed.
    void paneStatusChanged(browser::NFileBrowser* pane);
    // The window's stop button, toolbar and edited mark follow.
    void stopButtonChanged();
    void toolbarChanged();
    void documentEditedChanged(bool edited);
    // The pane's tab shows this title.
    void tabTitleChanged(browser::NFileBrowser* pane, const QString& title);

private:
    SPaneState& State(browser::NFileBrowser* pane) { return fStates[pane]; }
    // The result the pane's engine left at its last end message.
    const CommandResult& Result(browser::NFileBrowser* pane);
    void BeginCommand(int command, browser::NFileBrowser* pane);
    void SetStatus(browser::NFileBrowser* pane, const char* key);
    void SetTransferIcon(browser::NFileBrowser* pane, const char* icon);
    void SetProgress(browser::NFileBrowser* pane, std::optional<int> value);
    void StopKeepAlive(browser::NFileBrowser* pane);
    void BeginAfterKeepAlive(browser::NFileBrowser* pane);
    void ArmKeepAlive(browser::NFileBrowser* pane, int command, bool followUp);
    bool TriageFailure(browser::NFileBrowser* pane, int error, int command);
    void ShowCommandAlert(browser::NFileBrowser* pane, int command, int error);
    void CompleteConnect(browser::NFileBrowser*& pane, int error, bool& followUp);
    void CompleteLogin(browser::NFileBrowser*& pane, int error, bool& followUp);
    void CompleteListing(browser::NFileBrowser*& pane, int command, int error, bool& followUp);
    void CompleteFolderChange(browser::NFileBrowser*& pane, int command, int error, bool& followUp);
    // Listing and navigation.
    void CompleteCwd(browser::NFileBrowser* pane, int error, bool& followUp);
    void CompleteCwdItem(browser::NFileBrowser* pane, int error, bool& followUp);
    void AfterChange(browser::NFileBrowser* pane, int command, bool failed, int error, bool& followUp);
    void ListingStep(browser::NFileBrowser* pane, int error, bool& followUp);
    void CompleteRename(browser::NFileBrowser* pane, int& error, bool& followUp);
    void SelectMarkedItem(browser::NFileBrowser* pane);
    void ShowDriveLetter(browser::NFileBrowser* pane);
    // Transfers and file commands.
    void AfterTransfer(browser::NFileBrowser* pane, int command, int error, bool& followUp);
    void CompleteRemove(browser::NFileBrowser* pane, int command, int error, bool& followUp);
    void CompleteSize(browser::NFileBrowser* pane, int error, bool& followUp);
    void CompleteMultiSize(browser::NFileBrowser* pane);
    void CompletePermissions(browser::NFileBrowser* pane, int error, bool& followUp);
    void StopSizes(browser::NFileBrowser* pane);
    void RefreshLocalOpposite(browser::NFileBrowser* pane);
    bool InfoCommandAllowed(browser::NFileBrowser* pane) const;
    bool BeginPermissionCommand(InfoRequester* requester, bool needRefresh, int command, const SCommandParam& param,
                                browser::NFileBrowser* pane);
    // A message sheet from a key, its parameter filled in.
    void ShowSheetFromRes(const char* key, const QString& param, unsigned buttons, int icon);
    bool BeginLogin(browser::NFileBrowser* pane, const std::string& user, const std::string& password);
    bool Alive(const browser::NFileBrowser* pane) const;
    void AskQuestion(browser::NFileBrowser* pane, seams::SheetRequest request, seams::AnswerTokenPtr token);
    QString Text(const char* key) const;
    QString ErrorText(ZIziClient& client) const;

    Environment fEnv;
    browser::NFileBrowser* fLeft = nullptr;
    browser::NFileBrowser* fRight = nullptr;
    bool fWindowIsClosing = false;
    std::map<browser::NFileBrowser*, SPaneState> fStates;
    std::function<browser::NBackFwd*(browser::NFileBrowser*)> fHistoryOf;
};

}  // namespace window
