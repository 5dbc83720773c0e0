/*
 * Cuts, joins and tests slash-separated paths as plain strings, with no network access and no
 * shared state. ChangedFolder makes its argument absolute through AbsolutePath, cuts the result
 * with Segments, resolves "." and ".." on a stack of kept parts and rebuilds the path with Joined;
 * ParentFolder is the same walk with ".." as the argument. SplitPath turns a path into the bucket
 * and key, and FolderPrefix adds the closing slash to that key.
 */
#include "protocols/s3/S3Paths.h"

#include <libs3.h>

#include <vector>

#include "core/LocalName.h"

namespace s3 {

namespace {

constexpr const char* kUp = "..";
constexpr const char* kHere = ".";
constexpr const char* kCopySuffix = " copy";

// Empty parts are kept, so "/a//b" gives "", "a", "", "b" and the caller has to skip them. A final
// slash gives one last empty part, and an empty path gives a single empty part.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(kSeparator, start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Joined(const std::vector<std::string>& parts) {
    if (parts.empty()) return kTopFolder;
    std::string path;
    for (const std::string& part : parts) path += kSeparator + part;
    return path;
}

}  // namespace

SObjectPath SplitPath(const std::string& path) {
    SObjectPath split;
    std::size_t start = path.find_first_not_of(kSeparator);
    if (start == std::string::npos) return split;
    const std::size_t end = path.find(kSeparator, start);
    split.bucket = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) return split;
    split.key = path.substr(end + 1);
    while (!split.key.empty() && split.key.back() == kSeparator) split.key.pop_back();
    return split;
}

std::string AbsolutePath(const std::string& name, const std::string& folder) {
    if (!name.empty() && name[0] == kSeparator) return name;
    if (folder.empty() || folder == kTopFolder) return kTopFolder + name;
    return folder + kSeparator + name;
}

std::string ChangedFolder(const std::string& folder, const std::string& argument) {
    const std::string path = AbsolutePath(argument, folder.empty() ? kTopFolder : folder);
    std::vector<std::string> kept;
    for (const std::string& part : Segments(path)) {
        if (part.empty() || part == kHere) continue;
        if (part == kUp) {
            // With nothing kept the path is already at the top, so "/a/../../b" ends as "/b".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    return Joined(kept);
}

std::string ParentFolder(const std::string& folder) { return ChangedFolder(folder, kUp); }

bool IsWithin(const std::string& folder, const std::string& ancestor) {
    if (ancestor == kTopFolder || ancestor == folder) return true;
    // The size test keeps the index below in range, and the separator test keeps "/bucket/ab" from
    // counting as inside "/bucket/a".
    return folder.size() > ancestor.size() && folder.compare(0, ancestor.size(), ancestor) == 0 &&
           folder[ancestor.size()] == kSeparator;
}

std::string FolderPrefix(const std::string& folder) {
    const std::string key = SplitPath(folder).key;
    return key.empty() ? key : FolderKey(key);
}

std::string FolderKey(const std::string& key) { return key + kSeparator; }

int ContainsUpperCaseLetters(const char* text) {
    if (!text) return 0;
    for (const char* c = text; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') return 1;
    return 0;
}

bool IsValidNewBucketName(const std::string& name) {
    if (name.size() < kShortestBucketName || ContainsUpperCaseLetters(name.c_str())) return false;
    return S3_validate_bucket_name(name.c_str(), S3UriStylePath) == S3StatusOK;
}

bool IsUsableName(const std::string& name) { return IsUsableRemoteName(name); }

std::string CopyCandidate(const std::string& key, int attempt) {
    if (attempt <= 1) return key + kCopySuffix;
    return key + kCopySuffix + " " + std::to_string(attempt);
}

}  // namespace s3
