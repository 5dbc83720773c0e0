// Local file-system services: items and paths, names in a server's text
// encoding, sizes, dates, attributes and large-file access.
//
// A local item is a POSIX path (`plat::FSRef` for an existing item,
// `plat::FSSpec` for a volume number and a path). The volume number 0 stands
// for the virtual root of all volumes, shown as the localized "MsgDisksView".
// An alias is a symbolic link; references never follow a final link on their
// own, so a link stays visible as a link. A file has only its data: the
// resource part of older systems is always absent (size 0, opening fails).
//
// Local 8-bit names are UTF-8. Every call into a shared text converter runs
// under the one mutex of this class, because converters keep state.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CorePrefs.h"
#include "platform/Encoding.h"
#include "platform/FileRef.h"
#include "platform/TextConverter.h"
#include "platform/UString.h"
#include "platform/Value.h"

class CString;
class CCMutex;
class CFileInfoList;
class FileInfoClass;
class XString;
struct FTIME_T;

// The size rule of a local item. Sizes above kMaxReportedSize count as 0.
enum ESizeCalcSize {
    kSizeNone = 0,          // always 0
    kSizeDataLogical = 1,   // logical size of the data
    kSizeBothLogical = 2,   // data + resource part, logical
    kSizeBothPhysical = 3,  // data + resource part, allocated blocks
    kSizeRsrcSmaller = 4    // the smaller of the resource part's two sizes
};

// Catalog request bits: which sizes a catalog read fills in.
inline constexpr std::uint32_t kCatInfoDataSizes = 0x4000;
inline constexpr std::uint32_t kCatInfoRsrcSizes = 0x8000;

// Attribute bits that the reading operations set (the listing-entry bits).
inline constexpr std::uint32_t kAttrFolder = 4;
inline constexpr std::uint32_t kAttrAlias = 32;

// Error codes that the fork operations answer (the platform's numbering).
inline constexpr int kNoErr = 0;
inline constexpr int kErrIO = -36;
inline constexpr int kErrEOF = -39;
inline constexpr int kErrTooManyOpen = -42;
inline constexpr int kErrFileNotFound = -43;
inline constexpr int kErrWriteProtected = -44;
inline constexpr int kErrDiskFull = -34;
inline constexpr int kErrDuplicateName = -48;
inline constexpr int kErrParam = -50;
inline constexpr int kErrAccessDenied = -5000;

// Fork access permissions.
inline constexpr int kForkCurrent = 0;  // read and write when allowed, else read
inline constexpr int kForkRead = 1;
inline constexpr int kForkWrite = 2;
inline constexpr int kForkReadWrite = 3;

// What a catalog read gives: the item's kind and the sizes asked for.
struct SCatalogInfo {
    bool isFolder = false;
    bool isLink = false;
    std::uint64_t dataLogicalSize = 0;
    std::uint64_t dataPhysicalSize = 0;
    std::uint64_t rsrcLogicalSize = 0;   // always 0 here: no resource part
    std::uint64_t rsrcPhysicalSize = 0;  // always 0 here
    plat::UTCDateTime contentModDate;
};

// One component of a split path: its 8-bit (UTF-8) name and, when asked,
// the component's own FSSpec.
struct SPathInfo {
    std::string name;
    plat::FSSpec spec;
};

// The four shared converters, made once at start by MakeSharedTextConverters;
// each stays null when it cannot be made. They live for the program's life.
extern plat::TextConverter* gFullUniNameConverter;   // UTF-8 -> UTF-16
extern plat::TextConverter* gFullRealNameConverter;  // UTF-16 -> UTF-8
extern plat::TextConverter* gUnicodeISOConverter;    // UTF-16 -> ISO Latin-1
extern plat::TextConverter* gISOUnicodeConverter;    // ISO Latin-1 -> UTF-16

// Makes the four shared converters once (later calls do nothing). True when
// all four exist.
bool MakeSharedTextConverters();

class CMacFS {
public:
    CMacFS() = delete;

    // Sizes above this count as 0 in every size rule.
    static constexpr std::uint64_t kMaxReportedSize = 0xFFFFFFFFFFull;
    // Logical size that GetAttrNameSize reports when no size can be read.
    static constexpr std::uint64_t kUnknownSize = 10000;

    // The mutex that serialises every converter call.
    static CCMutex& Mutex();

    // --- Paths and references ---
    static bool RefToNSPath(const plat::FSRef& ref, CString& path);
    static bool SpecToNSPath(const plat::FSSpec& spec, CString& path);
    static bool NSPathToRef(const plat::UString& path, plat::FSRef& ref);
    static bool NSPathToSpec(const plat::UString& path, plat::FSSpec& spec);
    static bool MakeSpecFromPath(const char* path, plat::FSSpec* spec, plat::FSRef* ref);
    // The volume number of a device, as every FSSpec of its items carries it.
    static std::int16_t VolumeOfDevice(dev_t device);
    // The POSIX path into `buffer` (terminated); false when it does not fit.
    static bool GetRealPath(const plat::FSRef& ref, char* buffer, std::size_t size);
    static bool GetRealPath(const plat::FSSpec& spec, char* buffer, std::size_t size);
    // Display path "volume:folder:...:item" appended to `path`.
    static bool MakePath(const plat::FSRef& ref, CString& path);
    static bool MakePath(const plat::FSSpec& spec, CString& path);
    // "volume:folder/.../item" into `buffer` (whole components only).
    static bool MakePath(const plat::FSRef& ref, char* buffer, std::size_t size);
    static bool MakePath(const plat::FSSpec& spec, char* buffer, std::size_t size);
    // Components from the item up to its volume (the volume last): names
    // only, or one dictionary per component with "n" (name) and "f" (the
    // component's FSSpec as data, see SpecToData).
    static bool MakeSplitPath(plat::Array& components, const plat::FSRef& ref, bool namesOnly);
    // The same into a caller-owned table of 8-bit names (FSSpec values only
    // without `namesOnly`).
    static bool MakeSplitPath(const plat::FSRef& ref, std::vector<SPathInfo>& components,
                              bool namesOnly);
    // "volume::name"; the volume's name for a volume root; "MsgDisksView"
    // text for the disks root.
    static bool MakeMacPath(const plat::FSSpec& spec, plat::UString& path);
    static bool GetParent(const plat::FSRef& ref, plat::FSRef& parent);
    static bool GetParent(const plat::FSSpec& spec, plat::FSSpec& parent);
    static bool GetName(const plat::FSRef& ref, CString& name);
    static bool GetName(const plat::FSSpec& spec, CString& name);
    // Nothing when there is no name.
    static std::optional<plat::UString> GetName(const plat::FSSpec& spec);
    // The 8-bit (UTF-8) name into `buffer`; false when it does not fit.
    static bool GetName(const plat::FSSpec& spec, char* buffer, std::size_t size);
    static bool IsFolder(const plat::FSRef& ref);
    static bool IsFolder(const plat::FSSpec& spec);
    static bool IsTrashFolder(const plat::FSSpec& spec);
    static bool EqualFSSpec(const plat::FSSpec& a, const plat::FSSpec& b);
    static bool GetItemID(const plat::FSSpec& spec, std::uint64_t& id);
    static bool GetVolumeRef(const plat::FSRef& ref, std::int16_t& volume);
    static bool FileExists(const char* path);
    static bool FileExists(const plat::FSSpec& spec);
    static bool FileExistsAtDir(const plat::UString& name, const plat::FSRef& folder,
                                plat::FSRef* child);
    static bool FileExistsAtDir(const plat::FSRef& item, const plat::FSRef& folder);
    static std::uint64_t UnixSize(const char* path);
    // True when the folder holds an item other than ".", ".." and ".DS_Store".
    static bool EmptyFolder(const char* path);
    // A name that listings treat as hidden (it starts with ".").
    static bool IsHiddenName(std::string_view name);

    // An FSSpec as bytes for a dictionary (volume, then the path) and back.
    static plat::Data SpecToData(const plat::FSSpec& spec);
    static bool DataToSpec(const plat::Data& data, plat::FSSpec& spec);

    // --- Names and text encodings ---
    // The name in the server's encoding; `buffer` holds capacity + 1 bytes.
    // Null converter: gUnicodeISOConverter. When the name cannot be converted
    // whole (a character the server lacks, or too long), the buffer gets the
    // local UTF-8 form cut to fit and the result is false.
    static bool GetRealFileName(const plat::UString& name, char* buffer, std::size_t capacity,
                                plat::TextConverter* converter);
    // The server's name as local text (null converter: gISOUnicodeConverter);
    // bytes the converter rejects read as Windows Latin-1. With `percent`,
    // "%xx" escapes are decoded afterwards. A null name changes nothing.
    static void RemoteFileNameToMac(const char* name, CString& out,
                                    plat::TextConverter* converter, bool percent);
    static void RemoteURLFileNameToMac(const char* name, CString& out);
    // True when RemoteFileNameToMac without `percent` gives the name's bytes unit for unit:
    // plain ASCII through a converter that reads ASCII as itself.
    static bool RemoteNameShowsAsItself(std::string_view name, plat::TextConverter* converter);
    // `uni.length` holds the capacity in bytes on entry, the result's bytes on return.
    static bool GetUniFileName(const char* name, plat::HFSUniStr255& uni,
                               plat::TextConverter* converter);
    static void ConvertPercent(const char* text, XString& out);
    static void ConvertPercent(const plat::UString& text, plat::UString& out);
    static int axtoi(char c);
    // Null converter: a temporary one from the local 8-bit form (UTF-8).
    static bool CToUniStr255(const char* text, plat::HFSUniStr255& uni,
                             plat::TextConverter* converter);
    static bool PasToUniStr255(const unsigned char* pascal, plat::HFSUniStr255& uni,
                               plat::TextConverter* converter);
    // Null converter: a temporary one into the local 8-bit form (UTF-8).
    // Characters without a form become "?"; the text is cut to fit.
    static bool UniStr255ToC(const plat::HFSUniStr255& uni, char* buffer, std::size_t size,
                             plat::TextConverter* converter);
    static bool UniStr255ToC(const char16_t* units, std::size_t count, char* buffer,
                             std::size_t size, plat::TextConverter* converter);
    static bool UniStr255ToPas(const plat::HFSUniStr255& uni, unsigned char* pascal256,
                               plat::TextConverter* converter);

    // --- Sizes, dates and attributes ---
    static void SetSizeFlags(ESizeCalcSize mode, std::uint32_t& requestBits);
    static std::uint64_t GetProperSize(ESizeCalcSize mode, const SCatalogInfo& info);
    static bool GetSize(const plat::FSRef& ref, std::uint64_t& size, ESizeCalcSize mode);
    static bool GetSize(const plat::FSSpec& spec, std::uint64_t& size, ESizeCalcSize mode);
    static bool GetDateSize(const plat::FSRef& ref, plat::UTCDateTime& date, std::uint64_t& size,
                            ESizeCalcSize mode, bool followAlias);
    static bool GetAttrAndSize(const plat::FSRef& ref, std::uint32_t& attributes,
                               std::uint64_t* size, ESizeCalcSize mode,
                               plat::UTCDateTime* date, plat::FSRef* resolved);
    static bool GetAttrAndSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                               std::uint64_t* size, ESizeCalcSize mode,
                               plat::UTCDateTime* date, plat::FSRef* resolved);
    static bool GetAttrDateSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                                plat::UTCDateTime& date, std::uint64_t& size, ESizeCalcSize mode);
    static bool GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                                plat::HFSUniStr255& name, std::uint64_t& size, ESizeCalcSize mode);
    static bool GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                                char* name, std::size_t nameSize, std::uint64_t& size,
                                ESizeCalcSize mode);
    static bool GetAttrNameSize(const plat::FSSpec& spec, std::uint32_t& attributes,
                                CString& name, std::uint64_t& size, ESizeCalcSize mode);
    static bool GetModTime(const plat::FSRef& ref, plat::UTCDateTime& date);
    // Sets the modification date (this system keeps no settable creation date).
    static bool SetTime(const plat::FSRef& ref, const plat::UTCDateTime& date);
    static bool SetDate(const plat::FSSpec& spec, const plat::UTCDateTime& date);
    // The 16-bit POSIX mode (file-type bits included).
    static bool GetAttr(const plat::FSRef& ref, std::uint16_t& mode);
    static bool GetAttr(const plat::FSSpec& spec, std::uint16_t& mode);
    // Writes the permission bits (the low 12 bits) of `mode`; never through a link.
    static bool SetAttr(const plat::FSRef& ref, std::uint16_t mode);
    // The process's file-creation mask, read without changing it (022 when unknown).
    static std::uint16_t ProcessUmask();
    // Type and creator codes do not exist here: succeeds for an existing item
    // and keeps nothing.
    static bool SetCreatorAndType(const plat::FSRef& ref, std::uint32_t creator,
                                  std::uint32_t type);
    static plat::Date UTCDateToDate(const plat::UTCDateTime& date);
    static plat::UTCDateTime DateToUTCDate(const plat::Date& date);
    // A listing time (local calendar time) as a file time.
    static plat::UTCDateTime FTimeToUTC(const FTIME_T& time);
    // The same written into `out`, as a listing fills each entry's time: the padded time returned
    // by value went through memory, and reading it back stalled on the narrower writes.
    static void FTimeToUTC(const FTIME_T& time, plat::UTCDateTime& out);
    static bool UTCDateTimeOK(const plat::UTCDateTime& date);
    // style 0 short, 1 long, 2 medium, other short.
    static void UTCDateToString(const plat::UTCDateTime& date, CString& out, int style);
    static void UTCTimeToString(const plat::UTCDateTime& date, CString& out, bool withSeconds);

    // --- Forks (open() with 64-bit offsets; `fork` is a file descriptor) ---
    static int Open2GBDF(const plat::FSRef& ref, int permission, int& fork);
    // There is no resource part: always kErrFileNotFound.
    static int Open2GBRF(const plat::FSRef& ref, int permission, int& fork);
    static int CloseFork(int fork);
    static bool DF2GWrite(int fork, std::uint32_t count, const void* data, std::int16_t& error);
    static bool DF2GWrite(int fork, std::uint32_t count, const void* data, std::uint32_t* actual);
    static bool DF2GRead(int fork, std::uint32_t count, void* data, std::uint32_t* actual);

    // An errno value as one of the error codes above.
    static int ErrnoToError(int err);

    // ==== Local items, volumes and the synchronisation test ====
    // (MacFSItems.cpp, MacFSVolumes.cpp)

    // Copy numbers of GetUniqueTempName and RenameToUniqueName run 1..kMaxCopyNumber.
    static constexpr int kMaxCopyNumber = 9998;
    // Remote and local dates this many seconds apart or more differ.
    static constexpr double kSyncDateSlackSeconds = 60.0;

    // The per-user folder for temporary items: "Ostrel" (mode 0700) in
    // $XDG_RUNTIME_DIR, or in a folder of our own (0700) under $TMPDIR or /tmp.
    // Nothing when no safe folder can be had.
    static std::optional<std::string> TempFolderPath();
    // A new empty file (mode 0600) or folder (mode 0700) named "zvek.XXXXXX"
    // in TempFolderPath().
    static bool MakeTempFileRef(plat::FSRef& ref, bool file);
    // The first free "zvek._N" (N = 1..kMaxCopyNumber) in the folder; `name`
    // holds the last candidate. True only when that candidate is free.
    static bool GetUniqueTempName(const plat::FSRef& folder, std::string& name);
    // Renames the item in its folder to "<name> copy N" (the name cut to fit
    // on a UTF-8 boundary); `name` holds the wanted name on entry and the last
    // candidate on return; `item` follows the item on success. Never replaces
    // an existing item.
    static bool RenameToUniqueName(plat::FSRef& item, std::string& name);
    // Moves the item into the folder; on a name clash it arrives as
    // "<name> copy N". An error code (kNoErr on success).
    static int MoveObject(const plat::FSSpec& item, const plat::FSRef& destination);
    // Deletes the item and everything below it. False when anything remains.
    static bool RemoveDirectory(const char* path);
    // The same, or with a destination moves each child there and then the
    // folder itself.
    static bool RemoveDirectory(const plat::FSSpec& folder, const plat::FSRef* destination);

    // How the volume list is made: with a permission-text function each entry
    // gets the permission text of its root folder (the attributes column).
    // By default the permission text follows the show-attributes preference.
    struct SVolumeListOptions {
        std::string (*permissionText)(unsigned mode) = CorePrefPermissionText();
    };
    // Empties the list and adds one entry per visible mounted volume. False
    // when the mount table cannot be read or the list refuses an entry.
    static bool GetAllMountedVolumes(CFileInfoList* list, const SVolumeListOptions& options);
    // The same with the options the preferences give.
    static bool GetAllMountedVolumes(CFileInfoList* list);
    // A new entry for the volume (the caller deletes it), or null.
    static FileInfoClass* GetMountedVolume(std::int16_t volume,
                                           const SVolumeListOptions& options);
    // A removable-media or network volume.
    static bool IsEjectable(std::int16_t volume);
    // Where the volume is mounted and what it comes from (a device such as
    // "/dev/sdb1", or a share); false when it is not mounted.
    static bool GetVolumeMount(std::int16_t volume, std::string& root, std::string& source);
    // Bytes of regular files and links (the links themselves) below the path,
    // without crossing to other devices. The walk never changes the working
    // folder; the flag that once asked for that is kept for callers.
    static std::uint64_t GetFtsSize(const char* path, bool changeFolder);
    // The machine's processor type ("x86_64"); "?" when unknown.
    static void GetProcessorArch(XString& arch);

    // Why a remote item must be transferred (ShouldBeSynchronized).
    enum ESyncReason {
        kSyncNone = 0,          // no transfer, or the local size cannot be read
        kSyncNoLocalItem = 1,
        kSyncServerNewer = 2,
        kSyncLocalNewer = 3,
        kSyncSizeDiffers = 4,
    };
    struct SSyncOptions {
        bool sizeOnly = false;
        bool followLocalLinks = CorePrefLocalLinks();  // the local-links preference
        // The client's text-converted size of a local file; empty: no client.
        std::function<std::uint64_t(const plat::FSRef&)> clientTextSize;
    };
    // True when the remote entry must be transferred into the local folder
    // (null: always). `reason` is set as the rules say; the local date and
    // size are cleared first and filled when read.
    static bool ShouldBeSynchronized(const FileInfoClass& entry, const plat::FSRef* localFolder,
                                     const SSyncOptions& options, int& reason,
                                     plat::UTCDateTime& localDate, std::uint64_t& localSize);
    // ==== end of local items, volumes and the synchronisation test ====
};
