// Which two items the window's compare command hands to the compare window:
// a local pane's selection of one item (the left side only) or two items of
// one kind (two files or two folders). Archive members, mixed kinds and three
// or more items give nothing to compare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace window {

struct SCompareItem {
    std::string path;  // empty: the entry has no local file
    std::uint32_t attributes = 0;
};

struct SComparePair {
    std::string left;
    std::optional<std::string> right;
    bool folders = false;
};

// `local`: the pane shows the local disk (an archive's inside is not).
std::optional<SComparePair> CompareChoice(bool local, const std::vector<SCompareItem>& selected);

}  // namespace window
