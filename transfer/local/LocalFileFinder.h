// Searches a local folder tree by a wildcard name and, when asked, by a text
// inside the files, on a worker thread. The walk never waits for the window:
// each hit, with what its row shows, joins a list the window takes from
// (TakeFound), and the window is told that hits wait (message 17) once a
// batch is full or the batch's time has passed since it was last told, so a
// search of many hits costs the window a few batches, not a round trip and a
// relayout per hit. The end message 4 follows the last hit; what the list
// still holds then is the rest.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/PortComm.h"
#include "engine/FtpErrors.h"
#include "platform/UString.h"
#include "transfer/local/LocalCounter.h"
#include "transfer/local/TextMatcher.h"

// One hit as the walk saw it: the item and what its row shows, so the
// window asks the disk nothing more.
struct SFoundItem {
    plat::FSSpec item;
    std::uint32_t mode = 0;  // st_mode
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t inode = 0;
};

// When the window is told that hits wait: after this many new hits, or once
// this long has passed since it was last told and a hit waits.
struct SFindBatching {
    static constexpr std::size_t kHits = 2000;
    static constexpr std::chrono::milliseconds kInterval{100};
    std::size_t hits = kHits;
    std::chrono::milliseconds interval = kInterval;
};

class CLocalFinder : public CLocalCounter, public CPortComm {
public:
    // The read block of the content search.
    static constexpr std::size_t kReadBlockBytes = 65536;

    CLocalFinder();
    ~CLocalFinder() override;

    // The folder FindFile searches.
    void SetFolder(const plat::FSSpec& folder);
    // A null text turns the content search off.
    void SetSearchForText(const char* text, bool caseSensitive, bool wholeWord);
    void SetBatching(const SFindBatching& batching) { fBatching = batching; }
    // Starts the walk; `recurse` descends into subfolders.
    bool FindFile(const plat::UString& pattern, bool recurse);
    // The hits found since the last call, in the walk's order (any thread).
    std::vector<SFoundItem> TakeFound();

    // "<found> <searched>": the hits and the folders searched so far.
    std::string GetFoundNum() const;
    // The search's notices (a tree deeper than the walk goes), one line each; read once it ended.
    const std::string& SearchNotices() const { return fFinder.Notices(); }
    bool UserStopRequest() override { return ThreadShouldStop(); }
    SStopEvents StopEvents() override;

protected:
    int RunThreadFunc() override;

private:
    static bool FoundItem(void* finder, const plat::FSSpec* item);
    bool Matches(const plat::FSSpec& item);
    // Keeps a hit and tells the window when the batch is due.
    void Keep(const plat::FSSpec& item);
    void TellWhenDue();

    plat::UString fPattern;
    bool fRecurse = false;
    std::unique_ptr<CTextMatcher> fText;  // none: names only
    std::atomic<std::uint32_t> fFound{0};
    std::atomic<std::uint32_t> fSearched{0};
    SFindBatching fBatching;
    std::mutex fFoundMutex;
    std::vector<SFoundItem> fFoundItems;  // under fFoundMutex
    // The walk's own: hits kept since the window was last told, and when that was.
    std::size_t fUntold = 0;
    std::chrono::steady_clock::time_point fToldAt;
};
