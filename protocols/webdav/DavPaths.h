// Paths on a WebDAV server as this client keeps them: decoded text, absolute,
// a folder ending in "/". They are escaped once on the way into a URL and an
// href is decoded once on the way back, so a name that itself holds "%41"
// stays "%41".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dav {

// The non-empty parts of a path between its slashes.
std::vector<std::string_view> Segments(std::string_view path);

// "%XX" for every byte a URL path cannot carry as it is ("/" stays a separator).
std::string EscapePath(std::string_view path);
// One pass of "%XX" decoding; an escape that is not one stays as it stands.
std::string UnescapeOnce(std::string_view text);
// The path of an href, which may be a whole URL ("http://host:1/a/b" gives "/a/b").
std::string_view HrefPath(std::string_view href);
// "/a/./b//c/../d" gives "/a/b/d"; ".." above the top stays at "/". A folder
// keeps one trailing "/".
std::string NormalizedPath(std::string_view path, bool folder);
// The folder `target` names, seen from the folder `current` (both decoded):
// absolute, or relative with ".." and "." resolved.
std::string ResolveFolder(const std::string& current, std::string_view target);
// The path of `name` inside the folder `current` (a file: no trailing "/").
std::string ResolveFile(const std::string& current, std::string_view name);
// The folder above `folder` ("/" for "/").
std::string ParentFolder(const std::string& folder);
// The folder as the engine shows it: no trailing "/" but at the top.
std::string ShownFolder(const std::string& folder);
// The last component of a path, without its trailing "/".
std::string LastComponent(std::string_view path);

}  // namespace dav
