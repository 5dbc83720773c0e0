// The argument lists of the archive jobs: which program runs, with what, in
// which folder, and which job body reads its output.
//
// Every list is passed to the program as it stands (no shell). Paths that
// begin with "-" get "./" in front, and tar reads its list files verbatim
// (--verbatim-files-from), so no name is ever taken for an option; zip
// members are matched by exact patterns. The zip bodies run their program
// once per listed name: `nameSlot` is where that name goes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/ZipTypes.h"

enum class EZipBody {
    kAppend,     // tar create and append: names printed as they go
    kAppendZip,  // zip create and append, one run per name
    kDelete,     // tar delete: the archive in, the new archive out
    kDeleteZip,  // zip delete, one run per name
    kUnpack,     // tar extract: the archive fed to tar
    kUnpackZip,  // unzip of listed members, one run per member
    kUnpackAll,  // unzip of the whole archive
    kListing,    // zipinfo or tar listing
    kNothing,    // a job that could not be prepared: only its end message
};

struct SZipCommand {
    EZipBody body = EZipBody::kListing;
    std::vector<std::string> argv;  // argv[0] is the program
    std::string workingFolder;      // the child's; empty: the program's own
    std::optional<std::size_t> nameSlot;  // the argument each name of a per-name run replaces
};

namespace ziparguments {

// The compression level and, second, the password of a new zip archive.
using ZipParams = std::vector<std::string>;

// A new archive at `archive` from the names in `listFile`, relative to `folder`.
SZipCommand Create(EZipType type, const std::string& listFile, const std::string& folder,
                   const std::string& archive, const ZipParams& params);
// The names in `listFile`, relative to `folder`, added to `archive`.
SZipCommand Append(EZipType type, const std::string& listFile, const std::string& folder, const std::string& archive);
// The members in `listFile` deleted; tar reads the archive on its input.
SZipCommand Delete(EZipType type, const std::string& listFile, const std::string& archive);
// The members in `listFile` (all without one) extracted into `folder`; tar
// reads the archive on its input.
SZipCommand Extract(EZipType type, const std::optional<std::string>& listFile, const std::string& archive,
                    const std::string& folder);
// A tar extraction's list names, or a tar listing's folder, matched after any
// "/" of a member's name, so "dir/f" finds "/dir/f".
void Unanchored(SZipCommand& command);
// The listing of the archive, or of one folder inside it ("dir/").
SZipCommand List(EZipType type, const std::string& archive, const std::optional<std::string>& folder);
// One member's bytes on the program's output; tar reads the member's name, ended by a zero
// byte, on its input (`unanchored`: matched after any "/", as for an extraction's list).
SZipCommand ReadMember(EZipType type, const std::string& archive, const std::string& member, bool unanchored);
// zipinfo's totals line, whose uncompressed size is the progress total of a whole extraction.
std::vector<std::string> ZipTotals(const std::string& archive);

}  // namespace ziparguments
