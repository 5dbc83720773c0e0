#include "transfer/local/FolderCounter.h"

namespace {

constexpr char kSlash = '/';

std::string_view WithoutTrailingSlash(std::string_view path) {
    while (!path.empty() && path.back() == kSlash) path.remove_suffix(1);
    return path;
}

}  // namespace

void CFolderCounter::AddFile(std::string_view path, std::uint64_t size) {
    path = WithoutTrailingSlash(path);
    const std::size_t slash = path.rfind(kSlash);
    if (slash == std::string_view::npos) {
        IncreaseDirSize("", size);
        return;
    }
    // A file just below the root keeps "/" as its folder.
    IncreaseDirSize(slash == 0 ? path.substr(0, 1) : path.substr(0, slash), size);
}

void CFolderCounter::IncreaseDirSize(std::string_view folder, std::uint64_t size) {
    auto found = fSizes.find(folder);
    if (found == fSizes.end()) found = fSizes.emplace(std::string(folder), 0).first;
    found->second += size;
}

std::uint64_t CFolderCounter::SizeFor(std::string_view folder) const {
    folder = WithoutTrailingSlash(folder);
    std::uint64_t total = 0;
    if (folder.empty()) {
        for (const auto& [path, size] : fSizes) total += size;
        return total;
    }
    // The folder itself, then the paths that go on with a "/" after it; a
    // sibling such as "/a/bc" sorts among them but is no folder below.
    for (auto it = fSizes.lower_bound(folder); it != fSizes.end(); ++it) {
        const std::string& path = it->first;
        if (path.compare(0, folder.size(), folder) != 0) break;
        if (path.size() == folder.size() || path[folder.size()] == kSlash) total += it->second;
    }
    return total;
}
