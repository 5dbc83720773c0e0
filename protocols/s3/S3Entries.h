// Listing entries made from what the service lists: buckets, the objects and
// common prefixes of one page of a folder listing, and the next page's start.
#pragma once

#include <libs3.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/CString.h"
#include "core/XFileInfo.h"

namespace s3 {

// A bucket is a folder that the file browser can tell apart.
inline constexpr std::uint32_t kFileAttrBucket = 8192;

// Gives the entry its display name from its name, a key's last part (the server's text encoding).
using DisplayName = std::function<void(FileInfoClass& entry)>;

// A bucket of the service listing.
FileInfoClass* BucketEntry(const char* bucket, const char* owner, std::int64_t created, const DisplayName& shown);

// One page of a folder listing below `prefix`: an entry per object and per
// common prefix whose name after the prefix is usable (IsUsableName); the
// folder's own placeholder, unusable names and keys not below the prefix
// make none. Returns the count of names left out.
int AddFolderPage(CFileInfoList& list, const std::string& prefix, int contentsCount,
                  const S3ListBucketContent* contents, int prefixCount, const char** prefixes,
                  const DisplayName& shown);

// The seconds since 1970 of a time the service writes ("2026-12-24T19:56:01.123Z",
// or with an offset "+01:00" for "Z"), in any zone the program runs in; -1
// for a text that is no such time. libs3 reads every listed time with it.
std::int64_t Iso8601Seconds(const char* text);

// Where the page after this one starts: the marker the service gave or the
// page's last key or prefix, whichever sorts last; empty when the page was
// the last.
std::string NextMarker(bool truncated, const char* serviceMarker, int contentsCount,
                       const S3ListBucketContent* contents, int prefixCount, const char** prefixes);

}  // namespace s3
