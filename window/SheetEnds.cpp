// The sheets' ends on the command layer: the download of a named item (a
// typed folder is GoToFolderCommand's) and the synchronisation of two folders.
#include <QDir>
#include <QFile>

#include "browser/BrowserTypes.h"
#include "engine/FtpClient.h"
#include "engine/TransferLists.h"
#include "window/MainWndFtp.h"
#include "window/PaneLocation.h"

using browser::NFileBrowser;

namespace window {

namespace {

// The transfer types a download can be made in (the window's transfer-type menu).
constexpr int kFirstTransferType = 1;
constexpr int kLastTransferType = 3;

}  // namespace

bool MainWndFtp::DownloadItem(NFileBrowser* pane, const QString& name, const QString& localFolder, int transferType) {
    // A video is fetched from its row (its menu item is disabled there).
    const PaneLocation place = Alive(pane) ? LocationOf(*pane) : PaneLocation{};
    if (!place.onServer || !place.readsItems || name.trimmed().isEmpty() || localFolder.isEmpty())
        return false;
    // An unknown type would start a transfer that fetches nothing and still ends well.
    if (transferType < kFirstTransferType || transferType > kLastTransferType) return false;
    // Asked while the pane still logs in: fetched once the log-in has opened its folder.
    if (WaitsForLogIn(pane)) {
        State(pane).downloadsAfterLogIn.push_back({name, localFolder, transferType});
        return true;
    }
    // The next download sheet offers the same item again.
    pane->ConnectInfo().getfile = CString(plat::UString::FromUTF8(name.toStdString()).value_or(plat::UString()));
    const std::string real = pane->RealFileName(name.trimmed());
    if (real.empty()) return false;
    pane->SetSelectRemoteOn(QString::fromLatin1(browser::kUpName));
    State(pane).useOfflineBrowsing = true;
    // The header names where it goes and how; the engine finds out whether the path is a file or a folder.
    auto header = std::make_unique<FileInfoClass>();
    header->user = "";
    header->group = "";
    const plat::FSSpec folder{1, QFile::encodeName(localFolder).toStdString()};
    header->SetInfo(&folder);
    header->size = static_cast<std::uint64_t>(transferType);
    header->attributes = transferlist::download::kHeaderFullPath;
    auto list = std::make_shared<CFileInfoList>();
    list->Add(header.release());
    list->Add(new FileInfoClass(real.c_str(), 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                                nullptr));
    pane->SetRelistMark(true);
    return BeginAsyncCommand(cmdGetFiles, SCommandParam{{}, list}, pane);
}

bool MainWndFtp::CompareForSynchro(NFileBrowser* pane, const QString& localFolder, const SSynchroOptions& options) {
    if (!Alive(pane) || !LocationOf(*pane).onServer || !pane->Ftp() || pane->AsyncCommand() != 0 ||
        localFolder.isEmpty() || pane->RemoteFolder().empty())
        return false;
    // Read by the engine's thread only while the comparison and the plan run, and no command runs now.
    pane->Ftp()->SetSynchroOptions(options);
    // The local folder first, then the server's folder.
    auto list = std::make_shared<CFileInfoList>();
    auto* carrier = new FileInfoClass();
    const plat::FSRef ref{QFile::encodeName(QDir(localFolder).absolutePath()).toStdString()};
    carrier->SetRef(&ref);
    list->Add(carrier);
    list->Add(new FileInfoClass(pane->RemoteFolder().c_str(), 0, kFileAttrFolder,
                                static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr, nullptr));
    return BeginAsyncCommand(cmdSyncList, SCommandParam{{}, list}, pane);
}

bool MainWndFtp::RunSynchroPlan(NFileBrowser* pane) {
    if (!Alive(pane) || !LocationOf(*pane).onServer || pane->AsyncCommand() != 0) return false;
    // What it sends or removes on the server shows when the pane lists its folder again.
    pane->SetRelistMark(true);
    return BeginAsyncCommand(cmdSynchronize, SCommandParam::None(), pane);
}

}  // namespace window
