// Folder totals for a flat list of files (an archive listing): each file's
// size goes to its folder, and a folder's total is the sum over the folder
// and every folder below it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class CFolderCounter {
public:
    // Adds the size to the file's folder (the text before its last "/"; ""
    // for a file at the top).
    void AddFile(std::string_view path, std::uint64_t size);
    // Adds the size to the folder with exactly this path.
    void IncreaseDirSize(std::string_view folder, std::uint64_t size);
    // The folder's total: its own entry and those of the folders below it.
    // A trailing "/" is ignored, and "/a/b" never counts "/a/bc"; "" and "/"
    // give the total of everything.
    std::uint64_t SizeFor(std::string_view folder) const;
    void Clear() { fSizes.clear(); }

private:
    std::map<std::string, std::uint64_t, std::less<>> fSizes;
};
