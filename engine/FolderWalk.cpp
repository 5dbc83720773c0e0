/*
 * Walks a folder tree depth first: the place supplies listings and folder changes, the visitor
 * decides what happens to each item. Step sorts an item into file or folder, and InFolder enters a
 * folder, runs the level below and comes back. An item's outcome ends in Account, whose false
 * unwinds all levels. The levels share fHere, fCount, fArrivals and the place's current folder, so
 * InFolder must lead back before the next item is taken.
 */
#include "engine/FolderWalk.h"

#include <algorithm>

namespace {

// Listed by some servers as a folder that is a link: followed only at the top.
constexpr std::uint32_t kAttrLinkToFolder = 0x2000;

bool IsDotOrEmpty(const XString& name) { return name.IsEmpty() || name == "." || name == ".."; }

}  // namespace

// Here beside the walker rather than with the client's guard, so that a walk over the local disk
// alone (the local copier) links without the client.
const char* CRemoteWalkLevel::Refusal(const std::vector<std::string>& inside, const std::string& path) {
    // The depth limit also ends a loop that the path check cannot see, since an empty path is
    // never compared.
    if (static_cast<int>(inside.size()) >= kDepthLimit) return kTooDeepLine;
    if (!path.empty() && std::find(inside.begin(), inside.end(), path) != inside.end()) return kLoopLine;
    return nullptr;
}

// Returns whether the walk goes on: skipped and failed items are counted and passed, only kStop
// ends it. Step resolves kEnter and kAgain for folders first, so here they can come only from
// File.
bool CFolderWalk::Account(EStep step) {
    switch (step) {
        case EStep::kDone: ++fCount.done; return true;
        case EStep::kPassed: ++fCount.passed; return true;
        case EStep::kSkipped: ++fCount.skipped; return true;
        case EStep::kFailed: ++fCount.failed; return true;
        case EStep::kEnter:
        case EStep::kAgain: ++fCount.done; return true;
        case EStep::kStop: break;
    }
    fCount.stopped = true;
    return false;
}

bool CFolderWalk::WalkHere() {
    XString here;
    if (!fPlace.Here(here)) here = "";
    fHere = here;
    CFileInfoList list;
    if (!fPlace.List(list, fVisitor.Listing()) || !fVisitor.Listed(list, here, 0)) {
        fCount.stopped = true;
        return false;
    }
    ++fCount.folders;
    return WalkLevel(list, 0, 0);
}

bool CFolderWalk::Walk(CFileInfoList& list, int first) {
    XString here;
    if (!fPlace.Here(here)) here = "";
    return WalkIn(list, first, here);
}

bool CFolderWalk::WalkIn(CFileInfoList& list, int first, const XString& folder) {
    fHere = folder;
    return WalkLevel(list, first, 0);
}

bool CFolderWalk::Follow(CArrivals& arrivals) {
    XString here;
    if (!fPlace.Here(here)) here = "";
    fHere = here;
    // While this is set, InFolder takes the items of subfolders from the arrivals too; it is
    // cleared because the walk does not own them.
    fArrivals = &arrivals;
    const bool ran = FollowLevel(0);
    fArrivals = nullptr;
    return ran;
}

bool CFolderWalk::WalkLevel(CFileInfoList& list, int first, int depth) {
    // Deeper levels overwrite fHere, so the level keeps its own copy to return to after each
    // subfolder.
    const XString here = fHere;
    FileInfoClass* entry = nullptr;
    for (int index = first; list.Get(entry, index);) {
        if (!fVisitor.MeetsStopItself() && fPlace.Stopped()) return Account(EStep::kStop);
        if (IsDotOrEmpty(entry->name)) continue;
        fMore = depth > 0 || list.AreMoreFiles(index);
        if (!Step(*entry, depth, here)) return false;
    }
    return true;
}

bool CFolderWalk::FollowLevel(int depth) {
    const XString here = fHere;
    for (;;) {
        if (!fVisitor.MeetsStopItself() && fPlace.Stopped()) return Account(EStep::kStop);
        FileInfoClass entry;
        bool more = true;
        switch (fArrivals->Next(depth, entry, more)) {
            case CArrivals::ENext::kEnd: return true;
            case CArrivals::ENext::kStop: return Account(EStep::kStop);
            case CArrivals::ENext::kItem: break;
        }
        fMore = depth > 0 || more;
        if (!Step(entry, depth, here)) return false;
    }
}

bool CFolderWalk::Step(FileInfoClass& entry, int depth, const XString& here) {
    const bool isLink = (entry.attributes & kFileAttrLink) != 0;
    bool isFolder = (entry.attributes & kFileAttrFolder) != 0;
    const bool entersLinks = depth == 0 || fVisitor.FollowsLinks();
    // Below the top, a link with the folder bit goes to File unless the visitor follows links; at
    // depth 0 the same link goes to Folder.
    if (isLink && (!entersLinks || !(entry.attributes & (kFileAttrFolder | kAttrLinkToFolder)))) isFolder = false;
    if (isLink && depth == 0 && ((entry.attributes & kAttrLinkToFolder) || fVisitor.TriesTopLinksAsFolders())) isFolder = true;
    if (!isFolder) {
        if (fVisitor.ShowsItems()) fPlace.ShowItem(entry);
        return Account(fVisitor.File(entry, depth));
    }
    EStep step = fVisitor.Folder(entry, depth);
    if (step == EStep::kEnter && fVisitor.ShowsItems()) fPlace.ShowItem(entry);
    while (step == EStep::kEnter || step == EStep::kAgain) step = InFolder(entry, depth, here);
    fHere = here;
    return Account(step);
}

CFolderWalk::EStep CFolderWalk::InFolder(FileInfoClass& entry, int depth, const XString& here) {
    std::vector<std::string>& inside = fPlace.WalkPath();
    const XString name = fVisitor.EnterName(entry, depth);
    const std::string path = fPlace.PathOf(name);
    if (const char* refusal = CRemoteWalkLevel::Refusal(inside, path)) {
        fPlace.Warn(refusal);
        fPlace.SetError(FtpCdListErr);
        return EStep::kStop;
    }
    if (!fPlace.Enter(name)) return fVisitor.Refused(entry, depth);
    fVisitor.Entered(entry, depth);
    inside.push_back(path);
    const SCount before = fCount;
    XString folder = fVisitor.TakesKnownFolder() ? fPlace.Known() : XString();
    if (folder.IsEmpty() && !fPlace.Here(folder)) folder = "";
    fHere = folder;
    CFileInfoList sub;
    bool walked = fPlace.List(sub, fVisitor.Listing()) && fVisitor.Listed(sub, folder, depth + 1);
    if (walked) {
        ++fCount.folders;
        // A followed walk takes the folder's items as they arrive; the listing served Listed.
        walked = fArrivals ? FollowLevel(depth + 1) : WalkLevel(sub, 0, depth + 1);
    }
    // Removed before Left can answer kAgain: a path still in the list would be refused as a loop
    // on the second round.
    inside.pop_back();
    fVisitor.Leaving(entry, depth, walked);
    const bool stopped = fCount.stopped;
    // The way back must not hide why the folder failed.
    const ZOvaError failure = fPlace.Error();
    const bool returned = (!here.IsEmpty() && fPlace.Enter(here)) || fPlace.Up();
    fReturned = returned;
    // If the way back failed too, the error it left stays.
    if (!walked && returned) fPlace.SetError(failure);
    // A stop still makes the way back, but Left is not asked, so it cannot turn the stop into
    // another outcome.
    if (stopped) return EStep::kStop;
    // The counts run over the whole walk, so the comparison isolates this folder: 2 skipped before
    // and 3 after means something below was skipped, and Left gets false as its last argument.
    const bool whole = fCount.skipped == before.skipped && fCount.failed == before.failed;
    return fVisitor.Left(entry, depth, walked && returned, walked && returned && whole);
}
