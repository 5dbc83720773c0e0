// The upload of a saved editor copy back to where it came from: one item, the
// copy, into the remote folder of its record, under its remote name, with no
// listing first and no question about the file it replaces.
#pragma once

#include <optional>

#include "seams/TransferQueue.h"

class BBEditInfo;

namespace window {

// Nothing when the record holds no server or the copy is gone.
std::optional<seams::TransferHandOver> MakeEditorUpload(const BBEditInfo& info);

}  // namespace window
