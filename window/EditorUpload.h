// The upload of a saved editor copy back to where it came from: one item, the
// copy, into the remote folder of its record, under its remote name, with no
// listing first and no question about the file it replaces.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "seams/TransferQueue.h"
#include "window/TransferList.h"

class BBEditInfo;
class CServerInfo;

namespace window {

// What a save's upload is made of before its copy is looked at: made on the
// window's thread, with no look at the disk.
struct SEditorUpload {
    transferlist::SUpload upload;
    std::shared_ptr<const CServerInfo> server;
    std::string remoteName;  // empty: the copy's own name
};

// Nothing when the record holds no server or names no copy.
std::optional<SEditorUpload> EditorUploadOf(const BBEditInfo& info);
// From what a worker found of the copy (transferlist::ReadLocalItems); nothing when it is gone.
std::optional<seams::TransferHandOver> MakeEditorUpload(const SEditorUpload& upload,
                                                        const transferlist::SLocalItems& found);
// Both at once, looking at the copy here: for callers that may wait on the disk.
std::optional<seams::TransferHandOver> MakeEditorUpload(const BBEditInfo& info);

}  // namespace window
