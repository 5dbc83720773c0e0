// Deleting local items for the copier (the source of a move, an item the
// user chose to replace), and the test whether a destination lies inside
// the item copied there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "transfer/local/CopyObject.h"
#include "transfer/local/LocalPaths.h"
#include "transfer/local/UniqueFd.h"

namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The deepest chain of parent folders looked at; a real tree ends far sooner.
constexpr int kMostParentSteps = 4096;

}  // namespace

int CFSCopyObject::FSDeleteObjects(const plat::FSRef& item) {
    const std::string name = localpaths::Leaf(item.path);
    if (name.empty() || name == "." || name == "..") return kErrParam;
    CUniqueFd parent(open(localpaths::Parent(item.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid()) return CMacFS::ErrnoToError(errno);
    const int result = DeleteEntry(parent.Get(), name);
    if (result == kNoErr || !fTrash) return result;
    struct stat st;
    // What is left of the item goes to the Trash whole.
    if (fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return result;
    return fTrash(item.path) ? kNoErr : result;
}

int CFSCopyObject::DeleteEntry(int folderFd, const std::string& name) {
    struct stat st;
    if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return CMacFS::ErrnoToError(errno);
    if (!S_ISDIR(st.st_mode)) return unlinkat(folderFd, name.c_str(), 0) == 0 ? kNoErr : CMacFS::ErrnoToError(errno);
    // A folder of ours that is closed to writing (a copied read-only folder)
    // is opened up: its owner may always empty it.
    if (st.st_uid == geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        (void)fchmodat(folderFd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0);  // the removal says if it mattered
    CUniqueFd folder(openat(folderFd, name.c_str(), kFolderOpenFlags));
    int result = folder.Valid() ? DeleteFolderContents(folder.Get()) : CMacFS::ErrnoToError(errno);
    folder = CUniqueFd();
    if (unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0) return kNoErr;
    return result != kNoErr ? result : CMacFS::ErrnoToError(errno);
}

int CFSCopyObject::DeleteFolderContents(int folderFd) {
    std::vector<std::string> names;
    int result = localpaths::ReadFolderNames(folderFd, names) ? kNoErr : CMacFS::ErrnoToError(errno);
    for (const std::string& name : names) {
        const int err = DeleteEntry(folderFd, name);
        if (result == kNoErr) result = err;
    }
    return result;
}

int CFSCopyObject::CheckForDestInsideSource(const plat::FSRef& source, const plat::FSRef& destinationFolder) {
    struct stat item;
    if (lstat(source.path.c_str(), &item) != 0 || !S_ISDIR(item.st_mode)) return kNoErr;
    CUniqueFd here(open(destinationFolder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Each step goes up through ".." of the folder itself, so no path text
    // (links, "..", bind mounts of the same tree) can hide the relation.
    for (int step = 0; here.Valid() && step < kMostParentSteps; ++step) {
        struct stat st;
        if (fstat(here.Get(), &st) != 0) return kNoErr;
        if (st.st_dev == item.st_dev && st.st_ino == item.st_ino) return kErrDestInsideSource;
        CUniqueFd up(openat(here.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat upSt;
        if (!up.Valid() || fstat(up.Get(), &upSt) != 0) return kNoErr;
        if (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino) return kNoErr;  // the root
        here = std::move(up);
    }
    return kNoErr;
}
