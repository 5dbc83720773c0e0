// What the window's sheets do once they end with OK: go to a typed folder,
// send a raw command, set the permissions uploads get, download a named item. Each takes the pane
// the sheet was opened for and the text it returned.
#pragma once

#include <QString>

#include <optional>
#include <string>

namespace window {

// The folder a typed path names: the path itself when it exists, else the
// path below `folder`; none when neither exists.
std::optional<QString> GetFullFolderPath(const QString& typed, const QString& folder);

// The mask of the default upload permissions: the complement of the octal
// permissions chosen, limited to 0777, as three octal digits ("644" gives
// "133"); none for a text that is no octal number of up to nine characters.
std::optional<std::string> UploadPermissionMask(const QString& permissions);

}  // namespace window
