// Reading what the disc recorder program prints: its channel-tagged lines,
// the progress of a write or an erase, the problems it reports, the
// recorders it finds and what it tells about a medium.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace discreport {

// One sector of a disc.
inline constexpr std::uint64_t kBlockBytes = 2048;

enum class EChannel { kResult, kInfo, kMark, kUntagged };
struct SLine {
    EChannel channel = EChannel::kUntagged;
    std::string text;
};
// "R:1: text" and the like; a line without a tag comes as it is.
SLine ReadLine(const std::string& line);

// The per cent done of an "UPDATE : Writing: ... 9.2% ..." or a
// "Blanking ( 12.3% done ...)" line.
std::optional<double> ProgressPercent(const std::string& text);

// How bad a reported problem is, in the program's order.
enum class ESeverity { kNone, kNote, kUpdate, kHint, kWarning, kSorry, kMishap, kFailure, kFatal, kAbort };
struct SProblem {
    ESeverity severity = ESeverity::kNone;
    std::string text;  // after "origin : SEVERITY : "
};
// "libburn : SORRY : Cannot write ..." and the like.
std::optional<SProblem> Problem(const std::string& text);

struct SRecorder {
    std::string device;  // "/dev/sr0"
    std::string name;    // vendor and model
};
// One line of "-devices": "0  -dev '/dev/sr0' rwrw-- :  'VENDOR' 'MODEL'".
std::optional<SRecorder> Recorder(const std::string& text);

struct SMedium {
    std::string kind;          // "CD-RW", "DVD+RW", "stdio file, overwriteable", ...
    bool known = false;        // a medium was reported at all
    bool blank = false;
    bool appendable = false;
    bool closed = false;
    std::uint64_t usedBlocks = 0;
    std::uint64_t writableBlocks = 0;
    std::uint64_t freeBlocks = 0;  // the room of the next session
    bool Overwritable() const;
    bool Erasable() const;
};
// Takes one line of "-toc -tell_media_space" into the medium.
void ReadMediumLine(const std::string& text, SMedium& medium);

}  // namespace discreport
