// What the connections of one segmented download share: the write state
// that stops every connection once one of them meets a full disk, the resume
// record each connection keeps up to date after every write, and the name
// of the working file they all write into.
//
// Downloads of earlier versions wrote each range into a part file of its
// own, joined later; the join of parts they left still reads them. A part
// file is a sequence of records, each a 16-byte header (the range's start in
// the remote file and the count of bytes that follow, both 64-bit
// little-endian) and then the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/XThread.h"

namespace segmentparts {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kCountOffset = 8;  // where in a header the count lies
inline constexpr int kMaxSegments = 4;

void PutU64(std::uint64_t value, unsigned char* out);
std::uint64_t GetU64(const unsigned char* in);
void EncodeHeader(std::uint64_t start, std::uint64_t count, unsigned char out[kHeaderSize]);
void DecodeHeader(const unsigned char in[kHeaderSize], std::uint64_t* start, std::uint64_t* count);

// errno of a full disk or file system (also a quota met).
bool IsDiskFull(int err);

// The file a segmented download writes until it is whole: hidden beside the
// destination (".NAME.ostrel-segments"), each range at its own offset, and
// renamed over it once every range is in, so that the destination never
// looks complete before it is.
std::string WorkingPath(const std::string& destination);

}  // namespace segmentparts

// The write state of one segmented file, shared by all its connections. Once
// a write fails every connection stops writing; a full disk is told apart.
class CSegmentFileManager {
public:
    enum EState : short {
        kWriting = 0,
        kDiskFull = 2,
        kWriteFailed = 3,
    };

    CSegmentFileManager(std::string destination, std::uint64_t fileSize)
        : fDestination(std::move(destination)), fFileSize(fileSize) {}

    const std::string& Destination() const { return fDestination; }
    std::uint64_t FileSize() const { return fFileSize; }
    short State() { return fState.Get(); }
    // Records the first failure (errno); later ones keep it.
    void Fail(int err);
    int ErrorCode();

private:
    std::string fDestination;
    std::uint64_t fFileSize;
    CProtected<short> fState{kWriting};
    std::mutex fErrorLock;
    int fError = 0;
};

// Per segment slot the state a stopped download is resumed from: the
// range's start and length as first given out, the bytes of it read in this
// run and those read in runs before. The connection that owns a slot writes
// the two counts after every write; the coordinator reads them at the end.
class CSegmentResumeInfo {
public:
    struct SSlot {
        bool used = false;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::uint64_t current = 0;
        std::uint64_t oldBytesRead = 0;
    };

    void SetSlot(int slot, const SSlot& values);
    SSlot Slot(int slot);
    void StoreProgress(int slot, std::uint64_t current, std::uint64_t oldBytesRead);
    void Clear();

private:
    std::mutex fLock;
    std::array<SSlot, segmentparts::kMaxSegments> fSlots{};
};
