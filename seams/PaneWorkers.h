// What a pane's message route reaches behind a pane: the segment bars of a
// segmented download and the local folder sizer. The pane hands them out
// (or none); the message sink drives them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/FileRef.h"

// The running segmented download of a pane, as its progress needs it: the
// file, the joining share, and the parent engine's counters.
struct SegmentJobStats {
    double fileSize = 0;
    double resumeBase = 0;     // bytes of the job counted before this file
    double combineShare = 0;   // percent of the file's share kept for joining
    bool sizeCounted = false;  // the job's total was counted before it ran
    double jobBytes = 0;
    double fileBytes = 0;
    double jobTotal = 0;
    double rateStart = 0;
    double etaStart = 0;
    double lastSend = 0;
    double lastRateSend = 0;
    double lastRate = 0;
};

// The segment bars of a pane and the download behind them.
class SegmentBars {
public:
    virtual ~SegmentBars() = default;
    virtual void SetAllProgressIndicatorState(bool indeterminate) = 0;
    virtual void RemoveControls() = 0;
    virtual void ModifyProgressbar() = 0;
    // True when a bar's drawing changed.
    virtual bool UpdateProgress(int segment, double value) = 0;
    // Null when no segmented download runs.
    virtual SegmentJobStats* Stats() = 0;
    // Every segment connection's count of the job's bytes.
    virtual void SetAltBytes(double bytes) = 0;
};

// The folder sizer of a pane and its list of folders waiting to be sized.
class FolderSizer {
public:
    // The sizer's result when it could not size the folder.
    static constexpr std::uint64_t kNoResult = 0x7FFFFFFFFFFFFFFFull;

    virtual ~FolderSizer() = default;
    // Reads (and clears) the finished mark.
    virtual bool TakeFinished() = 0;
    virtual bool StopRequested() const = 0;
    virtual std::uint64_t Result() const = 0;
    virtual void CalculateSize(const plat::FSSpec& folder) = 0;

    virtual int WaitingCount() const = 0;
    // The folder of the first waiting row; none when none waits.
    virtual std::optional<plat::FSSpec> FirstWaiting() const = 0;
    // Drops the first waiting row, remembering it as the one being sized.
    virtual void RemoveFirstWaiting() = 0;
    virtual void ShowSizeOfRemoved(std::uint64_t size) = 0;
    // "-": the size cannot be told.
    virtual void ShowUnknownSizeOfRemoved() = 0;
    // Every row still waiting shows "-" and leaves the list.
    virtual void ShowUnknownSizeOfWaiting() = 0;
    // Sorts again when the pane is sorted by size.
    virtual void ReSortIfSortedBySize() = 0;
};
