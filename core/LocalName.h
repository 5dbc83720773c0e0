// The guard between remote names and local file names. A name from a listing
// is whatever the server sent: it may be "..", hold "/" or carry control
// characters. Every local file or folder made from a remote name (downloads,
// cached listings, link-name files) takes its name from SafeLocalComponent so
// that it stays one path component inside the destination folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest name one path component may have (bytes).
inline constexpr std::size_t kMaxLocalComponentBytes = 255;
// What stands in for a byte that cannot appear in a local name.
inline constexpr char kLocalNameReplacement = '_';
// What stands in for "/": the character uploads turn back into "/".
inline constexpr char kLocalSlashReplacement = ':';

// The rule:
//  - refused: "", ".", ".." and any name that holds a NUL byte;
//  - each "/" becomes ":" (as uploads map it back) and each control
//    character (bytes 1-31 and 127) becomes "_";
//  - refused: a result longer than kMaxLocalComponentBytes.
// Other bytes, blanks included, are kept as they are. On success `*out` holds
// the component (when `out` is given) and the result is true; on refusal
// `*out` is left unchanged.
bool SafeLocalComponent(std::string_view remoteName, std::string* out);

// The one rule for a name a server lists, on every protocol: whether it can
// stand for one item of a folder. Refused: "", "." and "..", and any name with
// "/", NUL, CR or LF (it could never be one local file, and CR or LF would
// break the transcript's and a cached listing's lines). A listing leaves such
// a name out; every other name is kept as it is and reaches a local file
// through SafeLocalComponent.
bool IsUsableRemoteName(std::string_view name);

// A file that is being made is written under this name beside its place and
// renamed into place once whole (downloads, synchronised copies), so a stopped
// or failed transfer never leaves part of a file, or a broken one, under the
// final name. Hidden, so that listings without hidden items never show it;
// the next transfer of the same file goes on from it or writes over it.
inline constexpr std::string_view kPartPrefix = ".ostrel-part.";
// The name holding the copy of `name` while it is made; empty when the name
// would grow too long (the copy is then made in place).
std::string PartName(std::string_view name);
bool IsPartName(std::string_view name);
