// Comparing two files side by side, or two folders by name and content,
// through the system's diff, run from an argument list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/DiffItem.h"
#include "tools/ToolEnvironment.h"

// The file comparison modes of the window's pop-up, by tag.
enum EDiffMode : int {
    kDiffModeAllText = 1,  // -a: every file as text, carriage returns first made line feeds
    kDiffModeBrief = 2,    // -q: only whether they differ
    kDiffModePlain = 0,    // any other tag: diff's own way
};

namespace diffcompare {

// Files from this size on are compared as they are, without the look for carriage returns.
inline constexpr std::uint64_t kLineEndCheckLimit = 10737418240ull;
// The first bytes looked at for a carriage return.
inline constexpr std::size_t kLineEndCheckBytes = 16384;

// The lines of the side-by-side view; a report of diff that names both
// files becomes one message line ("Files are identical."). Empty when diff
// could not run.
std::vector<NDiffItem> CompareFiles(const std::string& left, const std::string& right, int mode,
                                    const SToolEnvironment& environment);
// What "diff -rq" prints for two folders, unchanged; empty when it could not run.
std::string CompareFolders(const std::string& left, const std::string& right, const SToolEnvironment& environment);

// diff's report about both files without their names: "Files L and R are
// identical" gives "Files are identical."; none when the names are not in it.
std::optional<std::string> ReportWithoutNames(const std::string& line, const std::string& left,
                                              const std::string& right);
// A copy of the file with every line end made a line feed (a carriage
// return, alone or before a line feed), when a carriage return
// is among its first bytes and the file is smaller than the limit; its path,
// or none when the file itself is to be compared.
std::optional<std::string> LineFeedCopy(const std::string& path);

}  // namespace diffcompare
