// The archive kinds the tools handle, told from a file name, and the tar
// flags each kind takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum EZipType : int {
    kZipNone = 0,
    kZipTar = 1,
    kZipTgz = 2,
    kZipTgzPlain = 3,  // a gzip tar that no file name maps to: only a caller's explicit type
    kZipZip = 4,
    kZipTbz = 5,
};

// The flag texts a tar kind passes; for zip every operation has its own program.
struct SZipFlags {
    std::vector<std::string> create;
    std::string append;
    std::string remove;  // goes before the list file: "-T" or "-zT"
    std::vector<std::string> extract;  // followed by the extraction folder
    std::vector<std::string> list;     // followed by the archive
};

// The type from the last path component's extension, compared exactly:
// "tar"; "tgz", or "gz" on a name ending in ".tar.gz"; "zip"; "tbz", or
// "bz" on a name ending in ".tar.bz". Anything else (also ".tar.bz2") is
// no archive.
EZipType ZipType(std::string_view fileName);
// "tar", "zip", "tgz", "gz", "tbz", "bz": the extensions local listings mark.
const std::vector<std::string>& ZipExtensionsArray();
// The flags of a tar kind; empty texts for zip and none.
const SZipFlags& ZipFlags(EZipType type);
bool IsTarKind(EZipType type);
