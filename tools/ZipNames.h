// Member names: the escapes with which the programs print unusual bytes, the
// checks that keep an extraction inside its folder, and the forms in which a
// name reaches a program so that it is never read as an option or a pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/UString.h"
#include "tools/ZipTypes.h"

namespace zipnames {

// The bytes of a name printed with escapes: a backslash followed by at least
// three characters of which the first is an octal digit gives the byte of
// up to three octal digits; tar's "\\", "\n", "\t", "\r", "\f", "\v", "\a"
// and "\b" give their character; any other backslash stays as it is.
std::string DecodeEscapes(std::string_view listed);
// The decoded name as text; none when its bytes are not UTF-8.
std::optional<plat::UString> ConvertName(std::string_view listed);
// The real bytes of a member as its archive's listing prints it: tar's
// names carry escapes, zipinfo prints the bytes as they are.
std::string MemberBytes(EZipType type, std::string_view listed);

// A member path that stays inside the folder it is extracted into: not
// empty, not starting with "/", with no ".." component and no line feed or
// zero byte.
bool IsContainedPath(std::string_view path);
// zipinfo prints a control byte of a name as "^X" ("^?" for DEL): a listed name that holds such
// a pair, which unzip matches only under another pattern.
bool ShowsControlBytes(std::string_view listed);
// The path without its final "/"s ("/" stays).
std::string WithoutFinalSlash(std::string path);
// The last path component, a final "/" left out.
std::string LastComponent(std::string_view path);
// A path or name as a program's operand: "./" before a leading "-", so it is
// never taken for an option.
std::string Operand(std::string_view path);
// A zip member name as an unzip or "zip -d" pattern that matches only that
// member: backslashes and the wildcards "*", "?" and "[" escaped, and a
// leading "-" too.
std::string ExactPattern(std::string_view name);

}  // namespace zipnames
