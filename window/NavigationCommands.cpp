// Navigation and listing: the ends of the commands that list, open, make and
// rename remote folders, the listing step after a change of folder, the
// folder the server answers, and re-listing a pane.
#include "window/NavigationCommands.h"

#include <utility>

#include "seams/SettingsStore.h"
#include "seams/UStringQt.h"
#include "browser/BrowserTypes.h"
#include "browser/NBackFwd.h"
#include "core/Dir.h"
#include "services/UploadPermissions.h"
#include "core/MacFS.h"
#include "core/PathUtil.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "services/NPrefs.h"
#include "window/PaneLocation.h"

using browser::NFileBrowser;

namespace window {

namespace {

constexpr const char* kOfflineListing = "O";
// A failed CWD whose reply is of this class names something that is not a folder.
constexpr int kPermanentReplyClass = 5;
constexpr int kErrorIcon = 0;
constexpr unsigned kOneButton = 1;

const NPrefs& Prefs() { return gPrefs ? *gPrefs : NPrefs::Factory(); }

}  // namespace

void NavigationCommands::CompleteListing(NFileBrowser*& pane, int cmd, int err, bool& followUp) {
    if (cmd == cmdList2) {
        pane->SubfolderListingReady(Result(pane));
        UpdateControlItems(pane);
        return;
    }
    if (err == FtpConnErr) {
        const std::string reply = Result(pane).reply.Message();
        if (reply.empty()) ShowSheetFromRes("MsgNoList", QString(), kOneButton, kErrorIcon);
        else ShowSheetFromRes("MsgNoList2", QString::fromLatin1(reply.c_str()).trimmed(), kOneButton, kErrorIcon);
        SetDisconnectedState(pane);
        if (!pane || !pane->Ftp()) return;
        FinishPwdCommand(pane, err);
        UpdateControlItems(pane);
        return;
    }
    // The listing is shared with the result, whether it replaces the rows or merges with them.
    CFileInfoList listing;
    if (!FinishLISTCommand(pane, &followUp, cmd, listing)) {
        UpdateControlItems(pane);
        return;
    }
    FinishPwdCommand(pane, err);
    EndLogInWhenIdle(pane);
    UpdateControlItems(pane);
}

// A record without a folder logs in with a listing of where it arrived (and a PWD when that
// folder is not known): once nothing follows it (the permissions' mask does), the log-in is over.
void NavigationCommands::EndLogInWhenIdle(NFileBrowser* pane) {
    if (pane && pane->AsyncCommand() == 0) State(pane).login = false;
}

void NavigationCommands::CompleteFolderChange(NFileBrowser*& pane, int cmd, int err, bool& followUp) {
    if (cmd == cmdCwdPwd || cmd == cmdPwd) FinishPwdCommand(pane, err);
    if (cmd == cmdPwd) {
        EndLogInWhenIdle(pane);
        UpdateControlItems(pane);
        return;
    }
    // The default permissions' error counts as 0.
    AfterChange(pane, cmd, cmd == cmdCwdPwd && err != FtpNoErr, err, followUp);
}

bool NavigationCommands::FinishLISTCommand(NFileBrowser* pane, bool* nextCommand, int command, CFileInfoList& listing) {
    SPaneState& state = State(pane);
    state.useOfflineBrowsing = false;
    if (command == cmdList2 || command == cmdListAgain) {
        const QStringList expanded = pane->SaveExpandedItems();
        // A large one is compared with the rows on the pane's worker.
        Result(pane);
        pane->MergeListing(std::shared_ptr<const CFileInfoList>(state.result, &state.result->listing));
        if (command == cmdListAgain)
            for (const QString& folder : expanded) pane->ListingRequest(QString::fromLatin1(browser::kTagRelist) + folder);
    } else {
        // Shared with the command's result, which outlives the copy: a large one is copied on the pane's worker.
        Result(pane);
        pane->ReplaceListing(std::shared_ptr<const CFileInfoList>(state.result, &state.result->listing),
                             pane->SelectRemoteOn());
    }
    if (command != cmdList2) {
        const CommandResult& ended = Result(pane);
        state.listingIncomplete = ended.stopped || ended.error != FtpNoErr;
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

void NavigationCommands::FinishPwdCommand(NFileBrowser* pane, int error) {
    const CommandResult& result = Result(pane);
    if (error == FtpNoErr || error == FtpReplyErr || error == FtpUserErr) {
        std::string folder = result.currentFolder.str();
        // A drive's root keeps its separator: "C:\\" is a folder, "C:" is not.
        const bool driveRoot = folder.size() == 3 && folder[1] == ':' && folder[2] == '\\';
        if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') && result.pathType != kSrvTypeVMS &&
            !driveRoot)
            folder.pop_back();
        // The server's bytes in its own encoding, shown as the pane shows its names.
        const QString shown = QString::fromStdString(pane->RemoteToDisplay(folder.c_str()));
        pane->SetRemotePath(shown);
        pane->SetCurrentPathString(shown);
        // The path selector lists it and its parents; the history takes it.
        pane->SetRemoteComboPath(result.pathType);
        // The drive button titles the drive of the folder the server now reports.
        ShowDriveLetter(pane);
    } else {
        pane->SetRemotePath(QString());
    }
    SPaneState& state = State(pane);
    if (state.setDefPerm) {
        state.setDefPerm = false;
        BeginAsyncCommand(cmdDefPerm, UmaskParameter(pane->ConnectInfo().permval), pane);
    }
}

void NavigationCommands::CompleteCwd(NFileBrowser* pane, int err, bool& followUp) {
    if (err == FtpNoErr) {
        AfterChange(pane, cmdCwd, false, err, followUp);
        return;
    }
    // The folder is gone or closed to us: it leaves the history, and the
    // folder the pane is in is listed again.
    {
        browser::NBackFwd* history = &pane->History();
        const CommandResult& end = Result(pane);
        CString shown;
        CMacFS::RemoteFileNameToMac(end.request.c_str(), shown, pane->RemoteToLocalConverter(),
                                    pane->ConnectInfo().percent);
        QString path = QString::fromStdString(shown.ToUTF8());
        const plat::UString asked = seams::ToUString(path);
        if (!pathutil::IsAbsolutePath(asked, end.pathType))
            path = seams::ToQString(
                pathutil::StringByAppendingRemotePathComponent(seams::ToUString(pane->RemotePath()), asked, end.pathType));
        history->SetFolderAsNotValid(path);
    }
    followUp = BeginAsyncCommand(cmdList, Prefs().OfflineBrws() ? std::string(kOfflineListing) : std::string(), pane);
    if (!followUp) UpdateControlItems(pane);
}

void NavigationCommands::SelectMarkedItem(NFileBrowser* pane) {
    const CServerInfo& info = pane->ConnectInfo();
    const std::string real = pane->RealFileName(QString::fromStdString(info.remote.ToUTF8()));
    bool vms = Result(pane).pathType == kSrvTypeVMS;
    const XString name = CDir::SubDirName(real.c_str(), &vms);
    CString shown;
    CMacFS::RemoteFileNameToMac(name.c_str(), shown, pane->RemoteToLocalConverter(), info.percent);
    pane->SetSelectRemoteOn(QString::fromStdString(shown.ToUTF8()));
}

void NavigationCommands::ShowDriveLetter(NFileBrowser* pane) {
    QString letter;
    const QString path = pane->RemotePath();
    if (Result(pane).pathType == kSrvTypeDOS) {
        if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) {
            letter = path.left(1).toUpper();
        } else if (pane->Ftp() && pane->Ftp()->CurrentCommand() == cmdNone) {
            // No drive in the folder: the server's paths are not DOS ones
            // after all (Unix when it starts at "/"), taken while the engine rests.
            pane->Ftp()->SetPathType(path.startsWith(u'/') ? kSrvTypeUnix : kSrvTypeGuess);
        }
    }
    fLayer.EnableDosDrive(pane, letter);
}

void NavigationCommands::AfterChange(NFileBrowser* pane, int cmd, bool failed, int err, bool& followUp) {
    SPaneState& state = State(pane);
    CServerInfo& info = pane->ConnectInfo();
    const bool marked = info.acc.str() == MainWndFtp::kSelectItemMarker;
    if (state.stopAfterCwd && !marked) {
        UpdateControlItems(pane);
        state.stopAfterCwd = false;
        state.login = false;
        return;
    }
    // A path to an item: the item shows selected in the folder that holds it.
    if (marked) {
        SelectMarkedItem(pane);
        // Spent: kept, it would select that name after every later change and
        // go to the server as the account at the next log-in.
        info.acc = "";
    }
    ShowDriveLetter(pane);

    // A re-run kept across a reconnection goes first.
    ZIziClient& client = *pane->Ftp();
    const int waiting = Result(pane).waitingCommand ? Result(pane).storedCommand : cmdNone;
    if (waiting != cmdNone && waiting != cmdNoop && state.connectType == kConnectSameClient) {
        // Once per reconnection: a kept command that fails again is not kept
        // trying (a folder gone from the server would be opened for ever).
        followUp = !state.keptCommandRerun && BeginAsyncCommand(cmdRepeat, SCommandParam::None(), pane);
        if (followUp) {
            state.keptCommandRerun = true;
            state.login = false;
            return;
        }
        // A kept listing is never re-run: the listing below stands for it,
        // and the engine stops keeping it, so later refusals are stored again.
        client.ClearWaitingCommand();
    }
    if (failed && !state.login) {
        state.listOfflineOptimize = false;
        state.useOfflineBrowsing = false;
        UpdateControlItems(pane);
    }
    if (state.login) {
        state.login = false;
        if (cmd == cmdDefPerm) {
            UpdateControlItems(pane);
            return;
        }
    }
    ListingStep(pane, err, followUp);
}

void NavigationCommands::ListingStep(NFileBrowser* pane, int err, bool& followUp) {
    SPaneState& state = State(pane);
    ZIziClient& client = *pane->Ftp();
    if (state.cwdOnLink) client.TurnOffCWDPWDOptimization();
    state.cwdOnLink = false;
    if (!state.listOfflineOptimize) {
        const bool offline = state.useOfflineBrowsing && Prefs().OfflineBrws();
        followUp = BeginAsyncCommand(cmdList, offline ? std::string(kOfflineListing) : std::string(), pane);
        if (!followUp) UpdateControlItems(pane);
        return;
    }
    // The cached listing is on screen already: only the folder is asked for.
    if (!Result(pane).folderOptimization) {
        followUp = BeginAsyncCommand(cmdPwd, SCommandParam::None(), pane);
        if (!followUp) {
            UpdateControlItems(pane);
        } else {
            SetProgress(pane, -1);
            SetTransferIcon(pane, nullptr);
        }
        state.useOfflineBrowsing = false;
        return;
    }
    // The client knows its folder: nothing goes to the server.
    SetProgress(pane, -1);
    SetTransferIcon(pane, nullptr);
    client.Pwd(nullptr);
    FinishPwdCommand(pane, err);
    UpdateControlItems(pane);
    followUp = false;
}

void NavigationCommands::CompleteCwdItem(NFileBrowser* pane, int err, bool& followUp) {
    SPaneState& state = State(pane);
    state.login = false;
    ZIziClient& client = *pane->Ftp();
    const CommandResult& end = Result(pane);
    CServerInfo& info = pane->ConnectInfo();
    if (err == FtpNoErr || end.reply.Class() != kPermanentReplyClass) {
        client.TurnOffCWDPWDOptimization();
        state.cwdOnLink = false;
        info.acc = "";
        state.ifNotAFolder = nullptr;
        followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
        if (!followUp) UpdateControlItems(pane);
        return;
    }
    // Not a folder: the item it names.
    state.useOfflineBrowsing = false;
    if (info.acc.str() == MainWndFtp::kSelectItemMarker) {
        const std::string real = pane->RealFileName(QString::fromStdString(info.remote.ToUTF8()));
        bool vms = end.pathType == kSrvTypeVMS;
        std::string parent = CDir::SuperDirName(real.c_str(), &vms).str();
        if (end.pathType != kSrvTypeDOS && (parent.empty() || parent[0] != '/') &&
            (parent.size() < 2 || parent[1] != ':'))
            parent.insert(0, "/");
        followUp = BeginAsyncCommand(cmdCwd, SCommandParam::Texts({parent}), pane);
        UpdateControlItems(pane);
        if (auto notAFolder = std::exchange(state.ifNotAFolder, nullptr)) notAFolder();
        return;
    }
    UpdateControlItems(pane);
    // Opening a remote file by its path (its download or its external
    // editor, as the preference says) comes with those actions; the pane
    // returns to idle meanwhile.
    pane->Unlock();
}

void NavigationCommands::CompleteRename(NFileBrowser* pane, int& err, bool& followUp) {
    SPaneState& state = State(pane);
    state.useOfflineBrowsing = false;
    // VMS names carry versions the server assigns: only a new listing shows them.
    if (err == FtpNoErr && Result(pane).pathType != kSrvTypeVMS && !pane->RelistMark()) {
        pane->UpdateNames();
        pane->ReSort();
        UpdateControlItems(pane);
        err = FtpNoErr;
        return;
    }
    pane->SetRelistMark(false);
    followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
    if (!followUp) UpdateControlItems(pane);
}

void NavigationCommands::RefreshBrowser(NFileBrowser* pane, bool force) {
    if (!Alive(pane)) return;
    const PaneLocation place = LocationOf(*pane);
    if (!place.onServer) {
        // As when its folder watcher sees a change: read on a worker, rows
        // merged when it comes, the selection kept.
        if (!place.showsLocalFolders) return;
        if (!force) pane->RefreshIfChanged();
        else if (place.kind == ELocationKind::kVolumes) pane->ShowLocalFolderAsync(pane->CurrentDirSpec());
        else pane->FolderChanged(pane->CurrentPathString());
        return;
    }
    if (!pane->ClientConnected() || !pane->Ftp()) return;
    State(pane).useOfflineBrowsing = false;
    pane->Ftp()->TurnOffCWDPWDOptimization();
    BeginAsyncCommand(cmdListAgain, SCommandParam::None(), pane);
}

void NavigationCommands::RefreshRemoteBrowsersForServer(const CServerInfo& server, const std::string& folder) {
    for (NFileBrowser* pane : Panes()) {
        if (!pane || !LocationOf(*pane).onServer) continue;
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

}  // namespace window
