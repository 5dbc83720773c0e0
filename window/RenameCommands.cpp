#include "window/RenameCommands.h"
#include "window/PaneLocation.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "browser/NFileBrowserRow.h"
#include "browser/UnitsText.h"
#include "core/XFileInfo.h"
#include "engine/Commands.h"
#include "engine/FtpClient.h"
#include "platform/FileRef.h"
#include "seams/WindowFace.h"
#include "services/ui/logic/QuestionText.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace window {

namespace {

constexpr unsigned kOneButton = 1;
constexpr int kStopIcon = 0;
constexpr const char* kVmsFolderSuffix = ".DIR";
// A folder row shown with the standard icon: the row a new folder is named in.
constexpr std::uint32_t kNewFolderPlaceholder = browser::kEntryFolder | browser::kEntryStandardIcon;

// The relative path with its last part replaced by the new name.
QString Renamed(const QString& relative, const QString& name) {
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? name : relative.left(slash + 1) + name;
}

}  // namespace

bool RenameCommands::ItemNameHasChanged(NFileBrowser& pane, NFileBrowserRow* row, const QString& name) {
    if (!row || !row->iItemID || name.isEmpty() || row->IsUpRow()) return false;
    // The placeholder row of a new folder is named by the new-folder command, not renamed.
    if ((row->iItemID->attributes & kNewFolderPlaceholder) == kNewFolderPlaceholder) return false;
    // A name in place of the same name changes nothing.
    if (name == row->iName) return false;
    return window::LocationOf(pane).onServer ? RenameRemote(pane, *row, name) : RenameLocal(pane, *row, name);
}

bool RenameCommands::RenameLocal(NFileBrowser& pane, NFileBrowserRow& row, const QString& name) {
    FileInfoClass& entry = *row.iItemID;
    const PaneLocation place = LocationOf(pane);
    if (!place.onDisk || !entry.spec) return false;
    // A volume keeps the name its file system gives it; a name never leaves its folder.
    if (!place.renames || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String("..")) {
        ShowFailure(kFailedKey, {name});
        return false;
    }
    const QString from = QFile::decodeName(entry.spec->path.c_str());
    const QString to = QFileInfo(from).dir().filePath(name);
    const std::string path = QFile::encodeName(to).toStdString();
    // Never over another item, even one made a moment ago: the kernel refuses a taken name.
    if (::renameat2(AT_FDCWD, entry.spec->path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error == EEXIST || error == ENOTEMPTY) ShowFailure(kTakenKey, {row.iName, name});
        else ShowFailure(kFailedKey, {name});
        return false;
    }
    entry.spec = std::make_unique<plat::FSSpec>(plat::FSSpec{entry.spec->volume, path});
    entry.name = XString(QFile::encodeName(name).constData());
    entry.displayName = CString(browser::UStringOf(name));
    pane.UpdateNames();
    pane.ReSort();
    return true;
}

bool RenameCommands::RenameRemote(NFileBrowser& pane, NFileBrowserRow& row, const QString& name) {
    if (!pane.ClientConnected() || pane.Locked()) return false;
    FileInfoClass& entry = *row.iItemID;
    const QString relative = row.RelativePath();
    std::string from = pane.RealFileName(relative);
    const std::string to = pane.RealFileName(Renamed(relative, name));
    if (from.empty() || to.empty()) return false;
    if (pane.Ftp() && pane.Ftp()->PathType() == kSrvTypeVMS && (entry.attributes & browser::kEntryFolder))
        from += kVmsFolderSuffix;
    // The folder's listing follows the two names, so the engine can ask
    // before it takes a name that is already there.
    auto list = std::make_shared<CFileInfoList>(row.pParent ? row.pParent->Listing() : CFileInfoList());
    // Onto a taken name the server keeps one item of the two: only a new
    // listing shows which, and drops the row it replaced.
    const bool taken = list->FileExist(to.c_str()) != nullptr;
    auto* oldEntry = new FileInfoClass(entry);
    oldEntry->name = XString(from.c_str());
    auto* newEntry = new FileInfoClass();
    newEntry->name = XString(to.c_str());
    list->InsertAtTop(newEntry);
    list->InsertAtTop(oldEntry);
    pane.SetSelectRemoteOn(name);
    pane.SetRelistMark(taken);
    SCommandParam param;
    param.list = list;
    if (!BeginAsyncCommand(cmdRename, param, &pane)) return false;
    // The row shows the new name while the server renames; a failure lists the folder again.
    entry.name = XString(pane.RealFileName(name).c_str());
    entry.displayName = CString(browser::UStringOf(name));
    pane.UpdateNames();
    return true;
}

void RenameCommands::ShowFailure(const char* key, const QStringList& params) {
    seams::SheetRequest request;
    request.kind = seams::SheetKind::Question;
    request.message = QuestionText::Fill(Text(key), params);
    request.buttons = kOneButton;
    request.icon = kStopIcon;
    fEnv.face.ask(request, [](const seams::SheetAnswer&) {});
}

}  // namespace window
