// The one rule every move keeps, whatever its direction (upload, download,
// site to site): a source is removed only when every item of it arrived and
// was verified. A skipped or failed item keeps its source; a command that
// failed or was cancelled removes nothing at all.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/FtpErrors.h"

namespace moverule {

// How a move's copy ended, as the command sees it once its walk is over.
struct SMoveEnd {
    bool walked = false;          // the walk came to its end
    bool cancelled = false;       // the user asked to stop at some point
    ZOvaError error = FtpNoErr;   // the command's error as it stands
};

// One mark per source (a top-level item of the move's list, in list order):
// set when an item of that source was skipped or failed.
class CSourceMarks {
public:
    // The sources of a move; none is marked yet.
    void Reset(std::size_t sources);
    // What follows belongs to `source` (an index below the count Reset gave).
    // A source never entered is never removed.
    void Enter(std::size_t source);
    // An item of the running source was skipped or failed; without a running
    // source every source is marked.
    void MarkRunning();
    // Every source is marked (a walk that cannot tell its sources apart).
    void MarkAll();
    // Every source was entered (a walk over the whole list at once).
    void EnterAll();
    std::size_t Count() const { return fIncomplete.size(); }
    // Skipped, failed or never entered.
    bool Marked(std::size_t source) const;
    bool AnyMarked() const;

private:
    std::vector<bool> fIncomplete;
    std::vector<bool> fEntered;
    std::size_t fRunning = kNone;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

// The sources the move removes, in list order: none after a failed or
// cancelled command, otherwise every source without a mark.
std::vector<std::size_t> SourcesToRemove(const SMoveEnd& end, const CSourceMarks& marks);

// The marks of a move whose walk covers its whole list at once: one source,
// marked when anything of the list was skipped or failed.
CSourceMarks WholeListMarks(bool incomplete);

// True when the move removes every one of its sources (a move that removes
// its whole list at once may go only then).
bool RemovesEverySource(const SMoveEnd& end, const CSourceMarks& marks);

}  // namespace moverule
