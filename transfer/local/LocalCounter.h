// Sizes local items on a worker thread: folder sizes in a pane, the size
// line of Get Info, and the first pass of the local copier.
//
// The owner starts a run with CalculateSize and polls IsFinished (the pane's
// 0.2 s counting timer); the totals and counters are written by the worker
// before the finished flag turns true and are read after it. Hold the
// counter in a std::shared_ptr, so that a body still running when the owner
// lets go never touches freed memory.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/LocalFinder.h"
#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "core/XThread.h"
#include "engine/LocalSizes.h"
#include "platform/FileRef.h"

class CLocalCounter : public CThread {
public:
    // The total of an item that cannot be sized at all (the pane shows "-").
    static constexpr std::uint64_t kSizeUnknown = 0x7FFFFFFFFFFFFFFFull;

    CLocalCounter();
    ~CLocalCounter() override;

    // Sizes every entry of a copy of the list (entries without a readable
    // FSSpec are left out).
    bool CalculateSize(const CFileInfoList& items, ESizeCalcSize mode);
    // Sizes the tree below one folder, or one file.
    bool CalculateSize(const plat::FSSpec& item, ESizeCalcSize mode);

    // False while a run is under way; reading clears the changed mark.
    bool IsFinished() { return fFinished.Get(); }
    // True once since the last read when the flag was written.
    bool TakeFinishedChange() { return fFinished.TakeChanged(); }

    // Results of the last finished run. The size follows the run's mode; the
    // second total is always the blocks allocated on the disk.
    std::uint64_t Size() const { return fSize; }
    std::uint64_t PhysicalSize() const { return fPhysicalSize; }
    // Every folder and file counted, the listed ones and all below them.
    std::uint32_t Folders() const { return fSizes.Folders(); }
    std::uint32_t Files() const { return fSizes.Files(); }
    // What the last run has to say besides (a tree deeper than the walk goes: the size is then
    // what lies above the limit); empty when nothing.
    const std::string& Notices() const { return fSizes.Notices(); }

    // The stop test handed to the folder walker: true when the worker was
    // told to stop (false for a null worker).
    static bool UserStopRequest2(void* worker);

protected:
    int RunThreadFunc() override;

    // The pieces a subclass's own run reuses.
    void SizeItem(const plat::FSSpec& item);
    void SizeList(CFileInfoList& items);
    void MarkFinished() { fFinished.Set(true); }
    void MarkStarted() { fFinished.Set(false); }

    CMacFSFinder fFinder;
    CLocalSizes fSizes;
    plat::FSSpec fItem{0, {}};  // volume 0: no single item
    std::unique_ptr<CFileInfoList> fItems;
    CProtected<bool> fFinished{true};
    std::uint64_t fSize = 0;
    std::uint64_t fPhysicalSize = 0;
    ESizeCalcSize fMode = kSizeBothLogical;

private:
    bool Start(ESizeCalcSize mode);
};
