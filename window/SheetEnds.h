// What the window's sheets do once they end with OK: go to a typed folder,
// download a named item. Each takes the pane
// the sheet was opened for and the text it returned.
#pragma once

#include <QString>

#include <optional>

namespace window {

// The folder a typed path names: the path itself when it exists, else the
// path below `folder`; none when neither exists.
std::optional<QString> GetFullFolderPath(const QString& typed, const QString& folder);

}  // namespace window
