// Joining part files into a destination, for the joins that segmented
// downloads of earlier versions left undone (downloads now write each range
// straight into their file):
// every record of every part, in slot order, is copied to its offset in the
// destination. A part is deleted only after all of it was copied, so a join
// that stops or fails can be repeated; the results are the codes the callers
// have always mapped (-27 stopped, -34 disk full, and so on). Bytes joined
// while the download ran are punched out of their part (whole blocks): the
// join skips the holes and copies what is still there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace segmentjoin {

// The part files lie in "Segments" (mode 0700) of the application's cache
// folder, on the disk and kept across restarts, so that an interrupted join
// can be finished later. Nothing when the folder cannot be had.
inline constexpr const char* kPartsFolderName = "Segments";
// A part's name carries its owner's process id after the prefix, so that a
// start can tell the parts of a run that was killed from a running one's.
inline constexpr const char* kPartPrefix = "part.";
// The mkstemp template of this process's parts.
std::string PartTemplate();
std::optional<std::string> PartsFolder(bool create);
// Removes the parts in `folder` that no run will ever read again: those of
// ended processes (or named before names carried their owner) that are not
// among `listed`, the parts whose join waits in the combine list. The count
// removed; each failure is told on standard error.
int RemoveLeftParts(const std::string& folder, const std::set<std::string>& listed);
// The path of the part `name` in `folder`; nothing for a name that is not
// one plain component (a stored list never leads a join elsewhere).
std::optional<std::string> PartPath(const std::string& folder, const std::string& name);

enum EJoinResult : int {
    kJoined = 0,
    kStopped = -27,
    kFolderFull = -33,
    kDiskFull = -34,
    kIoFailed = -36,
    kMissing = -43,
};

// Copied per step between two stop checks and progress reports.
inline constexpr std::size_t kJoinStep = 8u << 20;

struct SJoinHooks {
    // True when the join is to stop; asked before every part, record and step.
    std::function<bool()> stop;
    // The share of the parts' bytes (headers included) consumed, 0 to 100.
    std::function<void(double percent)> progress;
};

// Joins `parts` (paths; empty ones are skipped) into the existing file
// `destination`. A part that is not there any more was joined before.
int Join(const std::string& destination, const std::vector<std::string>& parts, const SJoinHooks& hooks);

// Copies `count` bytes from `from` at `fromOffset` to `to` at `toOffset`
// (in the kernel where it can); `copied` says how many arrived before the
// source ended or a failure. kJoined, kDiskFull or kIoFailed.
int CopyBytes(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t count,
              std::uint64_t* copied);

// The bytes of the records of a part file, header by header (for checks and
// tests): each record's start and count.
struct SRecord {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
};
std::vector<SRecord> ReadRecords(const std::string& part);

}  // namespace segmentjoin
