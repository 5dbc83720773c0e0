#include "engine/LocalSizes.h"

#include "engine/FolderWalk.h"
#include "engine/LocalLocation.h"

namespace {

constexpr std::uint64_t kStatBlockBytes = 512;  // unit of st_blocks

using EStep = CFolderWalk::EStep;

}  // namespace

// Counts each item that is not a folder as its folder is listed, and goes into the folders.
class CLocalSizes::CVisitor final : public CFolderWalk::CVisitor {
public:
    explicit CVisitor(CLocalSizes& sizes) : fSizes(sizes) {}

    // Counted as it is listed, an item that is not a folder is left out of the listing, and of
    // what is listed only the kinds matter.
    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.details = false;
        return how;
    }
    bool Look(const struct stat& status) {
        // A stop is met within a folder of many items too; what follows is not looked at.
        if (fStopped || (fSizes.fStopTest && fSizes.fStopTest())) {
            fStopped = true;
            return false;
        }
        if (S_ISDIR(status.st_mode)) return true;
        // One that could not be looked at is left out, as a later listing might not hold it.
        if (status.st_mode == 0) return false;
        ++fSizes.fFiles;
        fTotal += fSizes.AddItem(status, fSizes.fPhysical);
        return false;
    }
    EStep File(FileInfoClass&, int) override { return EStep::kDone; }
    // Counted once it is entered: a folder beyond the walk's limits is not one of the tree's.
    void Entered(FileInfoClass&, int) override { ++fSizes.fFolders; }

    std::uint64_t Total() const { return fTotal; }
    bool Stopped() const { return fStopped; }

private:
    CLocalSizes& fSizes;
    std::uint64_t fTotal = 0;
    bool fStopped = false;
};

void CLocalSizes::Reset(std::uint32_t files, std::uint32_t folders) {
    fFiles = files;
    fFolders = folders;
    fPhysical = 0;
    fCounted.clear();
    fNotices.clear();
}

bool CLocalSizes::FirstTimeCounted(const struct stat& status) {
    if (!fOnce || status.st_nlink < 2) return true;
    return fCounted.insert(SFileId{status.st_dev, status.st_ino}).second;
}

std::uint64_t CLocalSizes::AddItem(const struct stat& status, std::uint64_t& physical) {
    // A further name of a file already counted is an item adding no bytes.
    if (!S_ISREG(status.st_mode) || !FirstTimeCounted(status)) return 0;
    SCatalogInfo info;
    info.dataLogicalSize = static_cast<std::uint64_t>(status.st_size);
    info.dataPhysicalSize = static_cast<std::uint64_t>(status.st_blocks) * kStatBlockBytes;
    physical += CMacFS::GetProperSize(kSizeBothPhysical, info);
    return CMacFS::GetProperSize(fRule, info);
}

std::uint64_t CLocalSizes::FolderSize(const std::string& path) {
    fPhysical = 0;
    if (path.empty()) return 0;
    CLocalLocation disk(path);
    CVisitor visitor(*this);
    disk.LookAtItems([&visitor](const char*, const struct stat& status) { return visitor.Look(status); });
    if (fStopTest) disk.SetStopTest(fStopTest);
    CFolderWalk walk(disk, visitor);
    (void)walk.WalkHere();  // a folder that cannot be listed has nothing counted
    if (visitor.Stopped() || (walk.Count().stopped && (disk.Error() == FtpUserErr || (fStopTest && fStopTest()))))
        return kStopped;
    fNotices += disk.Warnings();
    return visitor.Total();
}
