// Extracting: tar reads the archive on its input; unzip runs once per
// listed member or once for the whole archive, its password prompts answered
// on a terminal of its own with the password asked once a job. A run that
// fails delivers nothing and says why. Members extracted from a list land in a folder of the job's
// own and are moved into place afterwards (ZipExtractedItems.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/MacFS.h"
#include "engine/FtpErrors.h"
#include "engine/Questions.h"
#include "tools/ZipArchiveFeed.h"
#include "tools/ZipNames.h"
#include "tools/ZipWorker.h"
#include "transfer/local/UniqueFd.h"

namespace {

// zipinfo's totals line: "2 files, 11 bytes uncompressed, 11 bytes compressed:  0.0%".
constexpr const char* kUncompressedText = " bytes uncompressed";

std::uint64_t UncompressedTotal(const std::string& totals) {
    const std::size_t at = totals.find(kUncompressedText);
    if (at == std::string::npos) return 0;
    std::size_t start = at;
    while (start > 0 && totals[start - 1] >= '0' && totals[start - 1] <= '9') --start;
    return start == at ? 0 : std::strtoull(totals.c_str() + start, nullptr, 10);
}

}  // namespace

std::uint64_t CZipWorker::AnnouncedSize(const std::vector<SMember>& members) const {
    std::uint64_t total = 0;
    for (const SMember& member : members) total += MemberSize(member.listed);
    return total;
}

std::uint64_t CZipWorker::AnnouncedSize(const CFileInfoList& topLevel) const {
    std::uint64_t total = 0;
    CFileInfoList& entries = const_cast<CFileInfoList&>(topLevel);
    for (int i = 0; i < entries.GetCount(); ++i) {
        FileInfoClass* entry = nullptr;
        int index = i;
        // The parent entry is the archive itself; folders carry the totals of what they hold.
        if (entries.Get(entry, index) && entry && i > 0) total += entry->size;
    }
    return total;
}

bool CZipWorker::RoomFor(std::uint64_t announced) {
    struct statvfs disk{};
    if (announced == 0 || statvfs(fJob.destFolder.c_str(), &disk) != 0) return true;
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (announced <= free) return true;
    std::string text = fJob.texts.noRoom;
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, zipnames::LastComponent(fJob.archivePath));
    const plat::UString question = plat::UString::FromUTF8(text).value_or(plat::UString::Lit(text));
    return Ask(FtpZipNoRoom, question::kMaskOkCancel, &question, nullptr) == kAnswerYes;
}

std::optional<CZipWorker::SMember> CZipWorker::WithControlBytes(const SMember& member) const {
    std::string pattern = zipnames::ExactPattern(member.bytes);
    std::string staged;
    bool any = false;
    for (std::size_t i = 0; i < member.staged.size(); ++i) {
        const char next = i + 1 < member.staged.size() ? member.staged[i + 1] : '\0';
        if (member.staged[i] == '^' && ((next >= '@' && next <= '_') || next == '?')) {
            any = true;
            ++i;
            continue;
        }
        staged += member.staged[i];
    }
    if (!any || member.bytes.back() == '/') return std::nullopt;
    for (std::size_t at = 0; (at = pattern.find('^', at)) != std::string::npos;) {
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        if ((next >= '@' && next <= '_' && next != '\\' && next != '[') || next == '?') {
            pattern.replace(at, 2, "?");
            ++at;
        } else {
            ++at;
        }
    }
    SMember escaped = member;
    escaped.bytes = pattern;
    escaped.staged = staged;
    // Delivered under the name the listing shows, which holds no control byte.
    if (escaped.target.empty()) escaped.target = TargetOf(member);
    return escaped;
}

void CZipWorker::RunUnpack() {
    const bool withList = !fJob.listFile.empty();
    std::vector<SMember> members;
    std::set<std::string> replace;
    std::optional<std::string> list;
    std::vector<std::string> argv = fJob.command.argv;
    if (withList) {
        const std::optional<std::vector<SMember>> listed = ReadMembers(fJob.listFile, true);
        SExisting existing = listed ? CheckExisting(*listed) : SExisting{false, {}, {}};
        // tar takes an empty list for "everything": nothing to extract is no run at all.
        if (existing.go && !existing.kept.empty()) list = WriteVerbatimList(existing.kept);
        if (!list) {
            CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
            return;
        }
        members = std::move(existing.kept);
        replace = std::move(existing.replace);
        argv.back() = *list;
    }
    const std::uint64_t announced =
        withList ? AnnouncedSize(members) : (fJob.sizing ? AnnouncedSize(ReadListing(*fJob.sizing)) : 0);
    if (Cancelled() || !RoomFor(announced)) {
        if (list) unlink(list->c_str());
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        if (withList && fJob.action == kZipActionExtractToFolder) unlink(fJob.listFile.c_str());
        return;
    }

    int exitCode = CChildProcess::kNoExitCode;
    std::string errors;
    CUniqueFd archive(open(fJob.archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    CChildProcess child;
    if (archive.Valid() && StartChild(child, argv, {}, {.input = true, .output = true, .error = true})) {
        struct stat st{};
        fstat(archive.Get(), &st);
        const auto total = static_cast<std::uint64_t>(st.st_size);
        fComm.StartJob(static_cast<double>(total));
        std::size_t carried = 0;
        bool outputEnded = false;
        bool errorEnded = false;
        CArchiveFeed feed(archive.Get(), kBufferBytes);
        while (!feed.Done() && !Cancelled()) {
            childio::WaitFor(outputEnded ? -1 : child.OutputFd(), errorEnded ? -1 : child.ErrorFd(), child.InputFd(),
                             fTimings.pollMillis);
            if (!outputEnded) outputEnded = ReadNames(child.OutputFd(), carried) == childio::EIo::kEnd;
            if (!errorEnded) errorEnded = KeepErrors(child.ErrorFd(), errors);
            std::size_t put = 0;
            if (!feed.Step(child.InputFd(), &put)) break;  // tar stopped reading
            if (put > 0) fComm.ForwardProgress(static_cast<int>(put), total, false);
        }
        child.CloseInput();
        while (!outputEnded || !errorEnded) {
            childio::WaitFor(outputEnded ? -1 : child.OutputFd(), errorEnded ? -1 : child.ErrorFd(), -1,
                             fTimings.pollMillis);
            if (!outputEnded) outputEnded = ReadNames(child.OutputFd(), carried) == childio::EIo::kEnd;
            if (!errorEnded) errorEnded = KeepErrors(child.ErrorFd(), errors);
        }
        child.CloseOutput();
        child.CloseError();
        exitCode = EndChild(child);
    }
    if (list) unlink(list->c_str());

    if (Cancelled() || exitCode != 0) {
        // What a failed run wrote may be cut short anywhere: none of it is delivered.
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        if (!Cancelled()) ReportFailure(errors);
    } else if (withList) {
        MoveUnpacked(members, replace);
    }
    if (withList && fJob.action == kZipActionExtractToFolder) unlink(fJob.listFile.c_str());
}

void CZipWorker::RunUnpackZip() {
    const std::optional<std::vector<SMember>> listed = ReadMembers(fJob.listFile, true);
    SExisting existing = listed ? CheckExisting(*listed) : SExisting{false, {}, {}};
    if (!existing.go) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return;
    }
    if (!RoomFor(AnnouncedSize(existing.kept))) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return;
    }
    const std::size_t slot = *fJob.command.nameSlot;
    std::vector<SMember> extracted;
    for (SMember member : existing.kept) {
        if (Cancelled()) break;
        if (!ExtractsInside(member.staged)) continue;
        std::string pattern = zipnames::ExactPattern(member.bytes);
        if (member.bytes.back() == '/') pattern += '*';
        std::vector<std::string> argv = fJob.command.argv;
        argv[slot] = pattern;
        const std::uint64_t total = MemberSize(member.listed);
        const std::string measured = fJob.extractFolder + "/" + zipnames::WithoutFinalSlash(member.staged);
        fComm.StartJob(static_cast<double>(total));
        SendText(zipnames::LastComponent(member.staged));
        std::string errors;
        int exitCode = RunUnzip(argv, measured, total, &errors);
        // zipinfo shows a control byte as "^X": when no member is named so, the one with that byte is meant,
        // and unzip writes it without the byte.
        if (exitCode == kUnzipNotFound && !Cancelled()) {
            if (const std::optional<SMember> escaped = WithControlBytes(member)) {
                argv[slot] = escaped->bytes;
                // Still known by its listed bytes to the question's answers.
                member.staged = escaped->staged;
                member.target = escaped->target;
                exitCode = RunUnzip(argv, fJob.extractFolder + "/" + member.staged, total, &errors);
            }
        }
        if (Cancelled()) break;
        if (UnzipFailed(exitCode)) {
            // A member cut short (a full disk) is never delivered, nor is anything of this extraction.
            CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
            ReportFailure(errors);
            return;
        }
        if (exitCode != kUnzipNoPassword) extracted.push_back(member);
    }
    if (Cancelled()) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return;
    }
    std::set<std::string> replace;
    for (const SMember& member : extracted)
        if (existing.replace.contains(member.bytes)) replace.insert(member.bytes);
    MoveUnpacked(extracted, replace);
}

void CZipWorker::RunUnpackAll() {
    std::string totals;
    CChildProcess info;
    if (StartChild(info, ziparguments::ZipTotals(fJob.archivePath), {}, {.output = true})) {
        SendText(fJob.texts.extracting);
        totals = DrainErrors(info.OutputFd(), std::nullopt, 0);
        info.CloseOutput();
        EndChild(info);
    }
    const std::uint64_t total = UncompressedTotal(totals);
    if (Cancelled() || !RoomFor(total)) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return;
    }
    fComm.StartJob(static_cast<double>(total));
    SendText(fJob.texts.extracting);
    std::string errors;
    const int exitCode = RunUnzip(fJob.command.argv, fJob.extractFolder, total, &errors);
    // A run stopped at a refused prompt never reached the members after it: none of it is delivered.
    if (Cancelled() || fStoppedAtPrompt || UnzipFailed(exitCode)) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        if (!Cancelled() && !fStoppedAtPrompt) ReportFailure(errors);
    }
}
