/*
 * Small steps around a transfer list: picking its header item, resolving that item's local folder,
 * and writing received blocks by position, independent of the descriptor's own file offset.
 */
#include "engine/TransferLists.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace transferlist {

FileInfoClass* DownloadHeader(CFileInfoList* list) {
    FileInfoClass* entry = nullptr;
    int index = 0;
    if (!list || !list->Get(entry, index) || !list->AreMoreFiles(1)) return nullptr;
    return entry;
}

bool ResolveLocalFolder(FileInfoClass& header) {
    char resolved[PATH_MAX];
    // Resolved before the header is touched, so a failure leaves its old folder in place.
    if (!realpath(header.spec->path.c_str(), resolved)) return false;
    header.SetRef(nullptr);
    plat::FSRef ref{resolved};
    header.SetRef(&ref);
    return true;
}

int WriteAt(int fd, const char* data, std::size_t length, unsigned long long position) {
    while (length > 0) {
        const ssize_t written = pwrite(fd, data, length, static_cast<off_t>(position));
        if (written < 0) {
            // A signal came before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // A write may be short: if 4 of 10 bytes at position 100 go, the remaining 6 follow at
        // 104.
        data += written;
        length -= static_cast<std::size_t>(written);
        position += static_cast<unsigned long long>(written);
    }
    return 0;
}

}  // namespace transferlist
