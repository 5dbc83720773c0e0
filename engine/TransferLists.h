// Helpers every protocol's list commands share: the header item of a
// transfer list, its local folder with links resolved, and writing a block
// wholly at a position of a local file.
#pragma once

#include <cstddef>

#include "core/XFileInfo.h"

namespace transferlist {

// The list's header item when the list holds at least one item after it; null otherwise.
FileInfoClass* DownloadHeader(CFileInfoList* list);
// Replaces the header's local folder by its path with links resolved; false when it cannot be read.
bool ResolveLocalFolder(FileInfoClass& header);
// Writes all of `data` at `position`; 0 or the errno of the failure.
int WriteAt(int fd, const char* data, std::size_t length, unsigned long long position);

}  // namespace transferlist
