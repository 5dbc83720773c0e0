// Listing entries and the owning list of them. Every item the program shows,
// transfers or compares, remote or local, is a FileInfoClass; listing parsers
// produce CFileInfoList values, windows hand them to the engine as selections
// and the transfer code walks them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include "core/CString.h"
#include "core/ListedText.h"
#include "core/MacFS.h"
#include "core/ShownName.h"
#include "core/XString.h"
#include "platform/FileRef.h"
#include "platform/UString.h"
#include "platform/Value.h"

// The time of a listing line. Year: below 50 means 2000 + year, 50 to 1900
// years since 1900, above 1900 the year itself; month 1-12 (0 when no month
// name matched).
struct FTIME_T {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

// Attribute bits of FileInfoClass::attributes.
enum : std::uint32_t {
    kFileAttrFolder = 0x04,         // also a link or alias whose target is a folder
    kFileAttrHidden = 0x08,
    kFileAttrLink = 0x20,           // symbolic link or alias
    kFileAttrLinkUnchecked = 0x40,  // a link whose target was not examined
};

class FileInfoClass {
public:
    // What a missing owner or group shows as.
    static constexpr std::string_view kOwnerNone = " ";

    FileInfoClass();
    // Remote entry.
    FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                  const plat::UTCDateTime* time, const char* user, const char* group,
                  const char* permissions);
    // Local entry; `fileNumber` identifies the item on its volume.
    FileInfoClass(const plat::FSSpec* spec, const char* name, std::uint64_t size,
                  std::uint32_t attributes, const plat::UTCDateTime* time,
                  const char* permissions, std::uint64_t fileNumber);
    // Remote entry with a listing time.
    FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                  const FTIME_T* time, const char* user, const char* group,
                  const char* permissions);
    // Remote entry with a listing time and the display name made for it already (moved in,
    // not read from the name as ASCII first).
    FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                  const FTIME_T* time, const char* user, const char* group,
                  const char* permissions, CString&& shownName);
    // Remote entry with a listing time, the texts' lengths known (no terminators read) and no
    // shown name yet; each text gets only the room it needs.
    FileInfoClass(std::string_view name, std::uint64_t size, std::uint32_t attributes, const FTIME_T& time,
                  std::string_view user, std::string_view group, std::string_view permissions);
    // Local entry with a listing time.
    FileInfoClass(const plat::FSSpec* spec, const char* name, std::uint64_t size,
                  std::uint32_t attributes, const FTIME_T* time);
    // Entries with a given display name; permissions empty.
    FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                  const plat::UString* displayName, const FTIME_T* time, const char* user,
                  const char* group);
    FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                  const plat::UString* displayName, const plat::UTCDateTime* time,
                  const char* user, const char* group);

    FileInfoClass(const FileInfoClass& other);
    FileInfoClass& operator=(const FileInfoClass& other);
    // The entry the constructor with a display name makes, in this one: the texts reuse the
    // room they hold, so a listing refilling spent entries allocates little per line.
    void Refill(const char* name, std::uint64_t size, std::uint32_t attributes, const FTIME_T* time,
                const char* user, const char* group, const char* permissions, CString&& shownName);
    // The same with the texts' lengths known (no terminators read) and no shown name yet.
    void Refill(std::string_view name, std::uint64_t size, std::uint32_t attributes, const FTIME_T& time,
                std::string_view user, std::string_view group, std::string_view permissions);
    // The shown name keeps pointing at this entry's own name.
    FileInfoClass(FileInfoClass&& other) noexcept;
    FileInfoClass& operator=(FileInfoClass&& other) noexcept;
    ~FileInfoClass() = default;

    // Empties every field except the modification time; user and group
    // become one blank each.
    void Init();
    // Refills an existing entry (null texts: see the constructors).
    void Init(const plat::FSSpec* spec, const char* name, std::uint64_t size,
              std::uint32_t attributes, const plat::UTCDateTime* time, const char* user,
              const char* group, const char* permissions);
    void Init(const plat::FSSpec* spec, const char* name, std::uint64_t size,
              std::uint32_t attributes, const FTIME_T* time, const char* user,
              const char* group, const char* permissions);

    // Replace the local references by copies (none for null).
    void SetInfo(const plat::FSSpec* spec);
    void SetRef(const plat::FSRef* ref);
    // Shares the object (none for null); the old one is released.
    void SetData(std::shared_ptr<const plat::Value> object);
    // A null time leaves the time unchanged.
    void SetTime(const FTIME_T* time);

    // From the FSSpec makes the FSRef and the path, gives the path's last
    // component in `name` (when given) and fills attributes and size from the
    // file system with the size mode. False when there is no FSSpec or the
    // item cannot be read.
    bool ResolveFSSpec(XString* name, ESizeCalcSize sizeMode);

    std::unique_ptr<plat::FSSpec> spec;
    std::unique_ptr<plat::FSRef> ref;
    XString name;          // as the server or the file system gives it (8-bit)
    // As shown; may be none. A listed ASCII name shows as itself without a copy of its own.
    CShownName displayName{&name};
    // The attributes, the link count and the 8-byte time before the size, so no padding falls
    // between them: a listing of a million entries holds a million of these.
    std::uint32_t attributes = 0;
    // The names the file has on its server as its listing says (a Unix listing's link count);
    // 0 when the listing does not say.
    std::uint32_t linkCount = 0;
    plat::UTCDateTime modTime;
    std::uint64_t size = 0;
    // Shared with the other entries of a listing that list the same text.
    CListedText user;
    CListedText group;
    CListedText permissions;   // the permission text as listed
    std::uint64_t fileNumber = 0;
    // The protocol's own object for the entry (a Unix listing's link: its target as listed, as bytes).
    std::shared_ptr<const plat::Value> data;

private:
    void FillTexts(const char* name, const char* user, const char* group,
                   const char* permissions, bool asciiDisplayName = true);
};

// An owning list of entries, read with an index in constant time. A cursor remembers where
// sequential reading stands (reading at it, or one ahead of it, moves it on), as callers and
// tests observe it through CursorIndex().
class CFileInfoList {
public:
    CFileInfoList() = default;
    CFileInfoList(const CFileInfoList& other);
    CFileInfoList& operator=(const CFileInfoList& other);
    // Takes the other's entries without copying them; the other is left empty.
    CFileInfoList(CFileInfoList&& other) noexcept;
    CFileInfoList& operator=(CFileInfoList&& other) noexcept;
    virtual ~CFileInfoList();

    // Append / prepend, taking ownership; false for null.
    bool Add(FileInfoClass* entry);
    bool InsertAtTop(FileInfoClass* entry);

    // The entry at `index`; `index` is always increased by one, also on failure.
    bool Get(FileInfoClass*& out, int& index);
    bool AreMoreFiles(int i) const { return i >= 0 && i < count_; }
    // The entry at `index` for reading, without the cursor; null outside the list.
    const FileInfoClass* At(int index) const {
        return index >= 0 && index < count_ ? entries_[static_cast<std::size_t>(index)].get() : nullptr;
    }
    bool Empty() const { return entries_.empty(); }
    int GetCount() const { return count_; }
    // Where sequential reading stands (diagnostics and tests).
    int CursorIndex() const { return cursorIndex_; }

    // Destroys this exact entry when the list holds it; the cursor returns to the head.
    void RemoveItem(FileInfoClass* entry);
    void RemoveFirstItem();
    void RemoveAll();
    // Gives up the last entry to the caller (null when the list is empty).
    std::unique_ptr<FileInfoClass> ReleaseLast();

    // First entry whose name is byte for byte `name` (null finds nothing).
    FileInfoClass* FileExist(const char* name) const;
    // First entry with this file number.
    FileInfoClass* FileExist(std::uint64_t fileNumber) const;
    // First entry whose display name equals `displayName` (none equals none).
    FileInfoClass* FileExist(const plat::UString* displayName) const;
    // First entry whose name equals `name` (null counts as "").
    FileInfoClass* Find(const char* name) const;
    // First entry with a display name equal to `displayName`.
    FileInfoClass* Find(const plat::UString* displayName) const;

    // Time of the first entry (the ".." entry listings put first).
    void SetUpDirTime(const plat::UTCDateTime* time);
    // The same, converted, only when the first entry is "..".
    void SetUpDirTime(const FTIME_T* time);
    void SetUpDirInfo(const plat::FSSpec* spec);

private:
    void AppendCopiesOf(const CFileInfoList& other);
    void ResetCursor() { cursorIndex_ = 0; }

    // A deque: constant-time reads by index and at both ends, as listings prepend "..".
    std::deque<std::unique_ptr<FileInfoClass>> entries_;
    int count_ = 0;        // entries_.size(), kept as the int the callers count in
    int cursorIndex_ = 0;  // past the end (== count_) once reading ran off it
};
