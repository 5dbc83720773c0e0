#include "core/ListingBudget.h"

#include <memory>
#include <string>

#include "core/XFileInfo.h"

namespace {

// glibc's: a block's size word beside the bytes asked for, rounded to 16, at least 32.
constexpr std::size_t kBlockHeader = sizeof(std::size_t);
constexpr std::size_t kBlockAlignment = 16;
constexpr std::size_t kSmallestBlock = 32;
// The longest text a std::string holds in place, without a block of its own.
const std::size_t kInPlaceLength = std::string().capacity();
constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = kKiB * kKiB;

std::string AmountText(std::size_t bytes) {
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::size_t CListingBudget::BlockBytes(std::size_t bytes) {
    const std::size_t block = (bytes + kBlockHeader + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    return block < kSmallestBlock ? kSmallestBlock : block;
}

std::size_t CListingBudget::HeapBytes(std::size_t length) {
    return length <= kInPlaceLength ? 0 : BlockBytes(length + 1);
}

std::size_t CListingBudget::EntryBytes(std::size_t nameLength) {
    return BlockBytes(sizeof(FileInfoClass)) + sizeof(std::unique_ptr<FileInfoClass>) + HeapBytes(nameLength);
}

bool CListingBudget::AddEntry(const FileInfoClass& entry) {
    std::size_t bytes = BlockBytes(sizeof(FileInfoClass)) + sizeof(std::unique_ptr<FileInfoClass>) +
                        HeapBytes(entry.name.str().capacity());
    // A name that does not show as itself holds a UTF-16 copy of its own.
    if (!entry.displayName.ShowsTheName())
        if (const plat::UString* shown = entry.displayName.Get())
            bytes += BlockBytes(sizeof(plat::UString)) + HeapBytes(shown->Length() * sizeof(char16_t));
    return AddBytes(bytes);
}

std::string CListingBudget::ExceededText() const {
    return "The folder lists more entries than the " + AmountText(fBytes) +
           " of memory a listing may take; the listing stops.";
}
