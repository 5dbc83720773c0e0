// Helpers every protocol's list commands share: the header item of a
// transfer list with its bits and modes, its local folder with links resolved, and writing a block
// wholly at a position of a local file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/XFileInfo.h"

namespace transferlist {

// The header item of a download list. The panes and the queue write these
// bits, the download operations of every protocol read them.
namespace download {
// Attribute bits.
enum EHeaderBit : std::uint32_t {
    kHeaderChangeFolder = 0x1,   // the items are in the header's remote folder: change into it first
    kHeaderMove = 0x2,           // remove the sources once every item arrived
    kHeaderIsFolder = 0x4,       // a folder or several items: the display name is no save-as name
    kHeaderFullPath = 0x20,      // the header's name is one full remote path to fetch
    kHeaderRemoteFolder = 0x100, // the header's name is the complete remote folder (no download reads it)
    kHeaderNoTotal = 0x400,      // no total-size pass before the transfer
};
// Transfer modes in the header's size.
inline constexpr std::uint64_t kModeAuto = 1;
inline constexpr std::uint64_t kModeBinary = 2;
inline constexpr std::uint64_t kModeText = 3;
inline constexpr std::uint64_t kModeAutoToo = 5;
}  // namespace download

// The header item of an upload list, written and read as above.
namespace upload {
// Attribute bits.
enum EHeaderBit : std::uint32_t {
    kHeaderMove = 0x2,           // remove each local source once every item of it arrived
    kHeaderSeveral = 0x4,        // several items or a droplet's (no upload reads it)
    kHeaderPlain = 0x20,         // names go as they stand: no listing first, no questions about them
    kHeaderStay = 0x40,          // stay in the destination folder afterwards
    kHeaderWholeFolder = 0x100,  // the header's name is the complete remote folder, no new name in it
};
// Transfer-type selectors in the header's size.
inline constexpr std::uint64_t kSelectAuto = 1;
inline constexpr std::uint64_t kSelectBinary = 2;
inline constexpr std::uint64_t kSelectText = 3;
inline constexpr std::uint64_t kSelectAutoToo = 5;
}  // namespace upload

// The header item of a site-to-site list. Both clients of the pair read the
// same header; some bits mean one thing to each side.
namespace sitetosite {
// Attribute bits.
enum EHeaderBit : std::uint32_t {
    kHeaderSourceFolder = 0x1,  // source: first change into the folder in the header's user field
    kHeaderMove = 0x2,          // remove the sources once every item arrived and stands whole under its name
    kHeaderSeveral = 0x4,       // several items (no transfer reads it)
    kHeaderPrepared = 0x20,     // destination: the name is the whole folder; source: a full path to resolve
};
// Transfer modes in the header's size, as for downloads.
inline constexpr std::uint64_t kModeAuto = 1;
inline constexpr std::uint64_t kModeBinary = 2;
inline constexpr std::uint64_t kModeText = 3;
inline constexpr std::uint64_t kModeAutoToo = 5;
}  // namespace sitetosite

// The list's header item when the list holds at least one item after it; null otherwise.
FileInfoClass* DownloadHeader(CFileInfoList* list);
// Replaces the header's local folder by its path with links resolved; false when it cannot be read.
bool ResolveLocalFolder(FileInfoClass& header);
// Writes all of `data` at `position`; 0 or the errno of the failure.
int WriteAt(int fd, const char* data, std::size_t length, unsigned long long position);

}  // namespace transferlist
