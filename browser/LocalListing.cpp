/*
 * Reads a local folder, or the list of mounted volumes, into a file list along with what a pane
 * needs to show it. ReadLocalFolder checks the path, notes its time and read-only state, and calls
 * GetListing, which opens the folder and leaves the entries to ReadFolderEntries. Failures come
 * back as an error number with its text, and for a missing folder also the nearest one above that
 * exists. The volume helpers at the end work on their own.
 */
#include "browser/LocalListing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <QFile>

#include "browser/BrowserTypes.h"
#include "browser/UnitsText.h"
#include "core/MacFS.h"
#include "core/XFileInfo.h"
#include "services/NAppHelp.h"

namespace browser {

namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kFractionUnits = 65536.0;

struct DirCloser {
    void operator()(DIR* folder) const { closedir(folder); }  // read-only handle
};

// Turns nanoseconds into 1/65536 parts of a second: 500000000 becomes 32768. The largest value,
// 999999999, is cut down to 65535 and so still fits 16 bits.
plat::UTCDateTime TimeOf(const struct stat& st) {
    const auto fraction = static_cast<std::uint16_t>(
        static_cast<double>(st.st_mtim.tv_nsec) / kNanosecondsPerSecond * kFractionUnits);
    return plat::UnixToUTCDateTime(st.st_mtim.tv_sec, fraction);
}

// Only the text after the last dot counts, in exact case: "a.tar.gz" is looked up as "gz", "A.ZIP"
// does not match "zip", and "notes." has no extension.
bool IsArchiveName(const std::string& name, const QStringList& extensions) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) return false;
    return extensions.contains(QString::fromStdString(name.substr(dot + 1)), Qt::CaseSensitive);
}

SListingResult Failure(int error) {
    SListingResult result;
    result.error = error;
    result.message = QString::fromLocal8Bit(std::strerror(error));
    return result;
}

}  // namespace

QStringList SLocalListingOptions::DefaultArchiveExtensions() {
    return {QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("tgz"),
            QStringLiteral("gz"), QStringLiteral("tbz")};
}

// A path that cannot be queried counts as writable here.
bool IsReadOnlyFileSystem(const std::string& path) {
    struct statvfs vfs;
    return statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

namespace {

// The nearest folder above `path` that is one; "/" at the top.
std::string ExistingParentOf(std::string path) {
    struct stat st;
    // The last part is cut off before the first test, so the path itself is not the answer. With
    // only "/a" present, "/a/b/c" goes through "/a/b" to "/a". "/" is taken untested, which ends
    // the loop.
    do {
        const auto slash = path.find_last_of('/');
        path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    } while (path != "/" && !(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
    return path;
}

}  // namespace

SLocalFolderRead ReadLocalFolder(const std::string& folderPath, const SLocalListingOptions& options) {
    SLocalFolderRead read;
    read.listing = std::make_shared<CFileInfoList>();
    if (folderPath == kVolumeListPath) {
        CMacFS::SVolumeListOptions volumes;
        volumes.permissionText = [](unsigned mode) { return NAppHelp::GetPermString(mode); };
        // An unreadable mount table shows as a list with nothing mounted.
        CMacFS::GetAllMountedVolumes(read.listing.get(), volumes);
        for (int i = 0; i < read.listing->GetCount(); ++i) {
            const FileInfoClass* volume = read.listing->At(i);
            if (volume && volume->spec && IsReadOnlyFileSystem(volume->spec->path))
                read.readOnlyVolumes.push_back(volume->spec->path);
        }
        read.result.ok = true;
        return read;
    }
    struct stat st;
    if (stat(folderPath.c_str(), &st) != 0) {
        const int error = errno ? errno : ENOENT;
        read.result = Failure(error);
        // Other errors, such as a denied permission, leave existingParent empty.
        if (error == ENOENT || error == ENOTDIR) read.existingParent = ExistingParentOf(folderPath);
        return read;
    }
    if (!S_ISDIR(st.st_mode)) {
        read.result = Failure(ENOTDIR);
        read.existingParent = ExistingParentOf(folderPath);
        return read;
    }
    // Taken before the entries are read, so a change made during the read can still show as a
    // later folder time than the one kept here.
    read.modSeconds = st.st_mtim.tv_sec;
    read.readOnly = IsReadOnlyFileSystem(folderPath);
    read.result = GetListing(*read.listing, folderPath, options);
    // Failing to split the path costs just the levels; the listing stays good.
    if (read.result.ok && !CMacFS::MakeSplitPath(plat::FSRef{folderPath}, read.levels, false)) read.levels.clear();
    return read;
}

SListingResult GetListing(CFileInfoList& listing, const std::string& folderPath,
                          const SLocalListingOptions& options) {
    listing.RemoveAll();
    std::unique_ptr<DIR, DirCloser> folder(opendir(folderPath.c_str()));
    if (!folder) return Failure(errno);
    return ReadFolderEntries(listing, folder.get(), folderPath, options);
}

// The handle stays the caller's: it is read to its end here but not closed. The list is emptied on
// entry and again on a read error, so a failure leaves no entries behind.
SListingResult ReadFolderEntries(CFileInfoList& listing, DIR* folder, const std::string& folderPath,
                                 const SLocalListingOptions& options) {
    listing.RemoveAll();
    const std::string base = folderPath.empty() || folderPath.back() == '/' ? folderPath : folderPath + '/';
    // readdir returns null both at the end and on an error, and errno alone tells them apart, so
    // it must be 0 before each call.
    errno = 0;
    while (dirent* item = readdir(folder)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        const bool hidden = CMacFS::IsHiddenName(name);
        if (hidden && !options.showHidden) continue;
        const std::string path = base + name;
        struct stat st;
        // An entry removed while the folder is read is simply not listed.
        if (lstat(path.c_str(), &st) != 0) {
            errno = 0;
            continue;
        }
        std::uint32_t attributes = 0;
        const bool link = S_ISLNK(st.st_mode);
        bool folderItem = S_ISDIR(st.st_mode);
        // The target is asked only whether it is a folder: a link to one carries both the link and
        // the folder flag, and a link whose target cannot be reached is marked broken.
        if (link) {
            attributes |= kEntryLink;
            struct stat target;
            if (stat(path.c_str(), &target) == 0) folderItem = S_ISDIR(target.st_mode);
            else attributes |= kEntryBrokenLink;
        }
        if (folderItem) attributes |= kEntryFolder;
        if (hidden) attributes |= kEntryHidden;
        if (IsArchiveName(name, options.archiveExtensions)) attributes |= kEntryArchive;
        plat::FSSpec spec;
        if (CMacFS::MakeSpecFromPath(path.c_str(), &spec, nullptr)) {
            const plat::UTCDateTime time = TimeOf(st);
            const std::string permissions = options.permissions ? NAppHelp::GetPermString(st.st_mode) : "";
            // Tests the entry's own mode, not folderItem, so a link to a folder keeps its own
            // length while a real folder gets 0.
            const std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
            auto* entry = new FileInfoClass(&spec, name.c_str(), size, attributes, &time,
                                            permissions.c_str(), static_cast<std::uint64_t>(st.st_ino));
            const QString display = QFile::decodeName(name.c_str());
            // The entry was built with the name's raw bytes; this decoded text is for display.
            entry->displayName = UStringOf(display);
            if (!listing.Add(entry)) delete entry;  // the list refused it
        }
        // Only readdir's own failure may be left in errno when the loop ends.
        errno = 0;
    }
    if (errno != 0) {
        // A folder read part way is no listing of it: never shown as if complete.
        const int error = errno;
        listing.RemoveAll();
        return Failure(error);
    }
    SListingResult result;
    result.ok = true;
    return result;
}

// False, with both outputs untouched, when the query fails or the file system reports no blocks.
// Either pointer may be null. The block count is widened before multiplying so that large volumes
// do not overflow.
bool VolumeCapacity(const std::string& path, std::uint64_t* capacity, std::uint64_t* freeBytes) {
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0 || vfs.f_blocks == 0) return false;
    if (capacity) *capacity = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    if (freeBytes) *freeBytes = static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    return true;
}

QString VolumeUseText(std::uint64_t capacity, std::uint64_t freeBytes) {
    if (capacity == 0) return QStringLiteral("0.000000");
    // Capacity 1000 with 250 free gives "0.750000". Free space above the capacity is capped, since
    // the unsigned subtraction would otherwise wrap to a huge number.
    const double used = double(capacity - std::min(capacity, freeBytes)) / double(capacity);
    return QString::asprintf("%f", used);
}

}  // namespace browser
