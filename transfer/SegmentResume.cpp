#include "transfer/SegmentResume.h"

#include <filesystem>
#include <system_error>

#include <algorithm>

#include "core/PathUtil.h"
#include "engine/SegmentParts.h"
#include "transfer/SegmentStore.h"

namespace segmentresume {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkingSuffix = ".ostrel-segments";

// The row's key as the download wrote it: the folder with its links
// resolved (as the download list resolves it), else the path as given.
std::optional<std::string> KeyWithRow(SegmentStore& store, const std::string& destination) {
    if (store.hasFileInfo(destination.c_str())) return destination;
    const fs::path path(destination);
    std::error_code error;
    const fs::path folder = fs::canonical(path.parent_path(), error);
    if (error) return std::nullopt;
    const std::string resolved = (folder / path.filename()).string();
    if (resolved != destination && store.hasFileInfo(resolved.c_str())) return resolved;
    return std::nullopt;
}

std::string Utf8Of(const CString& text) { return text.ToUTF8(); }

// Whether the bytes the row claims are still there: the file the ranges went
// into (the working file, or the destination a resume moves there) reaches
// the end of every range's bytes. A removed or cut working file would leave
// the claimed ranges empty in the finished file.
bool HoldsClaimedBytes(SegmentStore& store, const std::string& key) {
    const std::optional<SegmentStore::SSegmentRow> row = store.LoadSegInfo(key.c_str());
    if (!row) return false;
    std::uint64_t needed = 0;
    for (const CSegmentResumeInfo::SSlot& slot : row->segments) {
        if (!slot.used) continue;
        const std::uint64_t already = std::min(slot.size, slot.current + slot.oldBytesRead);
        if (already > 0) needed = std::max(needed, slot.offset + already);
    }
    std::error_code error;
    const std::string working = segmentparts::WorkingPath(key);
    const std::string held = fs::is_regular_file(working, error) ? working : key;
    const std::uintmax_t size = fs::file_size(held, error);
    return !error && size >= needed;
}

}  // namespace

std::string DestinationFor(const std::string& opened) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(opened), error).lexically_normal();
    if (error) path = fs::path(opened);
    const std::string name = path.filename().string();
    const std::size_t suffix = std::string(kWorkingSuffix).size();
    if (name.size() > 1 + suffix && name.front() == '.' &&
        name.compare(name.size() - suffix, suffix, kWorkingSuffix) == 0)
        path.replace_filename(name.substr(1, name.size() - 1 - suffix));
    return path.string();
}

std::optional<SResume> Find(const std::string& opened, std::string* why) {
    SegmentStore store;
    if (!store.Open()) {
        if (why) *why = "not opened: the segment database cannot be read: " + store.Problem();
        return std::nullopt;
    }
    return Find(store, opened, why);
}

std::optional<SResume> Find(SegmentStore& store, const std::string& opened, std::string* why) {
    const std::string destination = DestinationFor(opened);
    const std::string none = "not opened: " + opened + " is no unfinished download of the program";
    const std::optional<std::string> key = KeyWithRow(store, destination);
    if (!key) {
        if (why) *why = none;
        return std::nullopt;
    }
    const std::string damaged = "not opened: the download record of " + opened + " is damaged";
    SResume resume;
    resume.destination = *key;
    if (!store.getResumeSrvForFile(key->c_str(), &resume.server, &resume.size)) {
        if (why) *why = damaged;
        return std::nullopt;
    }
    // Only a segmented download's row names the remote file; a plain
    // download's row is kept for its part file, which is never opened.
    const std::string name = Utf8Of(resume.server.name);
    const std::string mark = SegmentStore::kSegmentedMark;
    if (name.compare(0, mark.size(), mark) != 0) {
        if (why) *why = none;
        return std::nullopt;
    }
    const std::string remote = Utf8Of(resume.server.remote);
    if (resume.server.addr.IsEmpty() || remote.empty() || remote.back() == '/' || !HoldsClaimedBytes(store, *key)) {
        if (why) *why = damaged;
        return std::nullopt;
    }
    resume.server.name = CString(plat::UString::FromUTF8(name.substr(mark.size())).value_or(plat::UString()));
    const plat::UString full = plat::UString::FromUTF8(remote).value_or(plat::UString());
    resume.remoteFolder = pathutil::SuperRemotePathComponent(full, kSrvTypeUnix).ToUTF8();
    resume.remoteName = pathutil::LastRemotePathComponent(full, kSrvTypeUnix).ToUTF8();
    if (resume.remoteName.empty()) {
        if (why) *why = damaged;
        return std::nullopt;
    }
    return resume;
}

}  // namespace segmentresume
