// Copying out of an archive: the archive is a location like any other, and
// its members go through the one copy of the locations into a folder of the
// job's own. Listed members are copied under the path they have in the
// archive, then moved into place as an extraction's members go
// (ZipExtractedItems.cpp), so the answers about existing items, the new names
// and the swap of a replaced folder stay one; the whole archive is copied
// into a hidden folder beside the one that shows the result, and takes its
// place at the end. A member that does not arrive whole (a damaged archive, a
// full disk) delivers nothing of the job, and the user reads why.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "core/MacFS.h"
#include "engine/FolderWalk.h"
#include "engine/LocalLocation.h"
#include "engine/LocationCopy.h"
#include "tools/ArchiveLocation.h"
#include "tools/ZipNames.h"
#include "tools/ZipWorker.h"

namespace {

// The folders a member is staged in are the job's own, and go with it.
constexpr mode_t kStagingFolderMode = 0700;
// The whole archive's folder of the job's own, beside the result's; hidden while it fills.
constexpr const char* kWholeStagingTemplate = "/.ostrel-unpacking.XXXXXX";
// The mode bits of a folder that go along when another takes its place.
constexpr mode_t kModeBits = 07777;
// Each streamed file is one run of the program. unzip finds a member at once, so only the
// count of runs weighs; tar reads the archive up to the member (and on to its end) each time, so
// what it reads again for the files after the first may come to this much, else the program's
// one extraction serves the job.
constexpr unsigned kZipRunsAtMost = 32;
constexpr std::uint64_t kTarRereadAtMost = CArchiveLocation::kTarRereadAtMost;

std::uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// The listed member's level as the listing prints it: "dir/" for "dir/name" and "dir/name/".
std::string ListedLevel(std::string listed) {
    while (!listed.empty() && listed.back() == '/') listed.pop_back();
    const std::size_t slash = listed.rfind('/');
    return slash == std::string::npos ? std::string() : listed.substr(0, slash + 1);
}

// Makes the folders of `relative` ("a/b") below `top`; the deepest, or none.
std::optional<std::string> MakeFolders(const std::string& top, const std::string& relative) {
    std::string folder = top;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        folder += "/" + relative.substr(start, end - start);
        struct stat st {};
        if (::mkdir(folder.c_str(), kStagingFolderMode) != 0 && (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
            return std::nullopt;
        start = end + 1;
    }
    return folder;
}

}  // namespace

bool CZipWorker::LargeTar() const { return fJob.type != kZipZip && FileSize(fJob.archivePath) > kTarRereadAtMost; }

bool CZipWorker::TooManyRuns(unsigned files) const {
    if (files <= 1) return false;
    return fJob.type == kZipZip ? files > kZipRunsAtMost : (files - 1) * FileSize(fJob.archivePath) > kTarRereadAtMost;
}

bool CZipWorker::CopyEndedBeforeStart(bool program) {
    if (Cancelled()) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return true;
    }
    if (program) {
        RunExtraction();
        return true;
    }
    return false;
}

void CZipWorker::ReportCopyFailure(const locationcopy::SCopied& copied, const CArchiveLocation& archive) {
    if (copied.failedAt == &archive)
        ReportFailure(archive.Warnings());
    else
        ReportFailure(copied.error == FtpDiskFullErr ? fJob.texts.diskFull : fJob.texts.notWritten);
}

void CZipWorker::RunCopyOut() {
    const std::optional<std::vector<SMember>> listed = ReadMembers(fJob.listFile, true);
    // A large tar read again for more than one file is the program's at once, before its index
    // is read (a folder counts as more than one).
    if (listed && LargeTar() &&
        (listed->size() > 1 || (!listed->empty() && listed->front().bytes.ends_with('/')))) {
        RunExtraction();
        return;
    }
    CArchiveLocation archive(fJob.archivePath, fJob.type, fEnvironment, fJob.index->parser);
    archive.SetStopTest([this] { return Cancelled(); });
    archive.Adopt(fJob.keptIndex);
    if (!listed || !archive.Load()) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        if (listed && !Cancelled()) ReportFailure(archive.Warnings());
        return;
    }
    // Each member's entry in the index, by its bytes; decided before anything is asked, so that a
    // job the program serves asks its questions once.
    std::map<std::string, FileInfoClass> entries;
    bool program = false;
    unsigned files = 0;
    for (const SMember& member : *listed) {
        if (program) break;
        const std::string staged = zipnames::WithoutFinalSlash(member.staged);
        FileInfoClass entry;
        // "./" (the archive's own top), a zip name shown with "^X" and a member the index does
        // not show are the program's to extract, as is what the copy cannot stream.
        program = staged == "." || (fJob.type == kZipZip && WithControlBytes(member)) ||
                  !archive.EnterLevel(ListedLevel(member.listed)) ||
                  !archive.Stat(zipnames::LastComponent(staged).c_str(), entry);
        if (!program) {
            CFileInfoList one;
            one.Add(new FileInfoClass(entry));
            unsigned these = 0;
            program = archive.ProgramOnly(one, &these);
            files += these;
        }
        entries.emplace(member.bytes, std::move(entry));
    }
    program = program || TooManyRuns(files);
    if (CopyEndedBeforeStart(program)) return;

    SExisting existing = CheckExisting(*listed);
    const std::uint64_t total = AnnouncedSize(existing.kept);
    if (!existing.go || Cancelled() || !RoomFor(total)) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return;
    }
    fComm.StartJob(static_cast<double>(total));
    archive.SetProgress([this, total](int bytes) { fComm.ForwardProgress(bytes, total, false); },
                        [this](const FileInfoClass& entry) { SendText(entry.name.str()); });
    std::vector<SMember> copied;
    for (const SMember& member : existing.kept) {
        if (Cancelled()) break;
        const std::string staged = zipnames::WithoutFinalSlash(member.staged);
        const std::size_t slash = staged.rfind('/');
        const std::string folders = slash == std::string::npos ? std::string() : staged.substr(0, slash);
        if (!ExtractsInside(member.staged)) continue;
        const std::optional<std::string> into = MakeFolders(fJob.extractFolder, folders);
        if (!into || !archive.EnterLevel(ListedLevel(member.listed))) {
            CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
            ReportFailure(into ? archive.Warnings() : fJob.texts.notWritten);
            return;
        }
        CLocalLocation destination(*into);
        destination.SetStopTest([this] { return Cancelled(); });
        CFileInfoList one;
        one.Add(new FileInfoClass(entries.at(member.bytes)));
        const locationcopy::SCopied result = locationcopy::CopyItems(archive, one, destination);
        if (Cancelled()) break;
        if (!result.Whole()) {
            // Nothing of the job is delivered, and the user reads why.
            CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
            ReportCopyFailure(result, archive);
            return;
        }
        // Each member's last bytes show, however quickly it came.
        fComm.FinishItem(0, total);
        copied.push_back(member);
    }
    if (Cancelled()) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return;
    }
    std::set<std::string> replace;
    for (const SMember& member : copied)
        if (existing.replace.contains(member.bytes)) replace.insert(member.bytes);
    MoveUnpacked(copied, replace);
}

void CZipWorker::RunUnpackWhole() {
    if (LargeTar()) {
        RunExtraction();
        return;
    }
    CArchiveLocation archive(fJob.archivePath, fJob.type, fEnvironment, fJob.index->parser);
    archive.SetStopTest([this] { return Cancelled(); });
    archive.Adopt(fJob.keptIndex);
    CFileInfoList items;
    unsigned files = 0;
    // An archive the listing cannot read goes to the program too, which tells why in its words.
    const bool program = !archive.Load() || !archive.List(items, {}) || archive.ProgramOnly(items, &files) ||
                         TooManyRuns(files);
    if (CopyEndedBeforeStart(program)) return;
    // Folders carry the totals of what they hold.
    std::uint64_t total = 0;
    for (int index = 0; index < items.GetCount(); ++index) total += items.At(index)->size;
    if (!RoomFor(total)) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return;
    }
    std::string staging = fJob.destFolder + kWholeStagingTemplate;
    if (!mkdtemp(staging.data())) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        ReportFailure(fJob.texts.notWritten);
        return;
    }
    fComm.StartJob(static_cast<double>(total));
    archive.SetProgress([this, total](int bytes) { fComm.ForwardProgress(bytes, total, false); },
                        [this](const FileInfoClass& entry) { SendText(entry.name.str()); });
    CLocalLocation destination(staging);
    destination.SetStopTest([this] { return Cancelled(); });
    const locationcopy::SCopied result = locationcopy::CopyItems(archive, items, destination);
    struct stat shown {};
    // The empty folder that shows the result gives way to the filled one, under its name and mode.
    const bool placed = !Cancelled() && result.Whole() && ::stat(fJob.extractFolder.c_str(), &shown) == 0 &&
                        ::chmod(staging.c_str(), shown.st_mode & kModeBits) == 0 &&
                        std::rename(staging.c_str(), fJob.extractFolder.c_str()) == 0;
    if (placed) {
        fComm.FinishItem(0, total);
        return;
    }
    CMacFS::RemoveDirectory(staging.c_str());
    CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
    if (Cancelled()) return;
    if (result.Whole())
        ReportFailure(fJob.texts.notWritten);
    else
        ReportCopyFailure(result, archive);
}
