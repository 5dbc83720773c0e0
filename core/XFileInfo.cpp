/*
 * Builds, copies, refills and resolves listing entries, and keeps them in an owning list read by
 * index. The pointer-taking constructors run through Init and FillTexts, which clear an entry
 * before setting it, except the one given a ready display name; that one and the forms taking
 * string views set the members directly. An entry owns its FSSpec and FSRef, shares its data
 * object, and binds its display name to its own name, so copies and moves have to bind it anew.
 * The list keeps its deque, count and cursor in step: removing entries or inserting at the top
 * sends the cursor back to the head, while Add leaves it alone.
 */
#include "core/XFileInfo.h"

#include <cstring>
#include <utility>

namespace {

// Listings without owner or group columns show one blank there.
constexpr const char* kNoOwner = FileInfoClass::kOwnerNone.data();
// The parent-folder entry that listings put first.
constexpr const char* kParentFolderName = "..";
// ResolveFSSpec handles paths up to this many bytes.
constexpr std::size_t kMaxPathBytes = 2047;

plat::UTCDateTime TimeOrZero(const plat::UTCDateTime* time) {
    return time ? *time : plat::UTCDateTime{};
}

plat::UTCDateTime ListingTimeOrZero(const FTIME_T* time) {
    return time ? CMacFS::FTimeToUTC(*time) : plat::UTCDateTime{};
}

// ListingTimeOrZero written into the entry's own field (listings fill millions).
void SetListingTimeOrZero(plat::UTCDateTime& field, const FTIME_T* time) {
    // Converts straight into the field, so no temporary time is built for each line. A null time
    // has to store zero, because Refill works on a used entry whose old time would otherwise stay.
    if (time) CMacFS::FTimeToUTC(*time, field);
    else field = plat::UTCDateTime{};
}

// The result is a separate copy with its own lifetime, so the caller may free or change the source
// afterwards. A null source gives a null pointer.
template <typename T>
std::unique_ptr<T> CopyOrNone(const T* source) {
    return source ? std::make_unique<T>(*source) : nullptr;
}

}  // namespace

// --- FileInfoClass ---

FileInfoClass::FileInfoClass() {
    Init();
}

FileInfoClass::FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                             const plat::UTCDateTime* time, const char* user, const char* group,
                             const char* permissions) {
    Init(nullptr, name, size, attributes, time, user, group, permissions);
}

FileInfoClass::FileInfoClass(const plat::FSSpec* spec, const char* name, std::uint64_t size,
                             std::uint32_t attributes, const plat::UTCDateTime* time,
                             const char* permissions, std::uint64_t fileNumber) {
    Init(spec, name, size, attributes, time, nullptr, nullptr, permissions);
    // Has to follow Init, because FillTexts sets the number back to 0.
    this->fileNumber = fileNumber;
}

FileInfoClass::FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                             const FTIME_T* time, const char* user, const char* group,
                             const char* permissions) {
    Init(nullptr, name, size, attributes, time, user, group, permissions);
}

// Every member made once, in place: listings make millions of these.
FileInfoClass::FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                             const FTIME_T* time, const char* user, const char* group,
                             const char* permissions, CString&& shownName)
    : name(name),
      attributes(attributes),
      size(size),
      user(user ? user : kNoOwner),
      group(group ? group : kNoOwner),
      permissions(permissions) {
    // The initializer list leaves out spec, ref, data, linkCount and fileNumber; a new entry has
    // them as none or 0 already.
    SetListingTimeOrZero(modTime, time);
    displayName = std::move(shownName);
}

// Unlike the pointer forms, this one puts no blank in for an empty user or group: the views are
// taken as they come. The display name stays unset until the caller gives one.
FileInfoClass::FileInfoClass(std::string_view name, std::uint64_t size, std::uint32_t attributes,
                             const FTIME_T& time, std::string_view user, std::string_view group,
                             std::string_view permissions)
    : name(name), attributes(attributes), size(size), user(user), group(group), permissions(permissions) {
    CMacFS::FTimeToUTC(time, modTime);
}

FileInfoClass::FileInfoClass(const plat::FSSpec* spec, const char* name, std::uint64_t size,
                             std::uint32_t attributes, const FTIME_T* time) {
    Init(spec, name, size, attributes, time, nullptr, nullptr, nullptr);
}

FileInfoClass::FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                             const plat::UString* displayName, const FTIME_T* time,
                             const char* user, const char* group) {
    Init(nullptr, name, size, attributes, time, user, group, nullptr);
    // Init has already tried the name itself as the display name, and the given one replaces that.
    // Moved above Init, this value would be cleared by FillTexts.
    this->displayName = CString(displayName);
}

FileInfoClass::FileInfoClass(const char* name, std::uint64_t size, std::uint32_t attributes,
                             const plat::UString* displayName, const plat::UTCDateTime* time,
                             const char* user, const char* group) {
    Init(nullptr, name, size, attributes, time, user, group, nullptr);
    this->displayName = CString(displayName);
}

// The copy gets its own FSSpec and FSRef but shares the data object. The display name is bound to
// this entry's name, not the other's, which may be destroyed earlier. That relies on name being
// declared before displayName, since members are initialized in the order of declaration.
FileInfoClass::FileInfoClass(const FileInfoClass& other)
    : spec(CopyOrNone(other.spec.get())),
      ref(CopyOrNone(other.ref.get())),
      name(other.name),
      displayName(&this->name, other.displayName),
      attributes(other.attributes),
      linkCount(other.linkCount),
      modTime(other.modTime),
      size(other.size),
      user(other.user),
      group(other.group),
      permissions(other.permissions),
      fileNumber(other.fileNumber),
      data(other.data) {}

// Attributes, link count, time, size and file number are plain copies, so the source still holds
// them afterwards. Don't take a moved-from entry for an empty one; call Init or Refill before
// using it again.
FileInfoClass::FileInfoClass(FileInfoClass&& other) noexcept
    : spec(std::move(other.spec)),
      ref(std::move(other.ref)),
      name(std::move(other.name)),
      displayName(&this->name, std::move(other.displayName)),
      attributes(other.attributes),
      linkCount(other.linkCount),
      modTime(other.modTime),
      size(other.size),
      user(std::move(other.user)),
      group(std::move(other.group)),
      permissions(std::move(other.permissions)),
      fileNumber(other.fileNumber),
      data(std::move(other.data)) {}

FileInfoClass& FileInfoClass::operator=(FileInfoClass&& other) noexcept {
    // Without this test an entry moved onto itself would have its texts moved onto themselves,
    // which may lose them.
    if (this == &other) return *this;
    spec = std::move(other.spec);
    ref = std::move(other.ref);
    name = std::move(other.name);
    // Only the value is taken over. A binding to the other entry's name would dangle once that
    // entry is destroyed.
    displayName.TakeValue(std::move(other.displayName));
    attributes = other.attributes;
    modTime = other.modTime;
    size = other.size;
    user = std::move(other.user);
    group = std::move(other.group);
    permissions = std::move(other.permissions);
    fileNumber = other.fileNumber;
    linkCount = other.linkCount;
    data = std::move(other.data);
    return *this;
}

// The entry still holds the values of an earlier line, so each field must be set or reset here. A
// field added to the class needs a line in both Refill forms, in Init and in FillTexts, or old
// values show up in new entries.
void FileInfoClass::Refill(const char* name, std::uint64_t size, std::uint32_t attributes,
                           const FTIME_T* time, const char* user, const char* group,
                           const char* permissions, CString&& shownName) {
    spec.reset();
    ref.reset();
    data.reset();
    this->name = name;
    displayName = std::move(shownName);
    this->attributes = attributes;
    SetListingTimeOrZero(modTime, time);
    this->size = size;
    this->user = user ? user : kNoOwner;
    this->group = group ? group : kNoOwner;
    this->permissions = permissions;
    fileNumber = 0;
    linkCount = 0;
}

void FileInfoClass::Refill(std::string_view name, std::uint64_t size, std::uint32_t attributes,
                           const FTIME_T& time, std::string_view user, std::string_view group,
                           std::string_view permissions) {
    spec.reset();
    ref.reset();
    data.reset();
    this->name.Assign(name);
    // The old display name belonged to the earlier line and must not outlive it.
    displayName = nullptr;
    this->attributes = attributes;
    CMacFS::FTimeToUTC(time, modTime);
    this->size = size;
    this->user.Assign(user);
    this->group.Assign(group);
    this->permissions.Assign(permissions);
    fileNumber = 0;
    linkCount = 0;
}

FileInfoClass& FileInfoClass::operator=(const FileInfoClass& other) {
    if (this == &other) return *this;
    // Copies first and then moves the copy in, so an exception while copying leaves this entry
    // with its old content.
    FileInfoClass copy(other);
    *this = std::move(copy);
    return *this;
}

void FileInfoClass::Init() {
    spec.reset();
    ref.reset();
    data.reset();
    name = "";
    displayName = CString();
    attributes = 0;
    size = 0;
    user = kNoOwner;
    group = kNoOwner;
    permissions = "";
    fileNumber = 0;
    linkCount = 0;
}

void FileInfoClass::Init(const plat::FSSpec* spec, const char* name, std::uint64_t size,
                         std::uint32_t attributes, const plat::UTCDateTime* time,
                         const char* user, const char* group, const char* permissions) {
    // Must come first: it drops the FSSpec and zeroes size and attributes, which the lines below
    // then set. For the same reason `spec` must not point at this entry's own FSSpec, which is
    // gone before SetInfo could copy it.
    FillTexts(name, user, group, permissions);
    SetInfo(spec);
    this->size = size;
    this->attributes = attributes;
    modTime = TimeOrZero(time);
}

void FileInfoClass::Init(const plat::FSSpec* spec, const char* name, std::uint64_t size,
                         std::uint32_t attributes, const FTIME_T* time, const char* user,
                         const char* group, const char* permissions) {
    // The converted value is a plat::UTCDateTime, so the call below picks the other overload and
    // does not come back here.
    plat::UTCDateTime converted = ListingTimeOrZero(time);
    Init(spec, name, size, attributes, &converted, user, group, permissions);
}

void FileInfoClass::FillTexts(const char* name, const char* user, const char* group,
                              const char* permissions, bool asciiDisplayName) {
    // Init() without its texts: each is set once below (listings fill millions of entries).
    spec.reset();
    ref.reset();
    data.reset();
    attributes = 0;
    size = 0;
    fileNumber = 0;
    linkCount = 0;
    // Cleared before the name changes and derived again only once the new name is in place,
    // because ShowTheNameIfAscii works from that name.
    displayName = CString();
    this->name = name;
    this->user = user ? user : kNoOwner;
    this->group = group ? group : kNoOwner;
    this->permissions = permissions;
    // Read as ASCII: a name with a byte above 127 gets no display name here;
    // the listing code gives such names one in the server's encoding.
    if (asciiDisplayName) displayName.ShowTheNameIfAscii();
}

void FileInfoClass::SetInfo(const plat::FSSpec* spec) {
    // The copy is made before the old FSSpec is freed, so passing the entry's own one works here.
    this->spec = CopyOrNone(spec);
}

void FileInfoClass::SetRef(const plat::FSRef* ref) {
    this->ref = CopyOrNone(ref);
}

void FileInfoClass::SetData(std::shared_ptr<const plat::Value> object) {
    data = std::move(object);
}

void FileInfoClass::SetTime(const FTIME_T* time) {
    // The constructors and Init differ: there a null time gives the zero time.
    if (time) modTime = CMacFS::FTimeToUTC(*time);
}

// Works in local variables and writes to the entry only after both file-system calls have
// succeeded, so a false result leaves ref, attributes, size and `name` as they were. The entry's
// own name is not updated unless `name` points at it.
bool FileInfoClass::ResolveFSSpec(XString* name, ESizeCalcSize sizeMode) {
    if (!spec) return false;
    // One byte more than the longest path, for the terminating zero.
    char path[kMaxPathBytes + 1];
    if (!CMacFS::GetRealPath(*spec, path, sizeof path)) return false;
    plat::FSRef resolved{path};
    std::uint32_t newAttributes = 0;
    std::uint64_t newSize = 0;
    if (!CMacFS::GetAttrAndSize(resolved, newAttributes, &newSize, sizeMode, nullptr, nullptr))
        return false;
    ref = std::make_unique<plat::FSRef>(std::move(resolved));
    // The path "/Users/docs" gives "docs", and the root "/" gives "/". The local string is needed
    // because LastPathComponent may cut a trailing slash from the string it is called on.
    if (name) {
        XString full(path);
        *name = full.LastPathComponent();
    }
    attributes = newAttributes;
    size = newSize;
    return true;
}

// --- CFileInfoList ---

CFileInfoList::CFileInfoList(const CFileInfoList& other) {
    AppendCopiesOf(other);
}

CFileInfoList& CFileInfoList::operator=(const CFileInfoList& other) {
    if (this == &other) return *this;  // RemoveAll would empty the source too
    RemoveAll();
    AppendCopiesOf(other);
    return *this;
}

CFileInfoList::CFileInfoList(CFileInfoList&& other) noexcept
    : entries_(std::move(other.entries_)), count_(other.count_), cursorIndex_(0) {
    // A moved-from deque is valid but not guaranteed to be empty. Clearing it makes it agree with
    // the count of 0 set next.
    other.entries_.clear();
    other.count_ = 0;
    other.cursorIndex_ = 0;
}

CFileInfoList& CFileInfoList::operator=(CFileInfoList&& other) noexcept {
    if (this == &other) return *this;
    RemoveAll();
    // This deque is empty after RemoveAll, so the swap leaves the other list with an empty one.
    entries_.swap(other.entries_);
    count_ = other.count_;
    other.count_ = 0;
    other.cursorIndex_ = 0;
    ResetCursor();
    return *this;
}

CFileInfoList::~CFileInfoList() {
    RemoveAll();
}

void CFileInfoList::AppendCopiesOf(const CFileInfoList& other) {
    // The two lists own separate entries afterwards, so a pointer got from one must not be passed
    // to RemoveItem of the other.
    for (const auto& entry : other.entries_) Add(new FileInfoClass(*entry));
    ResetCursor();
}

// The list deletes the entry later, so it must come from new and must not be held by a list or
// another owner already. On false nothing was taken.
bool CFileInfoList::Add(FileInfoClass* entry) {
    if (!entry) return false;
    // A cursor that ran off the end now stands on this entry, so reading on finds it.
    entries_.emplace_back(entry);
    ++count_;
    return true;
}

bool CFileInfoList::InsertAtTop(FileInfoClass* entry) {
    if (!entry) return false;
    entries_.emplace_front(entry);
    ++count_;
    // Every entry has moved up one index, so the old cursor value would now stand for a different
    // entry.
    ResetCursor();
    return true;
}

// With three entries and the cursor at 0, reading 0, 1 and 2 in turn moves the cursor to 1, 2 and
// 3; reading 3 then fails and leaves it at 3. Starting at index 1 instead, each read is one ahead,
// and the cursor steps onto the entry just read. An index anywhere else is served without moving
// the cursor.
bool CFileInfoList::Get(FileInfoClass*& out, int& index) {
    const int i = index;
    // Increased before the tests, so a caller's loop moves on after a failure too. `out` is
    // written only on success.
    index = i + 1;
    if (i < 0) return false;
    if (i == cursorIndex_) {
        if (i >= count_) return false;
        ++cursorIndex_;
    } else if (i == cursorIndex_ + 1) {
        // One ahead: the cursor steps onto this entry (or off the end).
        if (cursorIndex_ >= count_) return false;
        // Moves before the range test on purpose of the rule above: with two entries and the
        // cursor at 1, reading index 2 fails but leaves the cursor at 2, the end.
        ++cursorIndex_;
        if (i >= count_) return false;
    } else if (i >= count_) {
        return false;
    }
    out = entries_[static_cast<std::size_t>(i)].get();
    return true;
}

void CFileInfoList::RemoveItem(FileInfoClass* entry) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Compares addresses, not contents, so an equal entry at another address stays and a
        // pointer the list does not hold removes nothing.
        if (it->get() != entry) continue;
        entries_.erase(it);
        --count_;
        // The erase has invalidated the iterator, so the loop must not go on. An entry is held at
        // most once, so nothing is missed.
        break;
    }
    ResetCursor();
}

void CFileInfoList::RemoveFirstItem() {
    if (!entries_.empty()) {
        entries_.pop_front();
        --count_;
    }
    ResetCursor();
}

std::unique_ptr<FileInfoClass> CFileInfoList::ReleaseLast() {
    if (entries_.empty()) return nullptr;
    // Taken out first, so pop_back destroys an empty pointer and not the entry.
    std::unique_ptr<FileInfoClass> entry = std::move(entries_.back());
    entries_.pop_back();
    count_ = static_cast<int>(entries_.size());
    ResetCursor();
    return entry;
}

void CFileInfoList::RemoveAll() {
    entries_.clear();
    count_ = 0;
    ResetCursor();
}

FileInfoClass* CFileInfoList::FileExist(const char* name) const {
    // strcmp must not be given a null pointer.
    if (!name) return nullptr;
    for (const auto& entry : entries_)
        if (std::strcmp(entry->name.c_str(), name) == 0) return entry.get();
    return nullptr;
}

// Entries made without a file number hold 0, so a search for 0 finds the first of those and does
// not identify an item.
FileInfoClass* CFileInfoList::FileExist(std::uint64_t fileNumber) const {
    for (const auto& entry : entries_)
        if (entry->fileNumber == fileNumber) return entry.get();
    return nullptr;
}

FileInfoClass* CFileInfoList::FileExist(const plat::UString* displayName) const {
    for (const auto& entry : entries_)
        if (entry->displayName.IsValueTheSame(displayName)) return entry.get();
    return nullptr;
}

FileInfoClass* CFileInfoList::Find(const char* name) const {
    for (const auto& entry : entries_)
        if (entry->name == name) return entry.get();
    return nullptr;
}

FileInfoClass* CFileInfoList::Find(const plat::UString* displayName) const {
    // A none display name never matches here, not even a null argument.
    if (!displayName) return nullptr;
    return FileExist(displayName);
}

void CFileInfoList::SetUpDirTime(const plat::UTCDateTime* time) {
    // Writes to the first entry whatever its name is, so the caller must know that the
    // parent-folder entry is there.
    if (!entries_.empty() && time) entries_.front()->modTime = *time;
}

void CFileInfoList::SetUpDirTime(const FTIME_T* time) {
    if (!entries_.empty() && time && entries_.front()->name == kParentFolderName) entries_.front()->SetTime(time);
}

void CFileInfoList::SetUpDirInfo(const plat::FSSpec* spec) {
    // Also goes by position alone. A null `spec` removes the stored FSSpec, whereas a null time in
    // SetUpDirTime changes nothing.
    if (!entries_.empty()) entries_.front()->SetInfo(spec);
}
