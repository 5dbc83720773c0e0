/*
 * Tells an archive's kind from its file name and holds, per kind, the tar flags for each
 * operation, in tables built once and handed out by reference.
 */
#include "tools/ZipTypes.h"

namespace {

// A name that starts with its only dot (".tar") has no extension.
std::string_view Extension(std::string_view name) {
    // The folders go first, so that "dir/.tar" is judged as ".tar" and its dot counts as leading.
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}  // namespace

EZipType ZipType(std::string_view fileName) {
    const std::string_view extension = Extension(fileName);
    if (extension == "tar") return kZipTar;
    // Extension returns only "gz" for "a.tar.gz", so the ending of the whole name decides; a plain
    // "a.gz" is kZipNone.
    if (extension == "tgz" || (extension == "gz" && fileName.ends_with(".tar.gz"))) return kZipTgz;
    if (extension == "zip") return kZipZip;
    if (extension == "tbz" || (extension == "bz" && fileName.ends_with(".tar.bz"))) return kZipTbz;
    return kZipNone;
}

const std::vector<std::string>& ZipExtensionsArray() {
    static const std::vector<std::string> extensions = {"tar", "zip", "tgz", "gz", "tbz", "bz"};
    return extensions;
}

const SZipFlags& ZipFlags(EZipType type) {
    static const SZipFlags kNone;
    // "C" stands last in the extract flags because tar takes the next argument as its folder.
    static const SZipFlags kTar{{"-cvf"}, "-vf", "-T", {"-xvC"}, {"-tvf"}};
    static const SZipFlags kTgz{{"-zcvf"}, "-zvf", "-zT", {"-xzvC"}, {"-tzvf"}};
    // Differs from kTgz only in reading: extract and list leave out "z".
    static const SZipFlags kTgzPlain{{"-zcvf"}, "-zvf", "-zT", {"-xvC"}, {"-tvf"}};
    static const SZipFlags kTbz{{"--bzip2", "-cvf"}, "-vf", "-T", {"--bzip2", "-xvC"}, {"--bzip2", "-tvf"}};
    switch (type) {
        case kZipTar: return kTar;
        case kZipTgz: return kTgz;
        case kZipTgzPlain: return kTgzPlain;
        case kZipTbz: return kTbz;
        default: return kNone;
    }
}

bool IsTarKind(EZipType type) {
    return type == kZipTar || type == kZipTgz || type == kZipTgzPlain || type == kZipTbz;
}
