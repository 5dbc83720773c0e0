#include "tools/ToolEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace {

constexpr const char* kSystemFolders = "/usr/local/bin:/usr/bin:/bin";
// The locale every child prints in: built into the C library, so it is always there.
constexpr const char* kChildLocale = "LC_ALL=C.UTF-8";

// Variables that add options or change the archive behind the argument list's back.
constexpr std::array<std::string_view, 16> kDroppedVariables = {
    "PATH", "LC_ALL", "LANG", "LANGUAGE",
    "TAPE", "TAR_OPTIONS",                        // tar's default archive and extra options
    "ZIPOPT", "ZIP",                              // zip
    "UNZIP", "UNZIPOPT", "ZIPINFO", "ZIPINFOOPT",  // unzip and zipinfo
    "GZIP", "BZIP", "BZIP2",                       // the compressors tar runs
    "POSIXLY_CORRECT",                            // would end option parsing at the first operand
};

bool Dropped(std::string_view assignment) {
    const std::string_view name = assignment.substr(0, assignment.find('='));
    if (name.starts_with("LC_")) return true;
    for (std::string_view dropped : kDroppedVariables)
        if (name == dropped) return true;
    return false;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

SToolEnvironment SToolEnvironment::FromProcess() {
    const char* path = std::getenv("PATH");
    return SToolEnvironment{path && *path ? path : kSystemFolders};
}

std::optional<std::string> SToolEnvironment::Find(const std::string& program) const {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos)
        return IsExecutableFile(program) ? std::optional<std::string>(program) : std::nullopt;
    std::string_view folders = searchPath;
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // An empty entry would mean the working folder: never looked in.
        if (folder.empty()) continue;
        std::string candidate = std::string(folder) + "/" + program;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> SToolEnvironment::ChildVariables() const {
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry)
        if (!Dropped(*entry)) variables.emplace_back(*entry);
    variables.push_back("PATH=" + searchPath);
    variables.emplace_back(kChildLocale);
    return variables;
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}
