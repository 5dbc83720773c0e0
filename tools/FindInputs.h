// What the Find window remembers between openings, in the user default
// "FindWindow": the recent patterns, folders and texts (ten each at most),
// the last pattern and the four switches; local windows use the plain keys,
// remote ones the same keys with "R" appended.
#pragma once

#include <string>
#include <vector>

#include "platform/Value.h"

struct SFindInputs {
    static constexpr std::size_t kKeptEntries = 10;

    std::vector<std::string> searchFor;
    std::vector<std::string> searchIn;
    std::vector<std::string> findText;
    std::string name;
    bool findInside = false;
    bool matchCase = false;
    bool wholeWords = false;
    bool subFolders = true;

    // From the stored dictionary (none or another kind: the defaults).
    static SFindInputs Read(const plat::Value& stored, bool remote);
    // Into a copy of the stored dictionary, each list cut to its first ten.
    plat::Value Write(const plat::Value& stored, bool remote) const;
};

namespace findinputs {

// The first line of a typed text, without its line end.
std::string FirstLine(const std::string& text);
// A typed text goes first in the recent list unless it is there already.
void AddTyped(std::vector<std::string>& recent, const std::string& text);

}  // namespace findinputs
