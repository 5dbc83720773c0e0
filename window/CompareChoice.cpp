/*
 * Turns a selection into the one or two paths to compare, or into nothing when it does not
 * qualify.
 */
#include "window/CompareChoice.h"

#include "browser/BrowserTypes.h"

namespace window {

namespace {

// A volume counts as a folder, so a volume and a folder can be paired.
bool IsFolder(const SCompareItem& item) {
    if (item.attributes & browser::kEntryFolder) return true;
    return (item.attributes & browser::kEntryVolume) != 0;
}

bool Comparable(const SCompareItem& item) {
    return !item.path.empty() && !(item.attributes & browser::kEntryInArchive);
}

}  // namespace

std::optional<SComparePair> CompareChoice(bool local, const std::vector<SCompareItem>& selected) {
    // With the count held to one or two, front() is valid and back() is the second item.
    if (!local || selected.empty() || selected.size() > 2) return std::nullopt;
    const SCompareItem& first = selected.front();
    if (!Comparable(first)) return std::nullopt;
    if (selected.size() == 1) return SComparePair{first.path, std::nullopt, IsFolder(first)};
    const SCompareItem& second = selected.back();
    if (!Comparable(second) || IsFolder(first) != IsFolder(second)) return std::nullopt;
    return SComparePair{first.path, second.path, IsFolder(first)};
}

}  // namespace window
