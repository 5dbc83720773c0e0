/*
 * Opens files in an external editor: files on disk in place, server files through temporary
 * copies. A server edit has two halves. EditRemoteItems makes an empty copy for each file, records
 * its origin in fAwaited under the copy's path and issues one download command; CopyReady later
 * looks that path up and passes the copy to the editor. While a path is in fAwaited its copy is
 * this class's to delete, which DownloadEnded and the destructor do, so DownloadEnded has to
 * follow the last CopyReady of a download. EditNewFile needs no download and goes straight to the
 * editor.
 */
#include "window/ClientFacts.h"
#include "window/PaneEditing.h"
#include "window/PaneLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"
#include "core/XFileInfo.h"
#include "engine/Commands.h"
#include "engine/FtpClient.h"
#include "engine/TransferLists.h"
#include "seams/Required.h"
#include "seams/UStringQt.h"
#include "services/NPrefs.h"
#include "window/NExtEditor.h"
#include "window/TransferList.h"

using browser::NFileBrowser;
using browser::NFileBrowserRow;

namespace window {

namespace {

// The record the queue takes for the pane's server, with the password and account its engine last used.
std::shared_ptr<const CServerInfo> QueueRecordOf(browser::NFileBrowser& pane) {
    const window::SClientFacts facts = window::ClientFactsOf(pane);
    return transferlist::QueueServerRecord(pane.ConnectInfo(), facts.password, facts.account);
}

// A new local file: read and write for all, as the user's umask allows.
constexpr mode_t kNewFileMode = 0666;

// Adds a slash only where one is lacking: "/" and "a" give "/a", "/pub" and "a" give "/pub/a". An
// empty folder leaves the name relative.
QString JoinRemote(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Splits at the last slash: "/pub/a.txt" sets the folder to "/pub" and returns "a.txt". For
// "/a.txt" the slash itself is kept as the folder, since an empty folder stands for a path with no
// slash at all.
std::string LastComponent(const std::string& path, std::string* folder) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder->clear();
        return path;
    }
    *folder = path.substr(0, slash == 0 ? 1 : slash);
    return path.substr(slash + 1);
}

}  // namespace

// The commands call these functions without testing them, so they are required up front. The
// editor function must exist, yet it may still return null, and its callers do test for that.
PaneEditing::PaneEditing(Services services) : fServices(std::move(services)) {
    seams::Require(fServices.editor, "the Edit command", "the program's editor");
    seams::Require(fServices.transferType, "the Edit command", "the transfer type");
    seams::Require(fServices.issue, "the Edit command", "the command gate");
    seams::Require(fServices.extractMembers, "the Edit command", "the archives' extraction");
}

// Only copies still waiting for their download go; those the editor accepted have left the map and
// stay on disk.
PaneEditing::~PaneEditing() {
    for (const auto& [path, awaited] : fAwaited) BBEditTemporaryFile::RemoveCopy(path);
}

// The suffix is the part after the last dot, without it, and is compared with case: "site.min.css"
// matches a preference of "css" but not ".css" or "CSS". An empty preference must not count, or
// every file without a suffix would match it.
QString PaneEditing::EditorFor(const QString& path) {
    const NPrefs& prefs = gPrefs ? *gPrefs : NPrefs::Factory();
    const QString style = seams::ToQString(prefs.CssExt());
    const bool styleSheet = !style.isEmpty() && QFileInfo(path).suffix() == style;
    return seams::ToQString(styleSheet ? prefs.Editor2() : prefs.Editor());
}

// After the scheme, user "ann", address "host", folder "/pub" and name "a.txt" give
// "ann@host/pub/a.txt". With an empty folder or "/" the second slash test finds one already there,
// giving "ann@host/a.txt".
std::string PaneEditing::OriginText(const CServerInfo& record, const QString& remoteFolder, const QString& name) {
    std::string text = ProtocolFacts(record.protocol).originScheme;
    text += record.user.c_str();
    text += "@";
    text += record.addr.c_str();
    const std::string folder = remoteFolder.toStdString();
    if (text.back() != '/') text += "/";
    // The folder's own leading "/" is not doubled.
    text += folder.size() && folder.front() == '/' ? folder.substr(1) : folder;
    if (text.back() != '/') text += "/";
    text += name.toStdString();
    return text;
}

bool PaneEditing::EditSelection(NFileBrowser& pane) {
    const window::PaneLocation place = window::LocationOf(pane);
    if (place.kind == window::ELocationKind::kServer) return EditRemote(pane);
    if (place.extractsToOpen) return EditMembers(pane);
    return place.diskFolder && EditLocal(pane);
}

bool PaneEditing::OpenLocal(NExtEditor& editor, const QString& path) {
    const plat::FSSpec spec{1, QFile::encodeName(path).toStdString()};
    const std::string name = spec.path;
    auto info = std::make_unique<BBEditInfo>(&spec, nullptr, "", name.c_str(), 0);
    return editor.Edit(std::move(info), EditorFor(path));
}

bool PaneEditing::EditMembers(NFileBrowser& pane) {
    if (!fServices.editor()) return false;
    // The editor is asked for again when the files arrive, as it may be gone by then; the copies
    // are then simply not opened.
    return fServices.extractMembers(pane, [this](const QStringList& paths) {
        // The extracted copies are files of their own: saved where they are, never into the archive.
        if (NExtEditor* editor = fServices.editor())
            for (const QString& path : paths) OpenLocal(*editor, path);
    });
}

bool PaneEditing::EditLocal(NFileBrowser& pane) {
    NExtEditor* editor = fServices.editor();
    if (!editor) return false;
    bool opened = false;
    for (const NFileBrowserRow* row : pane.SelectedRows()) {
        if (!row->iItemID || (row->iItemID->attributes & kFileAttrFolder) || !row->iItemID->spec) continue;
        QString path = QFile::decodeName(row->iItemID->spec->path.c_str());
        if (row->iItemID->attributes & kFileAttrLink) {
            // A link opens its target; a link whose target is gone is passed over.
            path = QFileInfo(path).canonicalFilePath();
            // The folder test above saw only the link's own attributes, so a link that leads to a
            // folder is caught here.
            if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
        }
        // OpenLocal stands first so that it runs for each row; with the operands swapped, the
        // first success would keep the remaining files from opening.
        opened = OpenLocal(*editor, path) || opened;
    }
    return opened;
}

bool PaneEditing::EditRemote(NFileBrowser& pane) {
    std::vector<SRemoteItem> items;
    for (const NFileBrowserRow* row : pane.SelectedRows())
        if (row->iItemID) items.push_back({row->iItemID, row->RelativePath()});
    return EditRemoteItems(pane, items);
}

bool PaneEditing::EditLocalFile(const QString& path) {
    NExtEditor* editor = fServices.editor();
    return editor && QFileInfo(path).isFile() && OpenLocal(*editor, path);
}

bool PaneEditing::EditRemoteItems(NFileBrowser& pane, const std::vector<SRemoteItem>& items) {
    if (pane.Locked() || !pane.Ftp() || !fServices.editor()) return false;
    const int transferType = fServices.transferType();
    auto list = std::make_shared<CFileInfoList>();
    // The list starts with an entry that is no file: it carries the transfer type in its size
    // field.
    auto header = std::make_unique<FileInfoClass>();
    header->user = "";
    header->group = "";
    header->size = std::uint64_t(transferType);
    header->attributes = transferlist::download::kHeaderIsFolder;
    list->Add(header.release());
    const std::shared_ptr<const CServerInfo> server =
        QueueRecordOf(pane);
    std::vector<std::string> made;
    for (const SRemoteItem& item : items) {
        if (!item.entry || (item.entry->attributes & kFileAttrFolder)) continue;
        // The shown name may hold a path, and only its last part can name the temporary file:
        // "docs/a.txt" gives "a.txt".
        const QString shown = seams::ToQString(item.entry->displayName.Get() ? *item.entry->displayName.Get()
                                                                             : plat::UString());
        plat::FSSpec copy;
        if (!BBEditTemporaryFile::createFileSpec(QFile::encodeName(shown.section(QLatin1Char('/'), -1)).toStdString(), &copy))
            continue;
        // Lists this call's copies alone, so that a refused command undoes these and leaves those
        // of earlier downloads in fAwaited.
        made.push_back(copy.path);
        // A duplicate is pointed at the temporary copy, leaving the pane's own entry as it was.
        auto entry = std::make_unique<FileInfoClass>(*item.entry);
        entry->SetInfo(&copy);
        entry->name = pane.RealFileName(item.path).c_str();
        list->Add(entry.release());
        Awaited awaited;
        awaited.pane = &pane;
        awaited.server = server;
        awaited.kind = short(transferType);
        // A path from the server's top (a Find hit) stands as it is.
        const QString remote = item.path.startsWith(QLatin1Char('/')) ? item.path : JoinRemote(pane.RemotePath(), item.path);
        std::string folder;
        // Directory and name come from the real server name, for sending the file back; the origin
        // below is built from the path as shown.
        awaited.remoteName = LastComponent(pane.RealFileName(remote), &folder);
        awaited.directory = folder;
        const int slash = remote.lastIndexOf(QLatin1Char('/'));
        awaited.origin = OriginText(*server, slash > 0 ? remote.left(slash) : QString(), remote.mid(slash + 1));
        // Recorded before the command is issued, so a copy that arrives at once is already known
        // to CopyReady.
        fAwaited[copy.path] = std::move(awaited);
    }
    browser::SCommandParam param;
    param.list = list;
    // With no copy made the list holds just its header, and no command is issued.
    if (made.empty() || !fServices.issue(cmdGetFiles2, param, pane)) {
        for (const std::string& path : made) {
            fAwaited.erase(path);
            BBEditTemporaryFile::RemoveCopy(path);
        }
        return false;
    }
    return true;
}

PaneEditing::ENewFile PaneEditing::EditNewFile(NFileBrowser& pane, const QString& name) {
    NExtEditor* editor = fServices.editor();
    if (!editor) return ENewFile::kNotHere;
    // One name in the folder shown, never a path out of it.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return ENewFile::kCannotCreate;
    if (LocationOf(pane).showsLocalFolders) {
        if (!window::LocationOf(pane).makesFiles) return ENewFile::kNotHere;
        const QString path = QDir(QFile::decodeName(pane.CurrentDirSpec().path.c_str())).filePath(name);
        if (!QFileInfo::exists(path)) {
            // O_EXCL makes this fail if the name has appeared since the check above, so a file
            // made by someone else is never taken for the new one.
            const int made = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                    kNewFileMode);
            if (made < 0) return ENewFile::kCannotCreate;
            ::close(made);
            // Tells the pane its folder changed, as the file was made behind its back.
            pane.FolderChanged(pane.CurrentPathString());
        } else if (!QFileInfo(path).isFile()) {
            return ENewFile::kCannotCreate;
        }
        return OpenLocal(*editor, path) ? ENewFile::kOpened : ENewFile::kCannotCreate;
    }
    if (!LocationOf(pane).onServer || pane.Locked() || !pane.Ftp()) return ENewFile::kNotHere;
    plat::FSSpec copy;
    if (!BBEditTemporaryFile::createFileSpec(QFile::encodeName(name).toStdString(), &copy))
        return ENewFile::kCannotCreate;
    const std::shared_ptr<const CServerInfo> server =
        QueueRecordOf(pane);
    std::string folder;
    const std::string remoteName = LastComponent(pane.RealFileName(JoinRemote(pane.RemotePath(), name)), &folder);
    // Nothing is fetched, so the copy never enters fAwaited and has to be removed here if the
    // editor refuses it.
    auto info = std::make_unique<BBEditInfo>(&copy, server.get(), folder.c_str(),
                                             OriginText(*server, pane.RemotePath(), name).c_str(),
                                             short(fServices.transferType()));
    info->remoteName = remoteName;
    if (!editor->Edit(std::move(info), EditorFor(QFile::decodeName(copy.path.c_str())))) {
        BBEditTemporaryFile::RemoveCopy(copy.path);
        return ENewFile::kCannotCreate;
    }
    return ENewFile::kOpened;
}

void PaneEditing::CopyReady(NFileBrowser& pane, const FileInfoClass& entry) {
    if (!entry.spec) return;
    const auto found = fAwaited.find(entry.spec->path);
    if (found == fAwaited.end() || found->second.pane != &pane) return;
    // Copied out because the erase destroys the record. From the erase on, DownloadEnded no longer
    // removes this copy, so a missing or refusing editor must lead to its removal below.
    const Awaited awaited = found->second;
    fAwaited.erase(found);
    NExtEditor* editor = fServices.editor();
    const plat::FSSpec copy{1, entry.spec->path};
    auto info = std::make_unique<BBEditInfo>(&copy, awaited.server.get(), awaited.directory.c_str(),
                                             awaited.origin.c_str(), awaited.kind);
    info->remoteName = awaited.remoteName;
    const QString path = QFile::decodeName(copy.path.c_str());
    if (!editor || !editor->Edit(std::move(info), EditorFor(path))) BBEditTemporaryFile::RemoveCopy(copy.path);
}

void PaneEditing::DownloadEnded(NFileBrowser& pane) {
    // Copies that never arrived are empty files nobody opens.
    for (auto it = fAwaited.begin(); it != fAwaited.end();) {
        // Another pane's download may still be running, and its copies must survive this one's
        // end.
        if (it->second.pane != &pane) {
            ++it;
            continue;
        }
        BBEditTemporaryFile::RemoveCopy(it->first);
        it = fAwaited.erase(it);
    }
}

}  // namespace window
