// The bookkeeping of one segmented download that its bars are laid out
// from: per segment the pending bar action, the bar's x and width, the bytes
// done and the range length, and an estimated duration. The segment
// coordinator writes the layout from its worker threads under `lock`; the
// main thread reads it when the layout message arrives.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

enum ESegmentBarAction : int { kBarNoAction = 0, kBarMake = 1, kBarResize = 2 };

inline constexpr int kMaxSegments = 4;

struct SSegmentRecord {
    bool used = false;
    int action = kBarNoAction;
    double x = 0;
    double width = 0;
    double done = 0;
    std::uint64_t rangeLength = 0;
    // Seconds the whole range takes at the current rate, and whether it
    // changed since it was last read.
    std::uint64_t estimatedDuration = 0;
    bool durationChanged = false;
};

struct FTPSegments {
    std::mutex lock;
    // Segment n (1..4) is at index n - 1.
    std::array<SSegmentRecord, kMaxSegments> segments;

    // Puts a pending bar action for one segment (1..4).
    void SetBar(int segment, int action, double x, double width, std::uint64_t rangeLength) {
        std::lock_guard<std::mutex> guard(lock);
        SSegmentRecord& record = segments[segment - 1];
        record.used = true;
        record.action = action;
        record.x = x;
        record.width = width;
        record.rangeLength = rangeLength;
    }
};
