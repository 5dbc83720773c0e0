#include "transfer/local/LocalFileFinder.h"

#include <sys/stat.h>

#include <cstdio>

CLocalFinder::CLocalFinder() : CPortComm(kPortCommLocalWorker) {}

CLocalFinder::~CLocalFinder() {
    StopAndWaitForBody();
    ClosePipe();
}

void CLocalFinder::SetFolder(const plat::FSSpec& folder) {
    WaitForBodyEnd();
    fItem = folder;
}

void CLocalFinder::SetSearchForText(const char* text, bool caseSensitive, bool wholeWord) {
    WaitForBodyEnd();
    if (text == nullptr || text[0] == '\0') fText.reset();
    else fText = std::make_unique<CTextMatcher>(text, caseSensitive, wholeWord);
}

bool CLocalFinder::FindFile(const plat::UString& pattern, bool recurse) {
    WaitForBodyEnd();
    fPattern = pattern;
    fRecurse = recurse;
    fFound = 0;
    fSearched = 0;
    {
        std::lock_guard lock(fFoundMutex);
        fFoundItems.clear();
    }
    fUntold = 0;
    fToldAt = std::chrono::steady_clock::now();
    MarkStarted();
    if (CreateThread(false)) return true;
    MarkFinished();
    return false;
}

std::vector<SFoundItem> CLocalFinder::TakeFound() {
    std::vector<SFoundItem> taken;
    std::lock_guard lock(fFoundMutex);
    taken.swap(fFoundItems);
    return taken;
}

std::string CLocalFinder::GetFoundNum() const {
    char text[32];
    std::snprintf(text, sizeof text, "%u %u", fFound.load(), fSearched.load());
    return text;
}

SStopEvents CLocalFinder::StopEvents() {
    SStopEvents events;
    events.fds[0] = StopEventFd();
    return events;
}

int CLocalFinder::RunThreadFunc() {
    // A failed pipe leaves every hit unanswered, which ends the search.
    (void)OpenPipe();
    fFinder.FindFileStart(fPattern, &FoundItem, this, fRecurse);
    (void)fFinder.FindFiles(fItem);  // a stop and the end both end here
    fSearched = fFinder.FoldersSearched();  // an empty last folder counts too
    MarkFinished();
    ForwardEotMsg();
    return 0;
}

bool CLocalFinder::FoundItem(void* finder, const plat::FSSpec* item) {
    auto* self = static_cast<CLocalFinder*>(finder);
    if (item == nullptr) {
        // Called before each entry: the folders walked so far, a batch that
        // waited long enough, and a chance to stop.
        self->fSearched = self->fFinder.FoldersSearched();
        self->TellWhenDue();
        return self->ThreadShouldStop();
    }
    if (!self->Matches(*item)) return self->ThreadShouldStop();
    self->Keep(*item);
    return self->ThreadShouldStop();
}

void CLocalFinder::Keep(const plat::FSSpec& item) {
    SFoundItem found{item};
    struct stat st {};
    // What the walk read of the item, else the disk's word (gone since the walk saw it: no hit).
    if (const struct stat* seen = fFinder.ItemStatus()) st = *seen;
    else if (lstat(item.path.c_str(), &st) != 0) return;
    found.mode = st.st_mode;
    found.size = S_ISDIR(st.st_mode) ? 0 : std::uint64_t(st.st_size);
    found.modifiedSeconds = st.st_mtim.tv_sec;
    found.modifiedNanoseconds = st.st_mtim.tv_nsec;
    found.inode = st.st_ino;
    {
        std::lock_guard lock(fFoundMutex);
        fFoundItems.push_back(std::move(found));
    }
    ++fFound;
    ++fUntold;
    TellWhenDue();
}

void CLocalFinder::TellWhenDue() {
    if (fUntold == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (fUntold < fBatching.hits && now - fToldAt < fBatching.interval) return;
    fUntold = 0;
    fToldAt = now;
    (void)ForwardItemsReady();
}

bool CLocalFinder::Matches(const plat::FSSpec& item) {
    if (!fText) return true;
    struct stat st;
    // Only files have contents to search.
    if (lstat(item.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return FileContainsText(plat::FSRef{item.path}, *fText, kReadBlockBytes, &UserStopRequest2,
                            static_cast<CLocalCounter*>(this));
}
