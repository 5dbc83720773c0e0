// Helpers the MacFS files share: local names as text and the existence and
// paths of items. Internal to core's MacFS*.cpp.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileRef.h"
#include "platform/UString.h"

class CString;

namespace macfs {

// The units of a 255-unit name record.
inline constexpr std::size_t kUniStr255Units = 255;

// A local 8-bit name as text. File names are bytes here; one that is not
// UTF-8 reads each byte as the character of the same number, so that every
// name shows.
plat::UString LocalText(std::string_view bytes);
std::string LocalBytes(const plat::UString& text);
void SetText(CString& out, const plat::UString& text);

// lstat of a non-empty path: a link is not followed.
bool Lstat(const std::string& path, struct stat& st);
bool Exists(const std::string& path);
std::optional<std::string> RealPath(const std::string& path);

// A stat time with its fraction of a second.
plat::UTCDateTime FileTime(const struct timespec& t);

bool IsDisksRoot(const plat::FSSpec& spec);
// The path of an FSSpec, which need not exist; nothing for the disks root.
std::optional<std::string> SpecPath(const plat::FSSpec& spec);
// The reference of an existing item.
std::optional<plat::FSRef> SpecToRef(const plat::FSSpec& spec);

}  // namespace macfs
