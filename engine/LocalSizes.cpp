#include "engine/LocalSizes.h"

#include "engine/FolderWalk.h"
#include "engine/LocalLocation.h"

namespace {

constexpr std::uint64_t kStatBlockBytes = 512;  // unit of st_blocks

using EStep = CFolderWalk::EStep;

}  // namespace

// Counts each folder's items from the statuses its listing read, and goes into its folders.
class CLocalSizes::CVisitor final : public CFolderWalk::CVisitor {
public:
    CVisitor(CLocalSizes& sizes, CLocalLocation& disk) : fSizes(sizes), fDisk(disk) {}

    // Every item is looked at as it is listed: names and kinds are enough besides.
    CLocation::SListing Listing() const override {
        CLocation::SListing how;
        how.details = false;
        return how;
    }
    bool Listed(CFileInfoList& list, const XString&, int) override {
        const std::vector<struct stat>& statuses = fDisk.Statuses();
        FileInfoClass* entry = nullptr;
        std::size_t at = 0;
        for (int index = 0; list.Get(entry, index); ++at) {
            // Left out when it could not be looked at, as a later listing might not hold it.
            if (at >= statuses.size() || statuses[at].st_mode == 0 || S_ISDIR(statuses[at].st_mode)) continue;
            ++fSizes.fFiles;
            fTotal += fSizes.AddItem(statuses[at], fSizes.fPhysical);
        }
        return true;
    }
    EStep File(FileInfoClass&, int) override { return EStep::kDone; }
    EStep Folder(FileInfoClass& entry, int) override {
        // A link to a folder was counted as the item it is, and is never followed.
        return (entry.attributes & kFileAttrLink) ? EStep::kPassed : EStep::kEnter;
    }
    // Counted once it is entered: a folder beyond the walk's limits is not one of the tree's.
    void Entered(FileInfoClass&, int) override { ++fSizes.fFolders; }

    std::uint64_t Total() const { return fTotal; }

private:
    CLocalSizes& fSizes;
    CLocalLocation& fDisk;
    std::uint64_t fTotal = 0;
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
    disk.KeepStatuses(true);
    if (fStopTest) disk.SetStopTest(fStopTest);
    CVisitor visitor(*this, disk);
    CFolderWalk walk(disk, visitor);
    (void)walk.WalkHere();  // a folder that cannot be listed has nothing counted
    if (walk.Count().stopped && (disk.Error() == FtpUserErr || (fStopTest && fStopTest()))) return kStopped;
    fNotices += disk.Warnings();
    return visitor.Total();
}
