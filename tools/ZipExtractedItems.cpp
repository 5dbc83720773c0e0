// List files of members, the question about items that exist already, and
// the move of extracted members from the job's folder into place.
//
// A member reaches the destination only under its last path component and
// only from inside the job's folder: names with ".." or a leading "/" are
// dropped, and no folder on the way may be a link (a member "x" that is a
// link to elsewhere cannot carry a later "x/y" out). An existing item gives
// way only to a member whose extraction succeeded, and a folder is swapped
// in whole: until then the old item stays.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/ExistingItem.h"
#include "core/LocalName.h"
#include "core/MacFS.h"
#include "core/OverwritePayload.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "tools/ZipNames.h"
#include "tools/ZipWorker.h"

namespace {

constexpr const char* kListTemplate = "/ostrel-list.XXXXXX";
constexpr const char* kAsideTemplate = "/.ostrel-replaced.XXXXXX";
constexpr const char* kAsideName = "/item";

// Every folder between `top` and the member is a real folder.
bool ReachableWithoutLinks(const std::string& top, const std::string& relative) {
    std::size_t slash = relative.find('/');
    while (slash != std::string::npos) {
        struct stat st;
        if (lstat((top + "/" + relative.substr(0, slash)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        slash = relative.find('/', slash + 1);
    }
    return true;
}

// What earlier runs left under `top` cannot lead the member elsewhere: every
// folder on its way that exists is a real folder, and the member itself is
// not there as a link.
bool StaysInside(const std::string& top, const std::string& relative) {
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        struct stat st;
        if (lstat((top + "/" + relative.substr(0, slash)).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return false;
    }
    struct stat st;
    return lstat((top + "/" + relative).c_str(), &st) != 0 || !S_ISLNK(st.st_mode);
}

// Puts `source` in the place of the existing `target`: a rename for files;
// a folder on either side first moves the old item aside, and back when the
// new one cannot go in.
void Replace(const std::string& source, const std::string& target, const std::string& folder) {
    struct stat from, to;
    if (lstat(source.c_str(), &from) != 0 || lstat(target.c_str(), &to) != 0) return;
    if (!S_ISDIR(from.st_mode) && !S_ISDIR(to.st_mode)) {
        rename(source.c_str(), target.c_str());
        return;
    }
    std::string aside = folder + kAsideTemplate;
    if (!mkdtemp(aside.data())) return;
    const std::string old = aside + kAsideName;
    if (rename(target.c_str(), old.c_str()) != 0) {
        rmdir(aside.c_str());
        return;
    }
    if (rename(source.c_str(), target.c_str()) != 0) rename(old.c_str(), target.c_str());
    CMacFS::RemoveDirectory(aside.c_str());
}

plat::UTCDateTime FileTime(const struct stat& st) { return plat::UnixToUTCDateTime(st.st_mtime); }

// tar and unzip write a member with a leading "/" without it.
std::string WithoutLeadingSlashes(const std::string& path) {
    const std::size_t from = path.find_first_not_of('/');
    return from == std::string::npos ? std::string() : path.substr(from);
}

// Inside the job's folder: a line feed is a byte of a name like any other there.
bool StaysContained(std::string path) {
    for (char& byte : path)
        if (byte == '\n') byte = '_';
    return zipnames::IsContainedPath(path);
}

// The archive's name without its kinds' endings: what a "." member is delivered as.
std::string ArchiveStem(const std::string& archivePath) {
    std::string name = zipnames::LastComponent(archivePath);
    for (const char* ending : {".tar.gz", ".tar.bz", ".tar.bz2", ".tgz", ".tbz", ".tar", ".zip"})
        if (name.size() > std::strlen(ending) && name.ends_with(ending)) return name.substr(0, name.size() - std::strlen(ending));
    return name;
}

}  // namespace

std::optional<std::vector<CZipWorker::SMember>> CZipWorker::ReadMembers(const std::string& listFile,
                                                                       bool forExtraction) const {
    std::ifstream list(listFile);
    if (!list) return std::nullopt;
    std::vector<SMember> members;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty()) continue;
        SMember member{line, zipnames::MemberBytes(fJob.type, line), {}, {}};
        member.staged = WithoutLeadingSlashes(member.bytes);
        if (!forExtraction || StaysContained(member.staged)) members.push_back(std::move(member));
    }
    return members;
}

std::optional<std::string> CZipWorker::WriteVerbatimList(const std::vector<SMember>& members) const {
    std::string path = TemporaryFolder() + kListTemplate;
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(path.c_str());
        return std::nullopt;
    }
    bool written = true;
    // Zero-ended (tar reads it with --null): a name may hold a line feed.
    for (const SMember& member : members)
        written = written && std::fwrite(member.bytes.c_str(), 1, member.bytes.size() + 1, file) == member.bytes.size() + 1;
    if (std::fclose(file) != 0 || !written) {
        unlink(path.c_str());
        return std::nullopt;
    }
    return path;
}

bool CZipWorker::ExtractsInside(const std::string& relative) const {
    if (relative.empty()) return true;
    return StaysInside(fJob.extractFolder, zipnames::WithoutFinalSlash(relative));
}

std::uint64_t CZipWorker::MemberSize(const std::string& listed) const {
    const FileInfoClass* entry =
        fJob.members ? fJob.members->FileExist(zipnames::LastComponent(listed).c_str()) : nullptr;
    return entry ? entry->size : 0;
}

std::string CZipWorker::TargetOf(const SMember& member) const {
    if (!member.target.empty()) return member.target;
    const std::string last = zipnames::LastComponent(member.staged);
    // "./" stands for the archive's own top: it arrives as a folder named after the archive.
    if (last == "." || last.empty()) return ArchiveStem(fJob.archivePath);
    std::string safe;
    return SafeLocalComponent(last, &safe) ? safe : ArchiveStem(fJob.archivePath);
}

CZipWorker::SExisting CZipWorker::CheckExisting(const std::vector<SMember>& members) {
    SExisting result;
    if (!fJob.warnExisting || fJob.action != kZipActionExtractToFolder) {
        result.kept = members;
        for (const SMember& member : members) result.replace.insert(member.bytes);
        return result;
    }
    existing::CBatchAnswer batch;  // the extraction is one batch
    // An extraction writes whole members: nothing here resumes.
    const existing::SFacts facts{};
    for (const SMember& listed : members) {
        SMember member = listed;
        std::string name = TargetOf(member);
        // A new name is asked about again when it exists too.
        for (;;) {
            const std::string target = fJob.destFolder + "/" + name;
            struct stat existing;
            if (lstat(target.c_str(), &existing) != 0) {
                result.kept.push_back(member);
                break;
            }
            std::string typed;
            const existing::SDecision decision = existing::DecideAsking(facts, batch, [&] {
                const std::string listedName = zipnames::LastComponent(member.listed);
                const FileInfoClass* entry = fJob.members ? fJob.members->FileExist(listedName.c_str()) : nullptr;
                const plat::UTCDateTime memberTime = entry ? entry->modTime : plat::UTCDateTime{};
                const plat::UTCDateTime existingTime = FileTime(existing);
                const plat::UString shown = plat::UString::FromUTF8(name).value_or(plat::UString::Lit(name));
                const plat::Value details =
                    ConvertOWFilesIntoArray(shown, entry ? entry->size : 0, static_cast<std::uint64_t>(existing.st_size),
                                            &memberTime, &existingTime, kOWOther, fJob.thousandsSeparator, fJob.byteText);
                return Ask(S_ISDIR(existing.st_mode) ? FtpDirExistErr : FtpFileExistErr, question::kMaskAllButtons,
                           &details, &typed);
            });
            if (decision.action == existing::EAction::kNewName) {
                // The typed name holds for this member alone and stays one name inside the destination.
                if (const std::size_t zero = typed.find('\0'); zero != std::string::npos) typed.resize(zero);
                std::string safe;
                if (!SafeLocalComponent(typed, &safe)) {
                    result.go = false;
                    return result;
                }
                name = safe;
                member.target = safe;
                continue;
            }
            if (decision.action == existing::EAction::kReplace) {
                result.kept.push_back(member);
                result.replace.insert(member.bytes);
            } else if (decision.action != existing::EAction::kSkip) {
                result.go = false;
                return result;
            }
            break;
        }
    }
    return result;
}

void CZipWorker::MoveUnpacked(const std::vector<SMember>& members, const std::set<std::string>& replace) {
    const std::string& top = fJob.extractFolder;
    for (const SMember& member : members) {
        const std::string relative = zipnames::WithoutFinalSlash(member.staged);
        if (!StaysContained(relative) || !ReachableWithoutLinks(top, relative)) continue;
        // "./" is the job's folder itself.
        const std::string source = relative == "." ? top : top + "/" + relative;
        struct stat st;
        if (lstat(source.c_str(), &st) != 0) continue;
        const std::string target = fJob.destFolder + "/" + TargetOf(member);
        if (lstat(target.c_str(), &st) == 0) {
            if (replace.contains(member.bytes)) Replace(source, target, fJob.destFolder);
        } else {
            rename(source.c_str(), target.c_str());
        }
    }
    CMacFS::RemoveDirectory(top.c_str());
}
