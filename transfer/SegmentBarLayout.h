// The bars of one segmented download as the coordinator lays them out: per
// segment a pending bar action, the bar's x and width, the bytes done and the
// range length, and an estimated duration. The coordinator writes the layout
// from its thread under `lock` and then sends the layout message; the
// window's segment-bar manager applies it on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

enum ESegmentBarAction : int {
    kBarNoAction = 0,
    kBarMake = 1,    // a new bar at x and width (an old one of the segment stays as it is)
    kBarResize = 2,  // the segment's bar moves to x and width
    kBarAdopt = 3,   // the segment takes over the bar of segment `adopt` (a range taken over)
    kBarDrop = 4,    // the segment's bar stays as it is and takes no more progress
};

inline constexpr int kMaxSegments = 4;

struct SSegmentRecord {
    bool used = false;
    int action = kBarNoAction;
    int adopt = 0;  // kBarAdopt: the segment (1..4) whose bar is taken over
    double x = 0;
    double width = 0;
    double done = 0;
    std::uint64_t rangeLength = 0;
    // Seconds the whole range takes at the current rate, and whether it
    // changed since it was last read.
    std::uint64_t estimatedDuration = 0;
    bool durationChanged = false;
};

struct SSegmentBarLayout {
    std::mutex lock;
    // Segment n (1..4) is at index n - 1.
    std::array<SSegmentRecord, kMaxSegments> segments;
    // Where the single bar lies that the segment bars replace, and the
    // narrowest bar worth drawing; the window sets them.
    double origin = 0;
    double width = 100;
    double minimumPartWidth = 4;

    // Puts a pending bar action for one segment (1..4).
    void SetBar(int segment, int action, double x, double width, std::uint64_t rangeLength) {
        std::lock_guard<std::mutex> guard(lock);
        SSegmentRecord& record = segments[static_cast<std::size_t>(segment - 1)];
        record.used = true;
        record.action = action;
        record.x = x;
        record.width = width;
        record.rangeLength = rangeLength;
    }
};
