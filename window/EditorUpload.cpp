/*
 * Builds the one-item upload of an edited copy in two steps, with the look at the disk between
 * them. The first step copies what it needs out of the edit record into a value that no longer
 * refers to it; the second joins that value with the local items found and fills a hand-over for
 * the transfer queue. The last overload runs both in a row and reads the disk on the calling
 * thread.
 */
#include "window/EditorUpload.h"

#include <QFile>

#include "core/ServerInfo.h"
#include "engine/TransferLists.h"
#include "transfer/EditedFile.h"
#include "window/PaneTransfers.h"

namespace window {

std::optional<SEditorUpload> EditorUploadOf(const BBEditInfo& info) {
    if (!info.Server() || info.LocalCopy().path.empty()) return std::nullopt;
    SEditorUpload made;
    made.upload.paths = {QFile::decodeName(info.LocalCopy().path.c_str())};
    made.upload.transferType = info.Kind();
    // The folder is kept in the server's own bytes already.
    const std::string folder = info.Directory();
    made.upload.remotePath = QString::fromStdString(folder);
    made.upload.toServer = [folder](const QString&) { return folder; };
    made.server = std::make_shared<const CServerInfo>(*info.Server());
    made.remoteName = info.remoteName;
    return made;
}

std::optional<seams::TransferHandOver> MakeEditorUpload(const SEditorUpload& upload,
                                                        const transferlist::SLocalItems& found) {
    auto list = transferlist::MakeUploadList(upload.upload, found);
    if (!list) return std::nullopt;
    FileInfoClass* header = nullptr;
    FileInfoClass* item = nullptr;
    int at = 0;
    // Both calls share one position: the first entry is taken as the list's header, the second as
    // the copy itself, and a list without both makes no upload.
    if (!list->list->Get(header, at) || !list->list->Get(item, at)) return std::nullopt;
    header->attributes |= transferlist::upload::kHeaderPlain;
    if (!upload.remoteName.empty()) item->name = upload.remoteName.c_str();
    seams::TransferHandOver transfer;
    transfer.command = PaneTransfers::kPutOneItemCommand;
    transfer.server = upload.server;
    transfer.items = std::shared_ptr<const CFileInfoList>(std::move(list->list));
    transfer.remoteFolder = list->remoteFolder;
    transfer.localFolder = list->localFolder;
    return transfer;
}

std::optional<seams::TransferHandOver> MakeEditorUpload(const BBEditInfo& info) {
    const std::optional<SEditorUpload> upload = EditorUploadOf(info);
    if (!upload) return std::nullopt;
    return MakeEditorUpload(*upload, transferlist::ReadLocalItems(upload->upload.paths, upload->upload.sizeMode));
}

}  // namespace window
