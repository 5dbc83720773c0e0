// Extracting: tar reads the archive on its input; unzip runs once per
// listed member (so each member may ask for its password) or once for the
// whole archive. Members extracted from a list land in a folder of the job's
// own and are moved into place afterwards (ZipExtractedItems.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/MacFS.h"
#include "tools/ZipArchiveFeed.h"
#include "tools/ZipNames.h"
#include "tools/ZipWorker.h"
#include "transfer/local/UniqueFd.h"

namespace {

// zipinfo's totals line: "2 files, 11 bytes uncompressed, 11 bytes compressed:  0.0%".
constexpr const char* kUncompressedText = " bytes uncompressed";
// unzip's codes of a run that extracted what it was asked for (1: with warnings).
constexpr int kUnzipDone = 0;
constexpr int kUnzipWarnings = 1;

std::uint64_t UncompressedTotal(const std::string& totals) {
    const std::size_t at = totals.find(kUncompressedText);
    if (at == std::string::npos) return 0;
    std::size_t start = at;
    while (start > 0 && totals[start - 1] >= '0' && totals[start - 1] <= '9') --start;
    return start == at ? 0 : std::strtoull(totals.c_str() + start, nullptr, 10);
}

}  // namespace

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

    int exitCode = CChildProcess::kNoExitCode;
    CUniqueFd archive(open(fJob.archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    CChildProcess child;
    if (archive.Valid() && StartChild(child, argv, {}, {.input = true, .output = true})) {
        struct stat st{};
        fstat(archive.Get(), &st);
        const auto total = static_cast<std::uint64_t>(st.st_size);
        fComm.StartJob(static_cast<double>(total));
        std::size_t carried = 0;
        bool outputEnded = false;
        CArchiveFeed feed(archive.Get(), kBufferBytes);
        while (!feed.Done() && !Cancelled()) {
            childio::WaitFor(outputEnded ? -1 : child.OutputFd(), -1, child.InputFd(), fTimings.pollMillis);
            if (!outputEnded) outputEnded = ReadNames(child.OutputFd(), carried) == childio::EIo::kEnd;
            std::size_t put = 0;
            if (!feed.Step(child.InputFd(), &put)) break;  // tar stopped reading
            if (put > 0) fComm.ForwardProgress(static_cast<int>(put), total, false);
        }
        child.CloseInput();
        while (!outputEnded) {
            childio::WaitFor(child.OutputFd(), -1, -1, fTimings.pollMillis);
            outputEnded = ReadNames(child.OutputFd(), carried) == childio::EIo::kEnd;
        }
        child.CloseOutput();
        exitCode = EndChild(child);
    }
    if (list) unlink(list->c_str());

    if (Cancelled()) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
    } else if (withList) {
        // Existing items give way only to an extraction that succeeded.
        MoveUnpacked(members, exitCode == 0 ? replace : std::set<std::string>{});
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
    const std::size_t slot = *fJob.command.nameSlot;
    std::set<std::string> extracted;
    for (const SMember& member : existing.kept) {
        if (Cancelled()) break;
        if (!ExtractsInside(member.bytes)) continue;
        std::string pattern = zipnames::ExactPattern(member.bytes);
        if (member.bytes.back() == '/') pattern += '*';
        std::vector<std::string> withoutPassword = fJob.command.argv;
        withoutPassword[slot] = pattern;
        std::vector<std::string> argv = withoutPassword;
        const std::uint64_t total = MemberSize(member.listed);
        const std::string measured = fJob.extractFolder + "/" + zipnames::WithoutFinalSlash(member.bytes);
        // A password holds for this member only: the next one asks again.
        for (;;) {
            CChildProcess child;
            if (!StartChild(child, argv, {}, {.error = true})) break;
            fComm.StartJob(static_cast<double>(total));
            SendText(zipnames::LastComponent(member.bytes));
            const std::string errors = DrainErrors(child.ErrorFd(), measured, total);
            child.CloseError();
            const int exitCode = EndChild(child);
            if (exitCode == kUnzipDone || exitCode == kUnzipWarnings) extracted.insert(member.bytes);
            const std::optional<std::string> password = NeedPassword(exitCode, errors);
            if (!password) break;
            argv = ziparguments::WithPassword(withoutPassword, *password);
        }
    }
    if (Cancelled()) {
        CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
        return;
    }
    std::set<std::string> replace;
    for (const std::string& bytes : existing.replace)
        if (extracted.contains(bytes)) replace.insert(bytes);
    MoveUnpacked(existing.kept, replace);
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
    std::vector<std::string> argv = fJob.command.argv;
    for (;;) {
        CChildProcess child;
        if (!StartChild(child, argv, {}, {.error = true})) break;
        fComm.StartJob(static_cast<double>(total));
        SendText(fJob.texts.extracting);
        const std::string errors = DrainErrors(child.ErrorFd(), fJob.extractFolder, total);
        child.CloseError();
        const std::optional<std::string> password = NeedPassword(EndChild(child), errors);
        if (!password) break;
        argv = ziparguments::WithPassword(fJob.command.argv, *password);
    }
    if (Cancelled()) CMacFS::RemoveDirectory(fJob.extractFolder.c_str());
}
