// The copy of items from one location to another: the source is walked by
// the one folder walker, each folder is made (or met) at the destination as
// the walk enters it, each file is streamed through the program and checked
// by the one copy check (every byte up to the listed size, both sides'
// confirmation). Each file is written beside its name and takes it once
// whole; one that is not whole is removed again, so nothing cut short stays
// under its name. Times and modes go along where the destination sets them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
    unsigned answeredSkips = 0;  // files the existing-item rule left out (in count.skipped)
    bool answeredStop = false;   // the rule ended the copy
    bool Whole() const { return count.Whole() && failedAt == nullptr; }
};

struct SFileCopy {
    bool whole = false;
    CLocation* failedAt = nullptr;  // the side whose Error() says why it is not whole
    std::uint64_t moved = 0;
};

// What becomes of a file the destination holds already, as the caller's rule (a question) says.
enum class EExisting { kReplace, kSkip, kStop };
// `source`: the file to copy; `there`: the destination's item of its name; `more`: other items
// follow in the copy. Without a rule a file is written over what is there.
using ExistingRule = std::function<EExisting(const FileInfoClass& source, const FileInfoClass& there, bool more)>;

// One file of `from`'s working folder to `target` in `to`'s. When it did not arrive whole,
// nothing of it stays under `target`.
SFileCopy CopyFile(CLocation& from, const FileInfoClass& entry, CLocation& to, const XString& target);

// The entries of `items` (of `from`'s working folder), folders with all they hold, into `to`'s
// working folder under their own names. Both working folders are as before when it returns.
// Files the rule skips count as skipped in the count, and `answeredSkips` says how many of them
// it skipped; a stop it answers stops the copy without a failure.
SCopied CopyItems(CLocation& from, CFileInfoList& items, CLocation& to, const ExistingRule& existing = {});

// Another side's items for a session to copy in: a location made on the session's worker (reading
// it may run programs, an archive's listing), with the entries of its working folder to copy.
struct SSource {
    std::unique_ptr<CLocation> location;  // null: it could not be read, `why` says why
    CFileInfoList items;
    // It holds what it cannot give through its primitives (links, a password): the caller's own
    // way copies these items instead, and nothing was copied.
    bool declined = false;
    std::string why;
    // The source's own words about a failure met while it was read; may be empty.
    std::function<std::string()> reasons;
};
// `stopped`: the user's stop, asked while the source is made.
using SourceMaker = std::function<SSource(std::function<bool()> stopped)>;

}  // namespace locationcopy
