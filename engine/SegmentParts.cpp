/*
 * Converts part-file headers to and from bytes, builds the working file's name, and keeps the
 * failure and progress records that a download's connections share. The first failure fixes both
 * the error code and the state derived from it. Progress lives in slots behind one mutex, copied
 * in and out whole, so callers hold no reference into the array.
 */
#include "engine/SegmentParts.h"

#include <cerrno>

namespace segmentparts {

constexpr int kBitsPerByte = 8;

void PutU64(std::uint64_t value, unsigned char* out) {
    // Lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 and six zeros.
    for (std::size_t i = 0; i < sizeof value; ++i) out[i] = static_cast<unsigned char>(value >> (kBitsPerByte * i));
}

std::uint64_t GetU64(const unsigned char* in) {
    std::uint64_t value = 0;
    // Widened before the shift, as an int cannot be shifted by 32 or more.
    for (std::size_t i = 0; i < sizeof value; ++i) value |= static_cast<std::uint64_t>(in[i]) << (kBitsPerByte * i);
    return value;
}

void EncodeHeader(std::uint64_t start, std::uint64_t count, unsigned char out[kHeaderSize]) {
    PutU64(start, out);
    PutU64(count, out + kCountOffset);
}

void DecodeHeader(const unsigned char in[kHeaderSize], std::uint64_t* start, std::uint64_t* count) {
    *start = GetU64(in);
    *count = GetU64(in + kCountOffset);
}

bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

std::string WorkingPath(const std::string& destination) {
    const std::size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    // "/a/b.zip" gives "/a/.b.zip.ostrel-segments"; staying in the same folder lets a plain rename
    // finish the job.
    return folder + "." + name + ".ostrel-segments";
}

}  // namespace segmentparts

void CSegmentFileManager::Fail(int err) {
    {
        std::lock_guard<std::mutex> guard(fErrorLock);
        // Zero means no failure yet, so err must be a nonzero errno.
        if (fError != 0) return;
        fError = err;
    }
    fState.Set(segmentparts::IsDiskFull(err) ? kDiskFull : kWriteFailed);
}

int CSegmentFileManager::ErrorCode() {
    std::lock_guard<std::mutex> guard(fErrorLock);
    return fError;
}

void CSegmentResumeInfo::SetSlot(int slot, const SSlot& values) {
    if (slot < 0 || slot >= segmentparts::kMaxSegments) return;
    std::lock_guard<std::mutex> guard(fLock);
    fSlots[static_cast<std::size_t>(slot)] = values;
}

CSegmentResumeInfo::SSlot CSegmentResumeInfo::Slot(int slot) {
    // An index out of range reads as an unused slot.
    if (slot < 0 || slot >= segmentparts::kMaxSegments) return {};
    std::lock_guard<std::mutex> guard(fLock);
    return fSlots[static_cast<std::size_t>(slot)];
}

void CSegmentResumeInfo::StoreProgress(int slot, std::uint64_t current, std::uint64_t oldBytesRead) {
    if (slot < 0 || slot >= segmentparts::kMaxSegments) return;
    // One lock covers both counts, so a reader never pairs a new one with an old one.
    std::lock_guard<std::mutex> guard(fLock);
    SSlot& record = fSlots[static_cast<std::size_t>(slot)];
    record.current = current;
    record.oldBytesRead = oldBytesRead;
}

void CSegmentResumeInfo::Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    fSlots.fill(SSlot{});
}
