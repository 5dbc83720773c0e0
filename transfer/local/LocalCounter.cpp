#include "transfer/local/LocalCounter.h"

#include <sys/stat.h>

namespace {

constexpr std::uint64_t kStatBlockBytes = 512;  // unit of st_blocks

SCatalogInfo InfoOf(const struct stat& st) {
    SCatalogInfo info;
    info.dataLogicalSize = static_cast<std::uint64_t>(st.st_size);
    info.dataPhysicalSize = static_cast<std::uint64_t>(st.st_blocks) * kStatBlockBytes;
    return info;
}

}  // namespace

CLocalCounter::CLocalCounter() {
    fSizes.SetStopTest([this] { return ThreadShouldStop(); });
}

CLocalCounter::~CLocalCounter() { StopAndWaitForBody(); }

bool CLocalCounter::UserStopRequest2(void* worker) {
    return worker != nullptr && static_cast<CLocalCounter*>(worker)->ThreadShouldStop();
}

bool CLocalCounter::CalculateSize(const CFileInfoList& items, ESizeCalcSize mode) {
    WaitForBodyEnd();
    fItems = std::make_unique<CFileInfoList>(items);
    fItem = plat::FSSpec{0, {}};
    return Start(mode);
}

bool CLocalCounter::CalculateSize(const plat::FSSpec& item, ESizeCalcSize mode) {
    WaitForBodyEnd();
    fItems.reset();
    fItem = item;
    return Start(mode);
}

bool CLocalCounter::Start(ESizeCalcSize mode) {
    fMode = mode;
    fSize = 0;
    fPhysicalSize = 0;
    MarkStarted();
    if (CreateThread(false)) return true;
    MarkFinished();
    return false;
}

int CLocalCounter::RunThreadFunc() {
    fSizes.SetSizeRule(fMode);
    // What is shown is the space the items hold: a file of several names once.
    fSizes.SetCountEachFileOnce(true);
    fSizes.Reset();
    if (fItems) {
        SizeList(*fItems);
        fItems.reset();
    } else if (fItem.volume != 0) {
        SizeItem(fItem);
    }
    // A stopped walk's marker is never left behind as a size.
    if (fSize == CLocalSizes::kStopped) fSize = 0;
    MarkFinished();
    return 0;
}

void CLocalCounter::SizeItem(const plat::FSSpec& item) {
    struct stat st;
    // A folder given by a link is sized through it, as the pane shows it.
    if (item.path.empty() || stat(item.path.c_str(), &st) != 0) {
        fSize = kSizeUnknown;
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        fSizes.Reset(1, 0);
        fSize = CMacFS::GetProperSize(fMode, InfoOf(st));
        fPhysicalSize = CMacFS::GetProperSize(kSizeBothPhysical, InfoOf(st));
        return;
    }
    const std::uint64_t size = fSizes.FolderSize(item.path);
    // A folder that cannot be read has no size to show, not a size of 0.
    if (size == 0 && access(item.path.c_str(), R_OK | X_OK) != 0) {
        fSize = kSizeUnknown;
        return;
    }
    fSize = size;
    fPhysicalSize = fSizes.PhysicalSize();
}

void CLocalCounter::SizeList(CFileInfoList& items) {
    // The walker's counters run on over the whole list, and so does its
    // memory of the files counted: a file listed beside a folder holding
    // another name of it adds its bytes once.
    FileInfoClass* entry = nullptr;
    for (int index = 0; items.Get(entry, index);) {
        struct stat st;
        if (!entry->spec || entry->spec->path.empty() || lstat(entry->spec->path.c_str(), &st) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            fSizes.CountItems(1, 0);
            // A link counts as an item of its own; what it points to is not added.
            fSize += fSizes.AddItem(st, fPhysicalSize);
            continue;
        }
        fSizes.CountItems(0, 1);
        const std::uint64_t size = fSizes.FolderSize(entry->spec->path);
        if (size == CLocalSizes::kStopped) {
            fSize = CLocalSizes::kStopped;
            break;
        }
        fSize += size;
        fPhysicalSize += fSizes.PhysicalSize();
    }
}
