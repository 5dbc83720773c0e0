// The copy of items from one location to another: the source is walked by
// the one folder walker, each folder is made (or met) at the destination as
// the walk enters it, each file is streamed through the program and checked
// by the one copy check (every byte up to the listed size, both sides'
// confirmation). Each file is written beside its name and takes it once
// whole; one that is not whole is removed again, so nothing cut short stays
// under its name. Times and modes go along where the destination sets them.
#pragma once

#include <cstdint>

#include "core/XFileInfo.h"
#include "engine/FolderWalk.h"
#include "engine/Location.h"

namespace locationcopy {

// The bytes one read and one write move at most.
inline constexpr int kBlockBytes = 65536;

struct SCopied {
    CFolderWalk::SCount count;
    // Links met and left out (no location makes a link yet); they count as skipped.
    unsigned links = 0;
    // The first failure's error, and the location it came from (null: none failed).
    ZOvaError error = FtpNoErr;
    const CLocation* failedAt = nullptr;
    std::uint64_t bytes = 0;  // moved by the whole copy
    bool Whole() const { return count.Whole() && failedAt == nullptr; }
};

struct SFileCopy {
    bool whole = false;
    CLocation* failedAt = nullptr;  // the side whose Error() says why it is not whole
    std::uint64_t moved = 0;
};

// One file of `from`'s working folder to `target` in `to`'s. When it did not arrive whole,
// nothing of it stays under `target`.
SFileCopy CopyFile(CLocation& from, const FileInfoClass& entry, CLocation& to, const XString& target);

// The entries of `items` (of `from`'s working folder), folders with all they hold, into `to`'s
// working folder under their own names. Both working folders are as before when it returns.
SCopied CopyItems(CLocation& from, CFileInfoList& items, CLocation& to);

}  // namespace locationcopy
