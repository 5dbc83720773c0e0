// The path model of the S3 client. The top folder "/" holds the account's
// buckets, "/bucket" is a bucket's root and "/bucket/a/b" the folder whose
// keys begin with "a/b/". A folder is a key prefix ending in "/", kept by
// the keys below it or by its placeholder, the empty object "a/b/".
#pragma once

#include <cstddef>
#include <string>

namespace s3 {

inline constexpr char kSeparator = '/';
inline constexpr const char* kTopFolder = "/";

// A path split into its bucket (empty at "/") and the key after it (no
// leading "/"; empty at a bucket's root; a trailing "/" is dropped).
struct SObjectPath {
    std::string bucket;
    std::string key;
};
SObjectPath SplitPath(const std::string& path);

// `name` made absolute: as it stands when it begins with "/", else below `folder`.
std::string AbsolutePath(const std::string& name, const std::string& folder);

// The folder a change from `folder` to `argument` leads to: an absolute
// path, ".." for the parent or names below; "." and empty segments are
// skipped and ".." goes up, never above "/". No trailing "/" but at "/".
std::string ChangedFolder(const std::string& folder, const std::string& argument);
std::string ParentFolder(const std::string& folder);
// Whether `ancestor` is `folder` or a folder above it.
bool IsWithin(const std::string& folder, const std::string& ancestor);

// The key prefix of a folder within its bucket: "" at the bucket's root,
// else "a/b/".
std::string FolderPrefix(const std::string& folder);
// The path of a folder's placeholder key: the key and a "/".
std::string FolderKey(const std::string& key);

// 1 when the text holds an upper-case letter, else 0 (also for null or "").
int ContainsUpperCaseLetters(const char* text);

// Whether a new folder typed in the bucket list can be a bucket: at least
// kShortestBucketName characters, accepted by the library's bucket-name
// check (path style) and without upper-case letters.
inline constexpr std::size_t kShortestBucketName = 3;
bool IsValidNewBucketName(const std::string& name);

// Whether a name taken from a key can stand for one item of a folder: the
// rule every protocol keeps (IsUsableRemoteName). Other names are never
// listed, so no key becomes a local path outside the folder it goes to.
bool IsUsableName(const std::string& name);

// `text` with every byte but letters, digits, "-", "_", ".", "~" and those
// of `kept` %-encoded, a space as "%20"; the dots of a part "." or ".." are
// encoded too ("%2E"), so that no one on the way drops them. A key in a request's path keeps its
// "/"; the source of a copy also keeps the characters that decoding leaves
// as they are (some servers decode it with less than the whole rule), but
// never "+", which the service reads as a space there.
inline constexpr const char* kPathKept = "/";
inline constexpr const char* kCopySourceKept = "/!$&'()*,:;=@";
std::string UrlEncoded(const std::string& text, const char* kept);

// The free-name candidates of a copy of `key` onto itself: "key copy",
// then "key copy 2" up to "key copy 23".
inline constexpr int kCopyCandidates = 23;
std::string CopyCandidate(const std::string& key, int attempt);

}  // namespace s3
