// Helpers every protocol's list commands share: the header item of a
// transfer list with its bits and modes, its local folder with links resolved, and writing a block
// wholly at a position of a local file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/XFileInfo.h"

namespace transferlist {

// The header item of a download list.
namespace download {
// Attribute bits.
inline constexpr std::uint32_t kHeaderChangeFolder = 0x1;
inline constexpr std::uint32_t kHeaderMove = 0x2;
inline constexpr std::uint32_t kHeaderIsFolder = 0x4;
inline constexpr std::uint32_t kHeaderFullPath = 0x20;
inline constexpr std::uint32_t kHeaderNoTotal = 0x400;
// Transfer modes in the header's size.
inline constexpr std::uint64_t kModeAuto = 1;
inline constexpr std::uint64_t kModeBinary = 2;
inline constexpr std::uint64_t kModeText = 3;
inline constexpr std::uint64_t kModeAutoToo = 5;
}  // namespace download

// The header item of an upload list.
namespace upload {
// Attribute bits.
inline constexpr std::uint32_t kHeaderMove = 0x2;
inline constexpr std::uint32_t kHeaderPlain = 0x20;
inline constexpr std::uint32_t kHeaderStay = 0x40;
inline constexpr std::uint32_t kHeaderWholeFolder = 0x100;
// Transfer-type selectors in the header's size.
inline constexpr std::uint64_t kSelectAuto = 1;
inline constexpr std::uint64_t kSelectBinary = 2;
inline constexpr std::uint64_t kSelectText = 3;
inline constexpr std::uint64_t kSelectAutoToo = 5;
}  // namespace upload

// The list's header item when the list holds at least one item after it; null otherwise.
FileInfoClass* DownloadHeader(CFileInfoList* list);
// Replaces the header's local folder by its path with links resolved; false when it cannot be read.
bool ResolveLocalFolder(FileInfoClass& header);
// Writes all of `data` at `position`; 0 or the errno of the failure.
int WriteAt(int fd, const char* data, std::size_t length, unsigned long long position);

}  // namespace transferlist
