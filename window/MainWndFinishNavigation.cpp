// The end of the commands that open, list, make and rename remote folders:
// what follows a change of folder, the item a path to a file names, the
// listing step with the folder shortcut of a cached listing, and names
// updated in place after a rename.
#include "window/MainWndFtp.h"

#include "seams/SettingsStore.h"
#include "seams/UStringQt.h"
#include "browser/BrowserTypes.h"
#include "browser/NBackFwd.h"
#include "core/Dir.h"
#include "core/MacFS.h"
#include "core/PathUtil.h"
#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "services/NPrefs.h"
#include "window/CommandEnd.h"

using browser::NFileBrowser;

namespace window {

namespace {

constexpr const char* kOfflineListing = "O";
// A failed CWD whose reply is of this class names something that is not a folder.
constexpr int kPermanentReplyClass = 5;

const NPrefs& Prefs() { return gPrefs ? *gPrefs : NPrefs::Factory(); }

}  // namespace

void MainWndFtp::CompleteCwd(NFileBrowser* pane, int err, bool& followUp) {
    if (err == FtpNoErr) {
        AfterChange(pane, cmdCwd, false, err, followUp);
        return;
    }
    // The folder is gone or closed to us: it leaves the history, and the
    // folder the pane is in is listed again.
    {
        browser::NBackFwd* history = &pane->History();
        const SCommandEnd end = CommandEndOf(*pane->Ftp());
        CString shown;
        CMacFS::RemoteFileNameToMac(end.askedPath.c_str(), shown, pane->RemoteToLocalConverter(),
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

void MainWndFtp::SelectMarkedItem(NFileBrowser* pane) {
    const CServerInfo& info = pane->ConnectInfo();
    const std::string real = pane->RealFileName(QString::fromStdString(info.remote.ToUTF8()));
    bool vms = CommandEndOf(*pane->Ftp()).pathType == kSrvTypeVMS;
    const XString name = CDir::SubDirName(real.c_str(), &vms);
    CString shown;
    CMacFS::RemoteFileNameToMac(name.c_str(), shown, pane->RemoteToLocalConverter(), info.percent);
    pane->SetSelectRemoteOn(QString::fromStdString(shown.ToUTF8()));
}

void MainWndFtp::ShowDriveLetter(NFileBrowser* pane) {
    SPaneState& state = State(pane);
    state.driveLetter.clear();
    if (CommandEndOf(*pane->Ftp()).pathType != kSrvTypeDOS) return;
    const QString path = pane->RemotePath();
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) state.driveLetter = path.left(1).toUpper();
}

void MainWndFtp::AfterChange(NFileBrowser* pane, int cmd, bool failed, int err, bool& followUp) {
    SPaneState& state = State(pane);
    CServerInfo& info = pane->ConnectInfo();
    const bool marked = info.acc.str() == kSelectItemMarker;
    if (state.stopAfterCwd && !marked) {
        UpdateControlItems(pane);
        state.stopAfterCwd = false;
        state.login = false;
        return;
    }
    // A path to an item: the item shows selected in the folder that holds it.
    if (marked) SelectMarkedItem(pane);
    ShowDriveLetter(pane);

    // A re-run kept across a reconnection goes first.
    ZIziClient& client = *pane->Ftp();
    const int waiting = client.GetStoredCommand();
    if (waiting != cmdNone && waiting != cmdNoop && state.connectType == kConnectSameClient) {
        followUp = BeginAsyncCommand(cmdRepeat, SCommandParam::None(), pane);
        if (followUp) {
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

void MainWndFtp::ListingStep(NFileBrowser* pane, int err, bool& followUp) {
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
    if (!CommandEndOf(client).folderShortcut) {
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

void MainWndFtp::CompleteCwdItem(NFileBrowser* pane, int err, bool& followUp) {
    SPaneState& state = State(pane);
    state.login = false;
    ZIziClient& client = *pane->Ftp();
    const SCommandEnd end = CommandEndOf(client);
    CServerInfo& info = pane->ConnectInfo();
    if (err == FtpNoErr || end.replyClass != kPermanentReplyClass) {
        client.TurnOffCWDPWDOptimization();
        state.cwdOnLink = false;
        info.acc = "";
        followUp = BeginAsyncCommand(cmdList, SCommandParam::None(), pane);
        if (!followUp) UpdateControlItems(pane);
        return;
    }
    // Not a folder: the item it names.
    state.useOfflineBrowsing = false;
    if (info.acc.str() == kSelectItemMarker) {
        const std::string real = pane->RealFileName(QString::fromStdString(info.remote.ToUTF8()));
        bool vms = end.pathType == kSrvTypeVMS;
        std::string parent = CDir::SuperDirName(real.c_str(), &vms).str();
        if (end.pathType != kSrvTypeDOS && (parent.empty() || parent[0] != '/') &&
            (parent.size() < 2 || parent[1] != ':'))
            parent.insert(0, "/");
        followUp = BeginAsyncCommand(cmdCwd, SCommandParam::Texts({parent}), pane);
        UpdateControlItems(pane);
        return;
    }
    UpdateControlItems(pane);
    // Opening a remote file by its path (its download or its external
    // editor, as the preference says) comes with those actions; the pane
    // returns to idle meanwhile.
    pane->Unlock();
}

void MainWndFtp::CompleteRename(NFileBrowser* pane, int& err, bool& followUp) {
    SPaneState& state = State(pane);
    state.useOfflineBrowsing = false;
    // VMS names carry versions the server assigns: only a new listing shows them.
    if (err == FtpNoErr && CommandEndOf(*pane->Ftp()).pathType != kSrvTypeVMS && !pane->RelistMark()) {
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

}  // namespace window
