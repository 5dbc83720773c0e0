/*
 * Turns the connection record into its two stored forms and back, and handles its copying and
 * proxy text. Both writers scramble the account first, so a refused account stops them before a
 * record is built. Both readers lay what they find over fields that stand at their defaults, so an
 * absent value simply leaves its default. The dictionary form finds values by key, whereas the
 * binary form relies on BinaryDescription and the reader table in ReadBinaryDescription keeping
 * the same order.
 */
#include "core/ServerInfo.h"

#include <algorithm>
#include <type_traits>

#include "core/Codecs.h"
#include "core/MacFS.h"

// --- Construction, copying, proxy fields ---

CServerInfo::CServerInfo() = default;

CServerInfo::CServerInfo(const plat::Value& description) {
    if (const plat::Dictionary* dictionary = description.AsDictionary()) ReadDictionary(*dictionary);
}

CServerInfo::CServerInfo(const char* buffer, unsigned int length) {
    // A damaged record keeps what could be read; callers that must know use
    // ReadBinaryDescription themselves.
    (void)ReadBinaryDescription(buffer, length);
}

// The base copy takes favorid along, so it is cleared afterwards; a new copy has no earlier value
// to keep, unlike the target of an assignment.
CServerInfo::CServerInfo(const CServerInfo& other) : SServerFields(other) {
    favorid = 0;
}

CServerInfo& CServerInfo::operator=(const CServerInfo& other) {
    if (this == &other) return *this;
    const std::int64_t keptFavorid = favorid;
    SServerFields::operator=(other);
    favorid = keptFavorid;
    return *this;
}

CServerInfo::~CServerInfo() = default;

void CServerInfo::Init() {
    // Assigned from a named object: GCC 12's optimiser reports the fields of
    // a temporary as maybe-uninitialised.
    const SServerFields fresh;
    // This is the base's assignment, so favorid is reset too, where CServerInfo's own operator
    // would keep it, and the record lets go of its address-book object.
    static_cast<SServerFields&>(*this) = fresh;
}

// Looks for the ":" only behind the "@", so a port in the host part does no harm: "gate:80@joe:pw"
// has its "@" at 7 and splits into "gate:80", "joe" and "pw".
bool CServerInfo::GetProxyInfo(XString& host, XString& user, XString& password) const {
    const int at = proxy.Find('@');
    if (at < 0) return false;
    // A single character before "@" is not taken as a host.
    constexpr int kMinHostLength = 2;
    // Stored before the ":" is looked for, so a false result for a missing ":" still changes
    // `host` but leaves `user` and `password` as they were.
    host = at >= kMinHostLength ? proxy.Left(at) : XString("");
    const XString afterAt = proxy.Mid(at + 1);
    const int colon = afterAt.Find(':');
    if (colon < 0) return false;
    user = afterAt.Left(colon);
    password = afterAt.Mid(colon + 1);
    return true;
}

// Builds the form GetProxyInfo takes apart. Nothing is escaped, so an "@" or ":" inside a part can
// move the place where the text is split.
bool CServerInfo::SetProxyInfo(const char* host, const char* user, const char* password) {
    proxy = XString(host) + "@" + XString(user) + ":" + XString(password);
    return true;
}

// Splits `fire` into its two bytes: 0x02FF gives method 255 and writes 2 to `extended`, while
// 0x0205 gives method 5 and leaves the caller's `extended` as it was.
unsigned CServerInfo::GetPxMethod(unsigned* extended) const {
    constexpr unsigned kByteMask = 0xFF;
    constexpr unsigned kExtendedShift = 8;
    const unsigned method = fire & kByteMask;
    if (method == kProxyTryAll && extended) *extended = (fire >> kExtendedShift) & kByteMask;
    return method;
}

// The reverse of GetPxMethod: method 255 with extended 2 gives 0x0200 | 0xFF = 0x02FF. Both values
// must fit in a byte, since a larger method would run into the extended byte.
std::uint16_t CServerInfo::ConvertPxMethod(unsigned method, unsigned extended) {
    constexpr unsigned kExtendedShift = 8;
    return static_cast<std::uint16_t>((extended << kExtendedShift) | method);
}

// --- Helpers shared by both persisted forms ---

namespace {

// Numbers travel as their little-endian bytes.
template <typename T>
void AppendLittleEndian(plat::Data& out, T value) {
    if constexpr (std::is_same_v<T, bool>) {
        out.push_back(value ? 1 : 0);
    } else {
        using Unsigned = std::make_unsigned_t<T>;
        const auto bits = static_cast<Unsigned>(value);
        // Shifting the value instead of copying its memory gives the same bytes on any processor:
        // the 16-bit 90 becomes 5A 00, and 0x08000100 becomes 00 01 00 08.
        for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

template <typename T>
plat::Data LittleEndianBytes(T value) {
    plat::Data bytes;
    AppendLittleEndian(bytes, value);
    return bytes;
}

// Copies up to the field's width from `bytes` into the field from its lowest
// byte; bytes the value lacks keep the field's current value.
template <typename T>
void OverlayLittleEndian(T& field, const std::uint8_t* bytes, std::size_t count) {
    if constexpr (std::is_same_v<T, bool>) {
        if (count > 0) field = bytes[0] != 0;
    } else {
        using Unsigned = std::make_unsigned_t<T>;
        // Starting from the field's value keeps the bytes that are not supplied: 0x1234 overlaid
        // with the single byte 05 becomes 0x1205. Bytes beyond the field's width are ignored.
        auto bits = static_cast<Unsigned>(field);
        for (std::size_t i = 0; i < std::min(count, sizeof(T)); ++i) {
            const auto shift = 8 * i;
            // Clears one byte of the field for the next line to fill. The inner cast comes before
            // the shift because a 64-bit field needs shifts up to 56.
            bits = static_cast<Unsigned>(bits & ~(static_cast<Unsigned>(0xFF) << shift));
            bits = static_cast<Unsigned>(bits | (static_cast<Unsigned>(bytes[i]) << shift));
        }
        field = static_cast<T>(bits);
    }
}

// The account as written: scrambled, the record's own copy untouched.
std::optional<XString> ScrambledAccount(const XString& account) {
    XString scrambled = account;
    // EncodePass works in place, hence the copy above. Its refusal is passed on as nullopt, on
    // which both writers give up.
    if (!EncodePass(scrambled)) return std::nullopt;
    return scrambled;
}

XString UnscrambledAccount(XString stored) {
    // Damaged Base64 leaves what could be decoded; the stored form has no
    // better reading.
    (void)DecodePass(stored);
    return stored;
}

// The local folder's POSIX path, or "" when it cannot be formed.
plat::UString LocalFolderPath(const plat::FSSpec& local) {
    constexpr std::int16_t kDisksRootVolume = 0;
    // Volume 0 is also the default of `local`, so a record without a folder is written as "" and
    // SetLocalFolder then leaves the reader's default standing.
    if (local.volume == kDisksRootVolume) return plat::UString();
    CString path;
    if (!CMacFS::SpecToNSPath(local, path) || !path.Get()) return plat::UString();
    return *path.Get();
}

// Sets `local` from a stored path that names an existing folder; anything
// else leaves it as it is.
void SetLocalFolder(const plat::UString& path, plat::FSSpec& local) {
    if (path.Empty()) return;
    // Resolved into a scratch spec, so a failure cannot leave `local` half changed. A stored path
    // may name a folder that has since gone, or a file.
    plat::FSSpec spec;
    if (CMacFS::NSPathToSpec(path, spec) && CMacFS::IsFolder(spec)) local = spec;
}

}  // namespace

// --- Dictionary form ---

namespace {

// These keys are part of the stored format: if the spelling or case of one changes, values stored
// under the old key are no longer found.
constexpr const char* kKeyName = "name";
constexpr const char* kKeyAddr = "addr";
constexpr const char* kKeyUser = "user";
constexpr const char* kKeyPass = "pass";
constexpr const char* kKeyAcc = "acc";
constexpr const char* kKeyRemote = "remote";
constexpr const char* kKeyLocal = "local";
constexpr const char* kKeyPassive = "passive";
constexpr const char* kKeyFire = "fire";
constexpr const char* kKeyRemember = "remember";
constexpr const char* kKeyUnicode = "unicode";
constexpr const char* kKeyPercent = "percent";
constexpr const char* kKeyAlive = "alive";
constexpr const char* kKeyKeepsec = "keepsec";
constexpr const char* kKeyListla = "listla";
constexpr const char* kKeyProxy = "proxy";
constexpr const char* kKeyFavorid = "favorid";
constexpr const char* kKeyGetfile = "getfile";
constexpr const char* kKeyIcon = "icon";
constexpr const char* kKeyIndex = "index";
constexpr const char* kKeyLocalset = "localset";
constexpr const char* kKeyProtocol = "protocol";
constexpr const char* kKeySetperm = "setperm";
constexpr const char* kKeyPermval = "permval";
constexpr const char* kKeyShortname = "shortname";
constexpr const char* kKeyProtc = "protc";
constexpr const char* kKeyHttpUrl = "HttpUrl";
constexpr const char* kKeyOSType = "OSType";

// Only the method travels, not the extended method in the high byte.
constexpr std::uint16_t kProxyMethodMask = 0xFF;

// An unset string leaves its row out.
void PutString(plat::Dictionary& dictionary, const char* key, const CString& text) {
    // On reading, a missing row leaves the field's default: an unset `name` comes back unset, but
    // an unset `remote` comes back as a set, empty string.
    if (const plat::UString* str = text.Get()) dictionary[key] = *str;
}

const plat::UString* FindString(const plat::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : found->second.AsString();
}

const plat::Data* FindData(const plat::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : found->second.AsData();
}

void ReadString(const plat::Dictionary& dictionary, const char* key, CString& field) {
    if (const plat::UString* str = FindString(dictionary, key)) field = *str;
}

void ReadText(const plat::Dictionary& dictionary, const char* key, XString& field) {
    if (const plat::Data* data = FindData(dictionary, key)) field = XString(*data);
}

template <typename T>
void ReadNumber(const plat::Dictionary& dictionary, const char* key, T& field) {
    if (const plat::Data* data = FindData(dictionary, key)) OverlayLittleEndian(field, data->data(), data->size());
}

}  // namespace

std::optional<plat::Dictionary> CServerInfo::Description() const {
    std::optional<XString> account = ScrambledAccount(acc);
    if (!account) return std::nullopt;
    plat::Dictionary d;
    PutString(d, kKeyName, name);
    d[kKeyAddr] = addr.Description();
    d[kKeyUser] = user.Description();
    d[kKeyPass] = pass.Description();
    d[kKeyAcc] = account->Description();
    PutString(d, kKeyRemote, remote);
    d[kKeyLocal] = LocalFolderPath(local);
    d[kKeyPassive] = LittleEndianBytes(passive);
    // Narrowed to one byte, so the extended method is lost on the way: 0x02FF is stored as FF and
    // reads back as 0x00FF.
    d[kKeyFire] = LittleEndianBytes(static_cast<std::uint8_t>(fire & kProxyMethodMask));
    d[kKeyRemember] = LittleEndianBytes(remember);
    d[kKeyUnicode] = LittleEndianBytes(unicode);
    d[kKeyPercent] = LittleEndianBytes(percent);
    d[kKeyAlive] = LittleEndianBytes(alive);
    d[kKeyKeepsec] = LittleEndianBytes(keepsec);
    d[kKeyListla] = LittleEndianBytes(listla);
    d[kKeyProxy] = proxy.Description();
    d[kKeyFavorid] = LittleEndianBytes(std::int64_t{0});
    PutString(d, kKeyGetfile, getfile);
    PutString(d, kKeyIcon, icon);
    d[kKeyIndex] = LittleEndianBytes(index);
    d[kKeyLocalset] = LittleEndianBytes(localset);
    d[kKeyProtocol] = LittleEndianBytes(protocol);
    d[kKeySetperm] = LittleEndianBytes(setperm);
    d[kKeyPermval] = LittleEndianBytes(permval);
    PutString(d, kKeyShortname, shortname);
    d[kKeyProtc] = LittleEndianBytes(protc);
    d[kKeyHttpUrl] = HttpUrl.Description();
    d[kKeyOSType] = LittleEndianBytes(OSType);
    return d;
}

void CServerInfo::ReadDictionary(const plat::Dictionary& d) {
    ReadString(d, kKeyName, name);
    ReadString(d, kKeyRemote, remote);
    ReadString(d, kKeyGetfile, getfile);
    ReadString(d, kKeyIcon, icon);
    ReadString(d, kKeyShortname, shortname);
    if (const plat::UString* path = FindString(d, kKeyLocal)) SetLocalFolder(*path, local);
    ReadText(d, kKeyAddr, addr);
    ReadText(d, kKeyUser, user);
    ReadText(d, kKeyPass, pass);
    ReadText(d, kKeyAcc, acc);
    // Runs even when the "acc" row is missing, so this method suits only a record still at its
    // defaults, as in the constructor; elsewhere it would unscramble an account that is already
    // plain.
    acc = UnscrambledAccount(acc);
    ReadText(d, kKeyProxy, proxy);
    ReadText(d, kKeyHttpUrl, HttpUrl);
    ReadNumber(d, kKeyPassive, passive);
    ReadNumber(d, kKeyFire, fire);
    ReadNumber(d, kKeyRemember, remember);
    ReadNumber(d, kKeyUnicode, unicode);
    ReadNumber(d, kKeyPercent, percent);
    ReadNumber(d, kKeyAlive, alive);
    ReadNumber(d, kKeyKeepsec, keepsec);
    ReadNumber(d, kKeyIndex, index);
    ReadNumber(d, kKeyLocalset, localset);
    ReadNumber(d, kKeyProtocol, protocol);
    ReadNumber(d, kKeySetperm, setperm);
    ReadNumber(d, kKeyPermval, permval);
    ReadNumber(d, kKeyProtc, protc);
    ReadNumber(d, kKeyOSType, OSType);
    // "listla" and "favorid" are written but never applied: both stay 0.
}

// --- Binary form ---

namespace {

// Has to match the calls in BinaryDescription and the reader table. A new entry belongs at the
// end, because an older record is recognised only by how many entries it holds.
constexpr std::size_t kBinaryEntryCount = 28;
// Older records end after entry 25, 26 or 27.
constexpr std::size_t kEntriesInOldestRecords = 25;
constexpr std::size_t kEntryCountBytes = 4;
constexpr std::size_t kUTF16UnitBytes = 2;

// Appends entries: a 32-bit little-endian byte count, then the bytes.
class BinaryRecordWriter {
public:
    explicit BinaryRecordWriter(plat::Data& out) : out_(out) {}

    // An empty value still writes its count, four zero bytes, because the reader knows an entry by
    // its position alone.
    void Bytes(const std::uint8_t* bytes, std::size_t count) {
        AppendLittleEndian(out_, static_cast<std::uint32_t>(count));
        out_.insert(out_.end(), bytes, bytes + count);
    }
    void Text(const XString& text) {
        Bytes(reinterpret_cast<const std::uint8_t*>(text.str().data()), text.Length());
    }
    // UTF-16 units, little-endian, no terminator; an absent string is empty.
    void Unicode(const plat::UString* str) {
        // Gathered separately because the count has to precede the units. "ab" becomes 04 00 00 00
        // 61 00 62 00: the count is in bytes, not units.
        plat::Data units;
        if (str) {
            for (char16_t unit : str->Units()) AppendLittleEndian(units, static_cast<std::uint16_t>(unit));
        }
        Bytes(units.data(), units.size());
    }
    template <typename T>
    void Number(T value) {
        const plat::Data bytes = LittleEndianBytes(value);
        Bytes(bytes.data(), bytes.size());
    }

private:
    plat::Data& out_;
};

// A view into the reader's buffer, valid only while that buffer lives; the functions that convert
// an entry copy what they keep.
struct BinaryEntry {
    const std::uint8_t* bytes;
    std::size_t count;
};

// Takes entries from a buffer; never looks outside it.
class BinaryRecordReader {
public:
    BinaryRecordReader(const char* buffer, unsigned int length)
        : data_(reinterpret_cast<const std::uint8_t*>(buffer)), length_(buffer ? length : 0) {}

    bool AtEnd() const { return position_ >= length_; }

    // Nothing when the record ends inside the entry's count or bytes.
    std::optional<BinaryEntry> Next() {
        // Cannot wrap below zero, as `position_` moves only by amounts already checked against
        // what is left.
        const std::size_t left = length_ - position_;
        if (left < kEntryCountBytes) return std::nullopt;
        std::uint32_t count = 0;
        OverlayLittleEndian(count, data_ + position_, kEntryCountBytes);
        // Compared by subtraction, since adding to a huge stored count could overflow a 32-bit
        // std::size_t. With 10 bytes left, a count of 6 passes and 7 is refused.
        if (count > left - kEntryCountBytes) return std::nullopt;
        BinaryEntry entry{data_ + position_ + kEntryCountBytes, count};
        // Advances by the stored count, not by what the field can use, so an entry of unexpected
        // width still leaves the next one in place.
        position_ += kEntryCountBytes + count;
        return entry;
    }

private:
    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t position_ = 0;
};

XString EntryText(const BinaryEntry& entry) {
    // The text ends at its first zero byte, as every text of the record does.
    const std::string bytes(reinterpret_cast<const char*>(entry.bytes), entry.count);
    return XString(bytes.c_str());
}

// N / 2 units; an odd last byte is ignored.
plat::UString EntryUnicode(const BinaryEntry& entry) {
    std::u16string units(entry.count / kUTF16UnitBytes, u'\0');
    // Built byte by byte, so the units need not be aligned in the buffer and the host's byte order
    // does not matter.
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint16_t unit = 0;
        OverlayLittleEndian(unit, entry.bytes + i * kUTF16UnitBytes, kUTF16UnitBytes);
        units[i] = static_cast<char16_t>(unit);
    }
    return plat::UString(std::move(units));
}

template <typename T>
void ReadEntryNumber(const BinaryEntry& entry, T& field) {
    OverlayLittleEndian(field, entry.bytes, entry.count);
}

}  // namespace

bool CServerInfo::BinaryDescription(plat::Data& buffer, unsigned short& length) const {
    buffer.clear();
    length = 0;
    std::optional<XString> account = ScrambledAccount(acc);
    if (!account) return false;
    const plat::UString localPath = LocalFolderPath(local);
    BinaryRecordWriter w(buffer);
    // The order of these calls is the format: entries carry no names, and the n-th call here is
    // read by the n-th row in ReadBinaryDescription.
    w.Unicode(name.Get());
    w.Text(addr);
    w.Text(user);
    w.Text(pass);
    w.Text(*account);
    w.Unicode(remote.Get());
    w.Unicode(&localPath);
    w.Number(passive);
    w.Number(static_cast<std::uint8_t>(fire & kProxyMethodMask));
    w.Number(remember);
    w.Number(unicode);
    w.Number(percent);
    w.Number(alive);
    w.Number(keepsec);
    w.Number(listla);
    w.Text(proxy);
    w.Number(std::int64_t{0});  // favorid
    w.Unicode(getfile.Get());
    w.Unicode(icon.Get());
    w.Number(index);
    w.Number(localset);
    w.Number(protocol);
    w.Number(setperm);
    w.Number(permval);
    w.Unicode(shortname.Get());
    w.Number(protc);
    w.Text(HttpUrl);
    w.Number(OSType);
    // Measured once everything is written. 65535 bytes still pass; one more would not fit the
    // 16-bit `length`, which then stays 0.
    if (buffer.size() > kMaxBinaryRecordLength) {
        buffer.clear();
        return false;
    }
    length = static_cast<unsigned short>(buffer.size());
    return true;
}

bool CServerInfo::ReadBinaryDescription(const char* buffer, unsigned int length) {
    // Clears the record's earlier content, so entries that turn out to be missing leave defaults
    // and not old values.
    Init();
    using EntryReader = void (*)(CServerInfo&, const BinaryEntry&);
    // Row i handles entry i + 1, so rows may not be moved or removed; even the empty favorid row
    // must hold its place. `listla` is applied here, although ReadDictionary leaves it alone.
    static constexpr EntryReader kReaders[kBinaryEntryCount] = {
        [](CServerInfo& r, const BinaryEntry& e) { r.name = EntryUnicode(e); },
        [](CServerInfo& r, const BinaryEntry& e) { r.addr = EntryText(e); },
        [](CServerInfo& r, const BinaryEntry& e) { r.user = EntryText(e); },
        [](CServerInfo& r, const BinaryEntry& e) { r.pass = EntryText(e); },
        [](CServerInfo& r, const BinaryEntry& e) { r.acc = UnscrambledAccount(EntryText(e)); },
        [](CServerInfo& r, const BinaryEntry& e) { r.remote = EntryUnicode(e); },
        [](CServerInfo& r, const BinaryEntry& e) { SetLocalFolder(EntryUnicode(e), r.local); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.passive); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.fire); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.remember); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.unicode); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.percent); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.alive); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.keepsec); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.listla); },
        [](CServerInfo& r, const BinaryEntry& e) { r.proxy = EntryText(e); },
        [](CServerInfo&, const BinaryEntry&) {},  // favorid: skipped by its count
        [](CServerInfo& r, const BinaryEntry& e) { r.getfile = EntryUnicode(e); },
        [](CServerInfo& r, const BinaryEntry& e) { r.icon = EntryUnicode(e); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.index); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.localset); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.protocol); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.setperm); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.permval); },
        [](CServerInfo& r, const BinaryEntry& e) { r.shortname = EntryUnicode(e); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.protc); },
        [](CServerInfo& r, const BinaryEntry& e) { r.HttpUrl = EntryText(e); },
        [](CServerInfo& r, const BinaryEntry& e) { ReadEntryNumber(e, r.OSType); },
    };
    BinaryRecordReader reader(buffer, length);
    for (std::size_t i = 0; i < kBinaryEntryCount; ++i) {
        // Tested only between entries: when the record ends exactly here, the remaining fields
        // keep their defaults. One to three leftover bytes are not an end, so Next fails on them
        // and the record counts as damaged.
        if (i >= kEntriesInOldestRecords && reader.AtEnd()) return true;
        std::optional<BinaryEntry> entry = reader.Next();
        if (!entry) return false;
        kReaders[i](*this, *entry);
    }
    // Bytes after entry 28 are not looked at, so a longer record is accepted as well.
    return true;
}
