// Splits a transfer's single progress bar into one bar per segment of a
// segmented download and turns the segment messages (13 to 16) into bar
// operations. Main thread only. The manager owns the download's coordinator
// (FTPSegments): attached to an engine client, it makes that client's
// downloads segmented, and it lays out the bars that the manager draws.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Value.h"
#include "queue/SegmentBar.h"
#include "transfer/FTPSegments.h"

class ZIziClient;

class NFTPProgressbarManager {
public:
    // What the manager reads of the engine client: its busy flag and the
    // time its transfer began (seconds, on the clock below).
    struct SClientInfo {
        std::function<bool()> busy;
        std::function<double()> transferStart;
    };

    NFTPProgressbarManager();
    ~NFTPProgressbarManager();

    // For a queue row: its bar (not owned) becomes the head of the list.
    void SetupProgressbarManagerForMTM(SClientInfo client, SegmentBar* progress);
    // The bar layout the coordinator writes.
    SSegmentBarLayout& Segments() { return fCoordinator->Bars(); }
    const std::shared_ptr<FTPSegments>& Coordinator() const { return fCoordinator; }
    // The client's downloads go through this manager's coordinator from its
    // next command on (null client: nothing).
    void AttachTo(ZIziClient* client);
    // The clock that rates are measured on (tests set their own).
    void SetClock(std::function<double()> now) { fNow = std::move(now); }

    // Messages 13 to 16; others are ignored. True when handled.
    bool HandleMessage(unsigned messageId, const plat::Data* payload);

    bool SetAllProgressIndicatorState(bool indeterminate);
    bool removeControls();
    void ModifyProgressbar();
    void recalcProgressBars();
    // True when the segment reached 100 %.
    bool UpdateProgress(int segment, double bytes);
    // The row's own progress for a segment report (message 16 with its
    // segment and value): message 8, the word with the current rate (the
    // row's overall percent in bits 8 to 15), or nothing while the last
    // report is younger than kRowReportInterval and no bar filled. Segment 0
    // is the download's end (message 6): the row shows what is in the file.
    struct SRowReport {
        unsigned id = 0;
        std::uint32_t word = 0;
        std::uint32_t rate = 0;
    };
    static constexpr double kRowReportInterval = 0.5;  // seconds
    std::optional<SRowReport> RowReport(int segment, double value, bool barFilled);
    // While the pane is collapsed the segment bars are out of the view.
    bool BrowserHasCollapsed();
    bool BrowserHasUncollapsed();

    // The segment bars, after the single bar (for the window and tests).
    std::vector<SegmentBar*> SegmentBars() const;
    SegmentBar* BarOfSegment(int segment) const;

private:
    struct SBarRecord {
        std::unique_ptr<SegmentBar> bar;
        double x = 0;
        bool shown = false;
        bool finished = false;
    };

    void addControl(std::unique_ptr<SegmentBar> bar, double x, int slot);
    void MakeBar(SSegmentRecord& record, int slot);

    std::shared_ptr<FTPSegments> fCoordinator = std::make_shared<FTPSegments>();
    SClientInfo fClient;
    SegmentBar* fProgress = nullptr;
    QRectF fSavedFrame;
    double fHeadX = 0;
    std::vector<SBarRecord> fRecords;
    std::array<int, kMaxSegments> fSlots{-1, -1, -1, -1};
    std::function<double()> fNow;
    // The bytes the segments reported in this download, and when the row last heard of them.
    double fRowBytes = 0;
    double fLastRowReport = 0;
};
