// Signed links: a GET of one object that anyone holding the link may make
// until the link expires, signed with the connection's key pair.
#include "protocols/s3/CAmazonS3.h"

std::string CAmazonS3::QueryString(const char* name, std::int64_t expires) const {
    if (!name || !*name) return {};
    const s3::SObjectPath path = ItemPath(name);
    if (path.bucket.empty() || path.key.empty()) return {};
    std::string key = path.key;
    const std::string text = name;
    // A folder's link is the link of its placeholder.
    if (text.back() == s3::kSeparator) key = s3::FolderKey(key);
    const S3BucketContext context = BucketContext(path.bucket);
    std::string buffer(S3_MAX_AUTHENTICATED_QUERY_STRING_SIZE, '\0');
    if (S3_generate_authenticated_query_string(buffer.data(), &context, key.c_str(), expires, nullptr) != S3StatusOK)
        return {};
    buffer.resize(buffer.find('\0'));
    return buffer;
}
