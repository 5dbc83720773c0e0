// The segmented download command of enginectl:
//
//   segget REMOTE LOCALDIR [--segments N] [--min-segment BYTES]
//
// fetches one remote file over up to N connections (4 by default), split by
// the minimum segment size of the preferences unless --min-segment names
// one; the segment connections' dialogue goes to the transcript with their
// "<n> " prefixes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace enginectl {

class CEngineSession;

struct SSegGetArguments {
    std::string remote;
    std::string localFolder;
    std::optional<int> segments;
    std::optional<std::uint64_t> minSegment;
};

// False with *error for arguments that do not fit.
bool ParseSegGetArguments(const std::vector<std::string>& args, SSegGetArguments* out, std::string* error);

// The exit status.
int SegGet(CEngineSession& session, const SSegGetArguments& arguments);

}  // namespace enginectl
