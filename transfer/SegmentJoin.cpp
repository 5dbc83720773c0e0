/*
 * Writes the payload of part files to the offsets that their record headers name in an existing
 * destination, and deletes a part once its records have been worked through. Join opens the files
 * and hands part after part to one CJoiner, which carries the progress across them; JoinPart walks
 * headers and data and passes byte ranges to CopyBytes, which falls back to CopyBuffered. Reads
 * and writes name their offsets, so no step depends on a file position left by another. The
 * remaining functions name, locate, list and clear away parts.
 */
#include "transfer/SegmentJoin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/OwnedFiles.h"
#include "engine/SegmentParts.h"
#include "services/NAppHelp.h"
#include "transfer/SqliteUtil.h"

namespace segmentjoin {
namespace {

constexpr double kFullPercent = 100.0;
// Copies that the kernel cannot do between these two files fall back to this buffer.
constexpr std::size_t kBufferSize = 1u << 20;

// A full disk or used-up quota gets its own result, so a caller can tell lack of room from other
// write failures.
int MapWriteError(int err) {
    if (err == ENOSPC || err == EDQUOT) return kDiskFull;
    return kIoFailed;
}

// Owns one descriptor and closes it on every return path. A failed open's negative value may be
// held too; copying is ruled out because two owners would close the same descriptor twice.
class CFileCloser {
public:
    explicit CFileCloser(int fd) : fFd(fd) {}
    ~CFileCloser() {
        // Only read from, or written with every write checked: close reports nothing new.
        if (fFd >= 0) (void)close(fFd);
    }
    CFileCloser(const CFileCloser&) = delete;
    CFileCloser& operator=(const CFileCloser&) = delete;
    int Get() const { return fFd; }

private:
    int fFd;
};

// Returning kJoined with `*copied` below `count` means the source ran out. `*copied` grows only
// after a whole chunk is written, so after a failed write it leaves out that chunk's partial
// bytes.
int CopyBuffered(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t count,
                 std::uint64_t* copied) {
    const auto buffer = std::make_unique<char[]>(kBufferSize);
    *copied = 0;
    while (*copied < count) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, count - *copied));
        const ssize_t got = pread(from, buffer.get(), want, static_cast<off_t>(fromOffset + *copied));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return kIoFailed;
        if (got == 0) return kJoined;  // the source ends early: the part was cut short
        std::size_t written = 0;
        // pwrite may take fewer bytes than offered; the rest of the chunk is offered again, at an
        // offset moved on by `written`.
        while (written < static_cast<std::size_t>(got)) {
            const ssize_t put = pwrite(to, buffer.get() + written, static_cast<std::size_t>(got) - written,
                                       static_cast<off_t>(toOffset + *copied + written));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return MapWriteError(errno);
            written += static_cast<std::size_t>(put);
        }
        *copied += static_cast<std::uint64_t>(got);
    }
    return kJoined;
}

// Where the next bytes at or after `from` lie, before `end`; `end` when only
// a hole is left. A file system that knows no holes has data everywhere.
std::uint64_t NextData(int fd, std::uint64_t from, std::uint64_t end) {
    const off_t at = lseek(fd, static_cast<off_t>(from), SEEK_DATA);
    // ENXIO means no data follows `from`, which also happens when the file ends before `end`.
    // Other errors count as data at `from`, so the bytes are copied rather than skipped.
    if (at < 0) return errno == ENXIO ? end : from;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(at), end);
}

// The end of the file counts as a hole, so a record cut short yields a run that stops there. The
// result is beyond `from` whenever `end` is, which keeps JoinPart's steps from being empty.
std::uint64_t NextHole(int fd, std::uint64_t from, std::uint64_t end) {
    const off_t at = lseek(fd, static_cast<off_t>(from), SEEK_HOLE);
    if (at < 0 || static_cast<std::uint64_t>(at) <= from) return end;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(at), end);
}

// One join: the destination and the progress over all parts.
class CJoiner {
public:
    CJoiner(int destination, const SJoinHooks& hooks, std::uint64_t total)
        : fDestination(destination), fHooks(hooks), fTotal(total) {}
    int JoinPart(int part);

private:
    bool Stopped() const { return fHooks.stop && fHooks.stop(); }
    void Consumed(std::uint64_t bytes);

    int fDestination;
    // Held by reference: the hooks must outlive the joiner.
    const SJoinHooks& fHooks;
    std::uint64_t fTotal;
    std::uint64_t fConsumed = 0;
};

// Counts headers and skipped holes as well as copied bytes, because the total is the sum of the
// parts' file sizes, which include both.
void CJoiner::Consumed(std::uint64_t bytes) {
    fConsumed += bytes;
    if (!fHooks.progress || fTotal == 0 || fConsumed == 0) return;
    // The cap is needed for a part cut short: if a record claims 1000 bytes and the file holds
    // 600, the missing 400 are still consumed as a hole, which can push the sum past the total.
    fHooks.progress(std::min(kFullPercent, static_cast<double>(fConsumed) / static_cast<double>(fTotal) * kFullPercent));
}

}  // namespace

int CopyBytes(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t count,
              std::uint64_t* copied) {
    *copied = 0;
    while (*copied < count) {
        // Set afresh on each round from `*copied`, the one record of how far the copy got; the
        // call moves these offsets, not the files' own positions.
        loff_t in = static_cast<loff_t>(fromOffset + *copied);
        loff_t out = static_cast<loff_t>(toOffset + *copied);
        const ssize_t moved = copy_file_range(from, &in, to, &out, count - *copied, 0);
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) {
            if (errno == ENOSPC || errno == EDQUOT) return kDiskFull;
            // Files the kernel cannot copy between (devices, some file systems) go through a buffer.
            std::uint64_t rest = 0;
            // Goes on behind what the kernel already copied. A real read or write error shows up
            // again here and is returned from there.
            const int result = CopyBuffered(from, fromOffset + *copied, to, toOffset + *copied, count - *copied, &rest);
            *copied += rest;
            return result;
        }
        if (moved == 0) return kJoined;
        *copied += static_cast<std::uint64_t>(moved);
    }
    return kJoined;
}

namespace {

// A part is a run of records, each a header with destination offset and byte count followed by
// that many bytes. `position` runs through the part and `start` through the destination, and both
// must advance together. A part that ends early still gives kJoined: what it held is in.
int CJoiner::JoinPart(int part) {
    std::uint64_t position = 0;
    for (;;) {
        if (Stopped()) return kStopped;
        unsigned char header[segmentparts::kHeaderSize];
        const ssize_t got = pread(part, header, sizeof header, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return kIoFailed;
        // A record without its whole header ends the part.
        if (static_cast<std::size_t>(got) < sizeof header) return kJoined;
        std::uint64_t start = 0, count = 0;
        segmentparts::DecodeHeader(header, &start, &count);
        position += sizeof header;
        Consumed(sizeof header);
        const std::uint64_t end = position + count;
        while (position < end) {
            if (Stopped()) return kStopped;
            // Bytes joined as they arrived were punched out of the part: only
            // what is still in it goes in, never the hole's zeros.
            const std::uint64_t data = NextData(part, position, end);
            // For a record with start 5000 and count 300 whose first 100 bytes were punched out,
            // `start` becomes 5100 and the remaining 200 bytes are written from there; the
            // destination's bytes 5000 to 5099 stay untouched.
            if (data > position) {
                Consumed(data - position);
                start += data - position;
                position = data;
                continue;
            }
            // Ends at the next hole, so no zeros are copied, and at kJoinStep at most, so the stop
            // request and the progress get their turn within a large record.
            const std::uint64_t step = std::min<std::uint64_t>(NextHole(part, position, end) - position, kJoinStep);
            std::uint64_t copied = 0;
            const int result = CopyBytes(part, position, fDestination, start, step, &copied);
            if (result != kJoined) return result;
            position += copied;
            start += copied;
            Consumed(copied);
            if (copied < step) return kJoined;  // the record ends early
        }
    }
}

}  // namespace

// The owner mark in the prefix is what RemoveLeftParts later checks; the six X are the place for a
// unique suffix.
std::string PartTemplate() { return OwnedFilePrefix(kPartPrefix) + "XXXXXX"; }

// Parts in `listed` stay, since a join still needs them, and so do those of a running owner. A
// folder that cannot be opened counts as nothing removed.
int RemoveLeftParts(const std::string& folder, const std::set<std::string>& listed) {
    DIR* listing = opendir(folder.c_str());
    if (!listing) return 0;
    std::vector<std::string> gone;
    while (const dirent* item = readdir(listing)) {
        const std::string name = item->d_name;
        if (name.rfind(kPartPrefix, 0) != 0 || listed.count(name) != 0) continue;
        if (OwnerOfFile(name, kPartPrefix) == EFileOwner::kRunning) continue;
        struct stat info {};
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // Collected first and unlinked after the listing is closed, so the folder does not change
        // while it is being read.
        gone.push_back(path);
    }
    closedir(listing);
    int removed = 0;
    for (const std::string& path : gone) {
        // A file that has vanished meanwhile counts as removed.
        if (unlink(path.c_str()) == 0 || errno == ENOENT) {
            ++removed;
            continue;
        }
        std::fprintf(stderr, "Segments: the left part %s could not be removed: %s\n", path.c_str(),
                     std::strerror(errno));
    }
    return removed;
}

// Without `create` the path is returned whether or not the folder exists.
std::optional<std::string> PartsFolder(bool create) {
    const std::optional<std::string> caches = NAppHelp::MainCacheFolder();
    if (!caches) return std::nullopt;
    const std::string folder = *caches + "/" + kPartsFolderName;
    if (create && !sqlutil::MakePrivateFolder(folder)) return std::nullopt;
    return folder;
}

// Accepts a plain file name only, so the result lies directly in `folder`. This matters because
// Join deletes the parts it is given; SegmentCombiner drops an entry for which this returns
// nothing.
std::optional<std::string> PartPath(const std::string& folder, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    return folder + "/" + name;
}

int Join(const std::string& destination, const std::vector<std::string>& parts, const SJoinHooks& hooks) {
    // Neither created nor truncated: the destination may already hold bytes from other ranges, and
    // a missing one is reported as kMissing.
    const CFileCloser out(open(destination.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (out.Get() < 0) return errno == ENOENT ? kMissing : MapWriteError(errno);
    std::uint64_t total = 0;
    for (const std::string& part : parts) {
        struct stat info {};
        if (!part.empty() && stat(part.c_str(), &info) == 0) total += static_cast<std::uint64_t>(info.st_size);
    }
    CJoiner joiner(out.Get(), hooks, total);
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (hooks.stop && hooks.stop()) return kStopped;
        const CFileCloser in(open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (in.Get() < 0) {
            // A missing part is skipped, as an earlier run may have joined and removed it. That
            // makes a stopped join repeatable: finished parts are gone, and the interrupted one is
            // written again from its first record to the same offsets.
            if (errno == ENOENT) continue;
            return kIoFailed;
        }
        const int result = joiner.JoinPart(in.Get());
        // A part is given up only once all of it is in the destination.
        if (result != kJoined) return result;
        // Its bytes are in: a part that cannot be removed only takes room.
        if (unlink(part.c_str()) != 0 && errno != ENOENT)
            std::fprintf(stderr, "Segments: the joined part %s could not be removed: %s\n", part.c_str(),
                         std::strerror(errno));
    }
    return kJoined;
}

// Reads headers only and jumps over the data, so a last record cut short is listed with the full
// count it claims. A part that cannot be opened gives an empty list.
std::vector<SRecord> ReadRecords(const std::string& part) {
    std::vector<SRecord> records;
    const CFileCloser in(open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.Get() < 0) return records;
    std::uint64_t position = 0;
    unsigned char header[segmentparts::kHeaderSize];
    while (pread(in.Get(), header, sizeof header, static_cast<off_t>(position)) == static_cast<ssize_t>(sizeof header)) {
        SRecord record;
        segmentparts::DecodeHeader(header, &record.start, &record.count);
        records.push_back(record);
        position += sizeof header + record.count;
    }
    return records;
}

}  // namespace segmentjoin
