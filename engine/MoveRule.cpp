/*
 * Tracks which sources of a move came through whole and turns that into the list of sources to
 * remove. Reset sizes the marks, Enter names the source that later MarkRunning calls count
 * against, and SourcesToRemove reads the result once the walk is over.
 */
#include "engine/MoveRule.h"

namespace moverule {

void CSourceMarks::Reset(std::size_t sources) {
    fIncomplete.assign(sources, false);
    fEntered.assign(sources, false);
    fRunning = kNone;
}

void CSourceMarks::Enter(std::size_t source) {
    // An index out of range leaves no running source, so a later MarkRunning marks them all rather
    // than none.
    fRunning = source < fIncomplete.size() ? source : kNone;
    if (fRunning != kNone) fEntered[fRunning] = true;
}

void CSourceMarks::MarkRunning() {
    if (fRunning == kNone) {
        MarkAll();
        return;
    }
    fIncomplete[fRunning] = true;
}

void CSourceMarks::MarkAll() {
    fIncomplete.assign(fIncomplete.size(), true);
}

void CSourceMarks::EnterAll() { fEntered.assign(fEntered.size(), true); }

bool CSourceMarks::Marked(std::size_t source) const {
    // A source the marks do not know is never taken for a whole one.
    return source >= fIncomplete.size() || fIncomplete[source] || !fEntered[source];
}

bool CSourceMarks::AnyMarked() const {
    for (std::size_t source = 0; source < fIncomplete.size(); ++source)
        if (Marked(source)) return true;
    return false;
}

std::vector<std::size_t> SourcesToRemove(const SMoveEnd& end, const CSourceMarks& marks) {
    std::vector<std::size_t> removed;
    // One failed condition keeps all sources, including those without a mark.
    if (!end.walked || end.cancelled || end.error != FtpNoErr) return removed;
    for (std::size_t source = 0; source < marks.Count(); ++source)
        if (!marks.Marked(source)) removed.push_back(source);
    return removed;
}

CSourceMarks WholeListMarks(bool incomplete) {
    CSourceMarks marks;
    marks.Reset(1);
    marks.Enter(0);
    if (incomplete) marks.MarkRunning();
    return marks;
}

bool RemovesEverySource(const SMoveEnd& end, const CSourceMarks& marks) {
    // Without the count test an empty move would pass, since 0 removed equals 0 sources.
    return marks.Count() > 0 && SourcesToRemove(end, marks).size() == marks.Count();
}

}  // namespace moverule
