// A move within one file system: one rename, with the answers about an item
// of the same name at the destination.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "engine/Questions.h"
#include "transfer/local/LocalCopier.h"
#include "transfer/local/LocalPaths.h"

namespace {

// 0 or the errno of a rename that never replaces an item at the target.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: look first. The gap
    // between looking and renaming is the best such a system allows.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int CLocalCopier::TryToMoveObject(const SRunItem& item) {
    const plat::UString shown = CFSCopyObject::NameText(item.name);
    struct stat source;
    if (lstat(item.source.path.c_str(), &source) != 0) return kMoveDone;
    if (CFSCopyObject::CheckForDestInsideSource(item.source, item.destination) == CFSCopyObject::kErrDestInsideSource)
        return AskUser(question::kMaskOkCancel, MsgDirSubDir, &shown);
    const std::string target = localpaths::Join(item.destination.path, item.name);
    for (;;) {
        struct stat existing;
        // Already where it should go, under the name it should have.
        if (lstat(target.c_str(), &existing) == 0 && existing.st_dev == source.st_dev &&
            existing.st_ino == source.st_ino)
            return kMoveDone;
        const int err = RenameNoReplace(item.source.path, target);
        if (err == 0) return kMoveDone;
        // Two file systems after all (a second mount of one): copy it.
        if (err == EXDEV) return kMoveCopyInstead;
        if (err != EEXIST || lstat(target.c_str(), &existing) != 0)
            return AskUser(question::kMaskOkCancel, FtpFileCreateErr, &shown);
        const int answer = AskAboutExisting(item, existing);
        if (answer != kAskGoOn) return answer;
        const int replaced = ReplaceAtMove(item, target, existing);
        if (replaced != kMoveGoOn) return replaced;
    }
}

int CLocalCopier::ReplaceAtMove(const SRunItem& item, const std::string& target, const struct stat& existing) {
    const plat::UString shown = CFSCopyObject::NameText(item.name);
    struct stat source;
    if (lstat(item.source.path.c_str(), &source) != 0) return kMoveDone;
    if (!S_ISDIR(existing.st_mode) && !S_ISDIR(source.st_mode)) {
        // A file over a file in one step: the old one stays until the new one has its name.
        if (rename(item.source.path.c_str(), target.c_str()) == 0) return kMoveDone;
        if (errno == EXDEV) return kMoveCopyInstead;
        return AskUser(question::kMaskOkCancel, FtpFileCreateErr, &shown);
    }
    if (fCopyObject->FSDeleteObjects(plat::FSRef{target}) != kNoErr)
        return AskUser(question::kMaskOkCancel, FtpDirOverErr, &shown);
    return kMoveGoOn;  // the name is free: the rename is tried again
}
