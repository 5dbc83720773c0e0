// A copy in a process of its own, for the tests that kill one half-way:
//
//   ostrel_local_copy_child [--replace] SOURCE DESTINATION_FOLDER
//
// copies SOURCE into the folder with the copier's copy object (--replace:
// over a file of its name, as answered). Once a file that was not in the
// folder before holds bytes it writes "filling NAME" (NAME: that file's
// name) as a line to standard output and waits to be killed, so the test
// kills a copy that is surely half-way. Exits 0 when the copy ended before
// anything showed, 1 on a failed copy, 2 on a usage error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "transfer/local/CopyObject.h"

namespace {

struct SWatch {
    std::string folder;
    std::set<std::string> before;  // the names there at the start
};

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// The copy's stop test, asked between the pieces of a file.
bool StopTest(void* context) {
    const auto* watch = static_cast<const SWatch*>(context);
    DIR* dir = opendir(watch->folder.c_str());
    if (dir == nullptr) return false;
    std::string filling;
    while (dirent* entry = readdir(dir)) {
        struct stat st;
        if (watch->before.count(entry->d_name) == 0 &&
            fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            filling = entry->d_name;
    }
    closedir(dir);
    if (filling.empty()) return false;
    std::printf("filling %s\n", filling.c_str());
    std::fflush(stdout);
    for (;;) pause();  // until the test's SIGKILL
}

}  // namespace

int main(int argc, char** argv) {
    const bool replace = argc > 1 && std::strcmp(argv[1], "--replace") == 0;
    if (argc != (replace ? 4 : 3)) {
        std::fprintf(stderr, "usage: ostrel_local_copy_child [--replace] SOURCE DESTINATION_FOLDER\n");
        return 2;
    }
    const std::string source = argv[replace ? 2 : 1];
    const std::string folder = argv[replace ? 3 : 2];
    SWatch watch{folder, NamesIn(folder)};
    CFSCopyObject copy;
    copy.ResetForRun();
    copy.SetOverwrite(replace);
    const int result = copy.FSCopyObject(plat::FSRef{source}, plat::FSRef{folder}, 0, &StopTest, &watch);
    return result == kNoErr ? 0 : 1;
}
