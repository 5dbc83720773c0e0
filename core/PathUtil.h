// Path rules shared by the engine's strings (CString), the application helpers
// and the interface layer: the local POSIX path operations and the remote-path
// rules by a server's path syntax. Plain functions without state; safe on any
// thread.
#pragma once

#include <cstddef>

#include "core/XString.h"  // ESrvTypes
#include "platform/UString.h"

namespace pathutil {

// --- Local paths ---

// The last component: trailing "/" are ignored, "/" stays "/", "" stays "".
plat::UString LastPathComponent(const plat::UString& path);
// The path without its last component: "/a/b" gives "/a", "/a" and "/" give
// "/", a bare name gives "".
plat::UString StringByDeletingLastPathComponent(const plat::UString& path);
// The two joined by "/", with repeated "/" collapsed and a trailing "/"
// dropped (except for the root).
plat::UString StringByAppendingPathComponent(const plat::UString& path,
                                             const plat::UString& component);

// The UTF-8 form of a path into `buffer` (terminated). False, with an empty
// buffer, when it does not fit in `maxLen` bytes including the terminator.
bool NSPathToUnix(const plat::UString& path, char* buffer, std::size_t maxLen);

// --- Remote paths, by the syntax of ESrvTypes ---

// 1 when the path holds "/", else 2 when it holds "\", else 3 when it holds
// both "[" and "]", else 0.
ESrvTypes GuessPathType(const plat::UString& path);

// The type the path operations use: 3 counts as Unix for a path beginning
// with "/", 0 becomes the guessed type, others stay.
ESrvTypes ResolvePathType(const plat::UString& path, ESrvTypes type);

// The path ended by its separator (VMS paths unchanged); "" stays "".
plat::UString StringByAddingFinishedSlash(const plat::UString& path);
plat::UString StringByAddingFinishedSlash(const plat::UString& path, ESrvTypes type);

// A component appended by the rules of the type: "C:\A" + "B" gives "C:\A\B",
// "[A.B]" + "C" gives "[A.B.C]", Unix paths join with one "/".
plat::UString StringByAppendingRemotePathComponent(const plat::UString& path,
                                                   const plat::UString& component,
                                                   ESrvTypes type);
// VMS: with `vmsFile` a file name simply follows the folder part ("[A]" +
// "F.TXT" gives "[A]F.TXT"); without it the folder rule above applies.
plat::UString StringByAppendingRemotePathComponent(const plat::UString& path,
                                                   const plat::UString& component,
                                                   bool vmsFile);

plat::UString LastRemotePathComponent(const plat::UString& path, ESrvTypes type);
plat::UString SuperRemotePathComponent(const plat::UString& path, ESrvTypes type);
bool IsAbsolutePath(const plat::UString& path, ESrvTypes type);

// The path with the percent escapes a URL path needs ("/" put in front when
// missing): "/a b" gives "/a%20b".
plat::UString PathWithPercents(const plat::UString& path);

}  // namespace pathutil

// The application's path functions under the names the string classes call.
inline plat::UString AppHelpLastRemotePathComponent(const plat::UString& path, ESrvTypes type) {
    return pathutil::LastRemotePathComponent(path, type);
}
inline plat::UString AppHelpLastPathComponent(const plat::UString& path) {
    return pathutil::LastPathComponent(path);
}
inline plat::UString AppHelpStringByAppendingPathComponent(const plat::UString& path,
                                                           const plat::UString& component) {
    return pathutil::StringByAppendingPathComponent(path, component);
}
inline plat::UString AppHelpStringByDeletingLastPathComponent(const plat::UString& path) {
    return pathutil::StringByDeletingLastPathComponent(path);
}
inline bool NSPathToUnix(const plat::UString& path, char* buffer, std::size_t maxLen) {
    return pathutil::NSPathToUnix(path, buffer, maxLen);
}
// The path without its last component, and the last component alone.
inline plat::UString CFStringDirName(const plat::UString& path) {
    return pathutil::StringByDeletingLastPathComponent(path);
}
inline plat::UString CFStringFileName(const plat::UString& path) {
    return pathutil::LastPathComponent(path);
}
