#include "window/EditorUpload.h"

#include <QFile>

#include "core/ServerInfo.h"
#include "engine/TransferLists.h"
#include "transfer/EditedFile.h"
#include "window/PaneTransfers.h"
#include "window/TransferList.h"

namespace window {

std::optional<seams::TransferHandOver> MakeEditorUpload(const BBEditInfo& info) {
    if (!info.Server() || info.LocalCopy().path.empty()) return std::nullopt;
    transferlist::SUpload upload;
    upload.paths = {QFile::decodeName(info.LocalCopy().path.c_str())};
    upload.transferType = info.Kind();
    // The folder is kept in the server's own bytes already.
    const std::string folder = info.Directory();
    upload.remotePath = QString::fromStdString(folder);
    upload.toServer = [folder](const QString&) { return folder; };
    auto list = transferlist::MakeUploadList(upload);
    if (!list) return std::nullopt;
    FileInfoClass* header = nullptr;
    FileInfoClass* item = nullptr;
    int at = 0;
    if (!list->list->Get(header, at) || !list->list->Get(item, at)) return std::nullopt;
    header->attributes |= transferlist::upload::kHeaderPlain;
    if (!info.remoteName.empty()) item->name = info.remoteName.c_str();
    seams::TransferHandOver transfer;
    transfer.command = PaneTransfers::kPutOneItemCommand;
    transfer.server = std::make_shared<const CServerInfo>(*info.Server());
    transfer.items = std::shared_ptr<const CFileInfoList>(std::move(list->list));
    transfer.remoteFolder = list->remoteFolder;
    transfer.localFolder = list->localFolder;
    return transfer;
}

}  // namespace window
