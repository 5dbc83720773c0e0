// Names typed into a pane's rows: a local item is renamed on the disk at
// once (never over an existing item), a remote one through the engine's
// rename command. A new folder's row takes its name in PaneFileActions.
#include "window/MainWndFtp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "browser/BrowserTypes.h"
#include "browser/NFileBrowserRow.h"
#include "engine/FtpClient.h"
#include "seams/Strings.h"
#include "seams/UStringQt.h"
#include "seams/WindowFace.h"
#include "services/ui/logic/QuestionText.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace window {

namespace {

constexpr unsigned kOkButton = 1;
constexpr int kStopIcon = 0;
constexpr const char* kVmsFolderSuffix = ".DIR";

// Renames without replacing an item that holds the new name already.
int RenameNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks for the target and renames in one step, so an item created under the new
    // name in the meantime cannot be overwritten, as it could after a separate existence test. The
    // result is 0 or the errno value, which RenameLocalItem sorts into its messages.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno;
}

FileInfoClass* NamedEntry(const std::string& name, std::uint32_t attributes) {
    return new FileInfoClass(name.c_str(), 0, attributes, static_cast<const plat::UTCDateTime*>(nullptr), nullptr,
                             nullptr, nullptr);
}

}  // namespace

void MainWndFtp::ShowRenameError(const char* key, const QStringList& params) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Question;
    request.message = QuestionText::Fill(Text(key), params);
    request.buttons = kOkButton;
    request.icon = kStopIcon;
    fEnv.face.ask(request, [](const seams::SheetAnswer&) {});
}

bool MainWndFtp::ItemNameHasChanged(NFileBrowser* pane, NFileBrowserRow* row, const QString& newName) {
    // An empty name or a row without an entry is refused silently, before either rename path
    // dereferences the entry.
    if (!Alive(pane) || !row || !row->iItemID || newName.isEmpty()) return false;
    if (pane->Type() == browser::kPaneRemote) return RenameRemoteItem(pane, row, newName);
    return RenameLocalItem(pane, row, newName);
}

bool MainWndFtp::RenameLocalItem(NFileBrowser* pane, NFileBrowserRow* row, const QString& newName) {
    FileInfoClass* entry = row->iItemID;
    if (pane->Type() != browser::kPaneLocal || !entry->spec || pane->ShowsArchive()) return false;
    const QString oldName = row->iName;
    if (newName == oldName) return false;
    // A volume keeps the name its file system gives it; a name never leaves its folder.
    if (pane->ShowsVolumeList() || newName.contains(u'/') || newName == QLatin1String(".") ||
        newName == QLatin1String("..")) {
        ShowRenameError("RenErr1", {newName});
        return false;
    }
    const std::string from = entry->spec->path;
    // Only the last path component changes: /home/a/old.txt with new.txt typed gives
    // /home/a/new.txt. The path is decoded for Qt and encoded again, because the rename call takes
    // the file system's bytes.
    const std::string to =
        QFile::encodeName(QFileInfo(QFile::decodeName(from.c_str())).dir().filePath(newName)).toStdString();
    const int error = RenameNoReplace(from, to);
    // Both codes mean that the new name is taken, so this message names both items; other failures
    // name just the one typed.
    if (error == EEXIST || error == ENOTEMPTY) {
        ShowRenameError("RenErr2", {oldName, newName});
        return false;
    }
    if (error != 0) {
        ShowRenameError("RenErr1", {newName});
        return false;
    }
    // The entry changes only once the disk rename has succeeded. Path and names must agree before
    // the pane refreshes its names and sorts again.
    entry->spec->path = to;
    entry->name = XString(QFile::encodeName(newName).constData());
    entry->displayName = CString(seams::ToUString(newName));
    struct stat info {};
    // lstat reads a symbolic link's own time, not its target's. If it fails, the entry keeps its
    // earlier time and the rename still counts as done.
    if (::lstat(to.c_str(), &info) == 0) entry->modTime = plat::UnixToUTCDateTime(info.st_mtim.tv_sec);
    pane->UpdateNames();
    pane->ReSort();
    return true;
}

bool MainWndFtp::RenameRemoteItem(NFileBrowser* pane, NFileBrowserRow* row, const QString& newName) {
    if (!pane->Ftp() || pane->Locked()) return false;
    FileInfoClass* entry = row->iItemID;
    const QString relative = row->RelativePath();
    const int slash = relative.lastIndexOf(u'/');
    // The typed name replaces the part after the last slash: docs/a.txt with b.txt gives
    // docs/b.txt, while a row without a slash takes the name alone.
    const QString renamed = slash < 0 ? newName : relative.left(slash + 1) + newName;
    const std::string newPath = pane->RealFileName(renamed);
    if (newPath.empty()) return false;
    // Should the rename end in a full cmdList, FinishLISTCommand hands this name to
    // ReplaceListing.
    pane->SetSelectRemoteOn(newName);
    std::string oldPath = pane->RealFileName(relative);
    if (oldPath.empty()) return false;
    if (pane->Ftp()->PathType() == kSrvTypeVMS && (entry->attributes & browser::kEntryFolder))
        oldPath += kVmsFolderSuffix;
    auto list = std::make_shared<CFileInfoList>();
    // Order matters: old path first, new path second, then copies of the entries the pane shows.
    list->Add(NamedEntry(oldPath, entry->attributes));
    list->Add(NamedEntry(newPath, 0));
    for (const auto& shown : pane->Nodes())
        if (shown->iItemID) list->Add(new FileInfoClass(*shown->iItemID));
    // The completion shows the new name in place instead of listing the folder again.
    pane->SetRelistMark(false);
    if (!BeginAsyncCommand(cmdRename, SCommandParam{{}, list}, pane)) return false;
    // Reached only when the command has begun; a refused one leaves the entry's names alone.
    // CompleteRename later refreshes the rows, or lists the folder again after an error or on VMS.
    entry->name = XString(pane->RealFileName(newName).c_str());
    entry->displayName = CString(seams::ToUString(newName));
    return true;
}

}  // namespace window
