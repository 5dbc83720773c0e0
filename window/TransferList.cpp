/*
 * Builds the lists that start an upload, a download or a server-to-server copy. The upload builder
 * works from a snapshot of the disk, while the other two copy listing entries that the caller
 * lends them. Each builder gathers its flags in a local mask, stores them in the header's
 * attributes before giving the header away, and returns nothing when no item is left to send.
 * Names bound for a server pass through ServerText, so a header can hold text in that server's
 * encoding beside readable display names.
 */
#include "window/TransferList.h"

#include <QFileInfo>

#include "seams/UStringQt.h"
#include "core/PathUtil.h"
#include "core/ProtocolFacts.h"
#include "core/ServerInfo.h"

namespace transferlist {

namespace {

// Without a converter the name goes out as UTF-8. With one, an empty result means the name cannot
// be encoded, which the item loops test for.
XString ServerText(const ServerName& toServer, const QString& text) {
    if (!toServer) return XString(text.toUtf8().constData());
    return XString(toServer(text).c_str());
}

std::unique_ptr<FileInfoClass> HeaderEntry() {
    auto header = std::make_unique<FileInfoClass>();
    // Only a source folder goes into the user field; nothing else is set.
    header->user = "";
    header->group = "";
    return header;
}

// A local item read from the file system; null when it vanished.
std::unique_ptr<FileInfoClass> LocalItem(const QString& path, ESizeCalcSize sizeMode) {
    if (path.isEmpty()) return nullptr;
    auto item = std::make_unique<FileInfoClass>();
    const plat::FSSpec spec{1, path.toStdString()};
    item->SetInfo(&spec);
    if (!item->ResolveFSSpec(&item->name, sizeMode)) return nullptr;
    item->displayName = CString(seams::ToUString(QFileInfo(path).fileName()));
    return item;
}

}  // namespace

SLocalItems ReadLocalItems(const QStringList& paths, ESizeCalcSize sizeMode) {
    SLocalItems found;
    found.firstThere = !paths.isEmpty() && QFileInfo::exists(paths.front());
    // Vanished paths are skipped, so items can be shorter than paths and their indexes need not
    // match.
    for (const auto& path : paths)
        if (auto item = LocalItem(path, sizeMode)) found.items.push_back(std::move(*item));
    return found;
}

std::optional<SList> MakeUploadList(const SUpload& upload) {
    return MakeUploadList(upload, ReadLocalItems(upload.paths, upload.sizeMode));
}

std::optional<SList> MakeUploadList(const SUpload& upload, const SLocalItems& found) {
    if (upload.paths.isEmpty()) return std::nullopt;
    auto header = HeaderEntry();
    std::uint32_t bits = 0;
    // The number of paths asked for decides, not the number found: two paths of which one vanished
    // still make a header for several items. A droplet takes the other branch even with one path.
    if (upload.paths.size() == 1 && !upload.droplet) {
        if (!found.firstThere) return std::nullopt;
        header->displayName = CString(seams::ToUString(QFileInfo(upload.paths.front()).fileName()));
    } else {
        bits |= upload::kHeaderSeveral;
        header->displayName = CString(seams::ToUString(upload.row ? upload.row->displayName : QString()));
        if (upload.row && upload.row->fullPath) bits |= upload::kHeaderWholeFolder;
    }
    if (upload.droplet) bits |= upload::kHeaderWholeFolder;
    if (upload.cut) bits |= upload::kHeaderMove;
    // This name lasts only for a droplet; otherwise the folder worked out further down replaces
    // it. A row named "docs" gives "docs/", or "docs\" on a DOS path type.
    if (upload.row) {
        header->name = upload.row->name.c_str();
        header->name += upload.pathType == kSrvTypeDOS ? "\\" : "/";
    }
    // The header describes no file, so its size field carries the transfer type.
    header->size = upload.droplet ? kDropletTransferType : static_cast<std::uint64_t>(upload.transferType);

    SList out;
    out.list = std::make_unique<CFileInfoList>();
    if (found.items.empty()) return std::nullopt;  // nothing left to send
    for (const FileInfoClass& item : found.items) out.list->Add(new FileInfoClass(item));
    // Items dropped on a row land in a subfolder, which leaves the pane's current folder
    // unchanged.
    out.needRefresh = !upload.row.has_value();
    if (!upload.droplet) {
        QString folder;
        // With remote path "/srv" and row "docs" the folder is "/srv/docs". Without a remote path
        // the row's relative name stands alone, and without either the folder stays empty.
        if (!upload.remotePath.isEmpty()) {
            folder = upload.row ? seams::ToQString(pathutil::StringByAppendingRemotePathComponent(
                                      seams::ToUString(upload.remotePath), seams::ToUString(upload.row->displayName),
                                      upload.pathType))
                                : upload.remotePath;
        } else if (upload.row) {
            folder = upload.row->displayName;
        }
        header->name = ServerText(upload.toServer, folder);
        bits |= upload::kHeaderWholeFolder;
        out.remoteFolder = folder;
        out.localFolder = QFileInfo(upload.paths.back()).absolutePath();
    }
    header->attributes = bits;
    // The header must be complete by now, because release() leaves the pointer null.
    out.list->InsertAtTop(header.release());
    return out;
}

std::optional<SList> MakeDownloadList(const SDownload& download) {
    // The disk is asked last, and only if the caller has not settled the question, since this
    // check can block.
    if (download.items.empty() || download.localFolder.isEmpty() ||
        (!download.folderLookedAt && !QFileInfo(download.localFolder).isDir()))
        return std::nullopt;
    // Only the first entry is checked here, because a single item lends the header its display
    // name. Later null entries are skipped in the loop.
    if (download.items.front().entry == nullptr) return std::nullopt;
    auto header = HeaderEntry();
    std::uint32_t bits = 0;
    if (download.items.size() == 1)
        header->displayName = download.items.front().entry->displayName;
    else
        bits |= download::kHeaderIsFolder;
    SList out;
    if (download.srcDir) bits |= download::kHeaderChangeFolder;
    // A plain copy leaves the source folder as it was, so needRefresh keeps its default of false.
    if (download.cut) {
        bits |= download::kHeaderMove;
        // Moving out of the shown folder changes it.
        out.needRefresh = !download.srcDir || *download.srcDir == download.remotePath;
    }
    const plat::FSSpec folder{1, download.localFolder.toStdString()};
    // The header carries both ends: the local destination set here, and the remote source folder
    // as its name further down.
    header->SetInfo(&folder);
    header->size = download.droplet ? kDropletTransferType : static_cast<std::uint64_t>(download.transferType);
    if (download.srcDir) header->user = ServerText(download.toServer, *download.srcDir);

    out.list = std::make_unique<CFileInfoList>();
    for (const auto& item : download.items) {
        if (item.entry == nullptr) continue;
        // A name the server's encoding cannot carry names nothing there: it is left out.
        XString name = ServerText(download.toServer, item.relativePath);
        if (name.IsEmpty()) continue;
        // The entry belongs to the caller, so the list gets its own copy, with the path in the
        // server's encoding as its name.
        auto copy = std::make_unique<FileInfoClass>(*item.entry);
        copy->name = std::move(name);
        out.list->Add(copy.release());
    }
    // The header is not in the list yet, so zero means that every item was skipped.
    if (out.list->GetCount() == 0) return std::nullopt;
    out.remoteFolder = download.srcDir ? *download.srcDir : download.remotePath;
    header->name = ServerText(download.toServer, out.remoteFolder);
    bits |= download::kHeaderRemoteFolder;
    header->attributes = bits;
    out.localFolder = download.localFolder;
    out.list->InsertAtTop(header.release());
    return out;
}

std::optional<SList> MakeSiteToSiteList(const SSiteToSite& copy) {
    if (copy.items.empty() || copy.items.front().entry == nullptr) return std::nullopt;
    auto header = HeaderEntry();
    // The source enters the folder its pane shows, whatever its client did since.
    std::uint32_t bits = sitetosite::kHeaderSourceFolder;
    if (copy.cut) bits |= sitetosite::kHeaderMove;
    // "folder/" or, for one item, "folder/name": the destination enters the part before the last "/".
    // No folder at all: the destination's current folder.
    QString name = copy.destinationFolder;
    // Trailing slashes are reduced to one: "/pub//" becomes "/pub/", and the root "/" is emptied
    // and then restored. An empty folder must stay empty, or it would turn into the root.
    if (!name.isEmpty()) {
        while (name.endsWith(QLatin1Char('/'))) name.chop(1);
        name += QLatin1Char('/');
    }
    if (copy.items.size() == 1) {
        // Only the last part is kept: "a/b.txt" gives "b.txt". Without a slash lastIndexOf returns
        // -1, so mid(0) keeps the whole name.
        const QString relative = copy.items.front().relativePath;
        name += relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
        header->displayName = copy.items.front().entry->displayName;
    } else {
        bits |= sitetosite::kHeaderSeveral;
    }
    // The two servers may use different encodings, so the destination goes through its own
    // converter and the source folder through the other.
    header->name = ServerText(copy.toDestination, name);
    header->user = ServerText(copy.toSource, copy.sourceFolder);
    // Types 1 to 3 pass through; anything else, such as 0 or 4, becomes the automatic mode.
    header->size = copy.transferType >= 1 && copy.transferType <= 3 ? static_cast<std::uint64_t>(copy.transferType)
                                                                     : sitetosite::kModeAuto;
    header->attributes = bits;

    SList out;
    out.list = std::make_unique<CFileInfoList>();
    out.list->Add(header.release());
    for (const auto& item : copy.items) {
        if (item.entry == nullptr) continue;
        XString name = ServerText(copy.toSource, item.relativePath);
        if (name.IsEmpty()) continue;
        auto entry = std::make_unique<FileInfoClass>(*item.entry);
        entry->name = std::move(name);
        out.list->Add(entry.release());
    }
    // Here the header went in first, so one usable item makes a count of 2.
    if (out.list->GetCount() < 2) return std::nullopt;  // the header alone
    out.remoteFolder = copy.destinationFolder;
    return out;
}

std::shared_ptr<const CServerInfo> QueueServerRecord(const CServerInfo& record, const XString& clientPassword,
                                                     const XString& clientAccount) {
    auto copy = std::make_shared<CServerInfo>(record);
    const bool fromSession = ProtocolFacts(record.protocol).passwordFromSession;
    // A record with its own password keeps it unless the protocol takes the password from the
    // session, in which case the client's replaces it. The changes go into the copy, so the
    // caller's record stays as it was.
    if (record.pass.IsEmpty() || fromSession) {
        copy->pass = clientPassword;
        if (fromSession) copy->acc = clientAccount;
    }
    return copy;
}

}  // namespace transferlist
