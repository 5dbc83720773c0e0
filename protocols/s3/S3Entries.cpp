#include "protocols/s3/S3Entries.h"

#include <cstring>
#include <optional>

#include "platform/FileRef.h"
#include "protocols/s3/S3Paths.h"

namespace s3 {

namespace {

// The part of `key` after `prefix`; nothing when the key does not begin with it, for a key of
// another folder is no item of this one, whatever its name.
std::optional<std::string> AfterPrefix(const char* key, const std::string& prefix) {
    const std::string text = key ? key : "";
    if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return text.substr(prefix.size());
}

FileInfoClass* Entry(const std::string& name, std::uint64_t size, std::uint32_t attributes, std::int64_t time,
                     const char* owner, const DisplayName& shown) {
    const plat::UTCDateTime date = plat::UnixToUTCDateTime(time > 0 ? time : 0);
    auto* entry = new FileInfoClass(name.c_str(), size, attributes, static_cast<const plat::UString*>(nullptr), &date,
                                    owner ? owner : "", "");
    shown(*entry);
    // A name that converts to nothing shows as an empty text.
    if (!entry->displayName.ShowsTheName() && entry->displayName.Get() == nullptr)
        entry->displayName = CString(plat::UString());
    return entry;
}

}  // namespace

FileInfoClass* BucketEntry(const char* bucket, const char* owner, std::int64_t created, const DisplayName& shown) {
    return Entry(bucket ? bucket : "", 0, kFileAttrFolder | kFileAttrBucket, created, owner, shown);
}

int AddFolderPage(CFileInfoList& list, const std::string& prefix, int contentsCount,
                  const S3ListBucketContent* contents, int prefixCount, const char** prefixes,
                  const DisplayName& shown) {
    int skipped = 0;
    for (int i = 0; i < contentsCount; ++i) {
        const std::optional<std::string> after = AfterPrefix(contents[i].key, prefix);
        // The folder's own placeholder is no item of it.
        if (after && after->empty()) continue;
        const std::string name = after.value_or("");
        if (!after || !IsUsableName(name)) {
            ++skipped;
            continue;
        }
        list.Add(Entry(name, contents[i].size, 0, contents[i].lastModified, contents[i].ownerDisplayName, shown));
    }
    for (int i = 0; i < prefixCount; ++i) {
        const std::optional<std::string> after = AfterPrefix(prefixes[i], prefix);
        std::string name = after.value_or("");
        if (!name.empty() && name.back() == kSeparator) name.pop_back();
        if (!after || !IsUsableName(name)) {
            ++skipped;
            continue;
        }
        list.Add(Entry(name, 0, kFileAttrFolder, 0, nullptr, shown));
    }
    return skipped;
}

std::string NextMarker(bool truncated, const char* serviceMarker, int contentsCount,
                       const S3ListBucketContent* contents, int prefixCount, const char** prefixes) {
    if (!truncated) return {};
    // Some servers name the last object even when prefixes came after it: the
    // page's last name, whichever it is, is where the next one starts.
    std::string last = serviceMarker ? serviceMarker : "";
    if (contentsCount > 0 && contents[contentsCount - 1].key && last < contents[contentsCount - 1].key)
        last = contents[contentsCount - 1].key;
    if (prefixCount > 0 && prefixes[prefixCount - 1] && last < prefixes[prefixCount - 1]) last = prefixes[prefixCount - 1];
    return last;
}

}  // namespace s3
