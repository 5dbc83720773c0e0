// Deleting members: tar reads the archive on its input and writes the new
// archive, which replaces the old one only when tar succeeded; zip deletes
// in place, once per listed member.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/ZipArchiveFeed.h"
#include "tools/ZipNames.h"
#include "tools/ZipWorker.h"
#include "transfer/local/UniqueFd.h"

namespace {

// The new archive is made beside the old one, so the rename that replaces it stays on one file system.
constexpr const char* kNewArchiveTemplate = "/tar.XXXXXX";
// zip's exit code when no member matched.
constexpr int kZipNothingToDo = 12;

bool WriteAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t put = write(fd, bytes, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

// Everything the program has printed so far goes into the new archive;
// false when that file cannot take it. `ended` turns true at the output's end.
bool Collect(int from, int to, char* buffer, std::size_t capacity, bool& ended) {
    for (;;) {
        std::size_t got = 0;
        const childio::EIo io = childio::ReadSome(from, buffer, capacity, &got);
        if (io == childio::EIo::kEnd) {
            ended = true;
            return true;
        }
        if (io == childio::EIo::kNothingYet) return true;
        if (!WriteAll(to, buffer, got)) return false;
    }
}

}  // namespace

bool CZipWorker::RunDelete() {
    CUniqueFd archive(open(fJob.archivePath.c_str(), O_RDONLY | O_CLOEXEC));
    std::string newPath = fJob.archiveFolder + kNewArchiveTemplate;
    CUniqueFd output(archive.Valid() ? mkostemp(newPath.data(), O_CLOEXEC) : -1);
    if (!archive.Valid() || !output.Valid()) {
        // Neither read nor room beside it for the new archive: nothing was deleted, and the
        // listing that follows shows the members still there.
        ReportChangeFailure(std::strerror(errno));
        return true;
    }
    struct stat original{};
    fstat(archive.Get(), &original);

    const std::optional<std::vector<SMember>> members = ReadMembers(fJob.listFile, false);
    const std::optional<std::string> list = members ? WriteVerbatimList(*members) : std::nullopt;
    bool written = true;
    int exitCode = CChildProcess::kNoExitCode;
    CChildProcess child;
    std::vector<std::string> argv = fJob.command.argv;
    if (list && !members->empty()) argv.back() = *list;
    if (list && !members->empty() && StartChild(child, argv, {}, {.input = true, .output = true})) {
        const auto total = static_cast<std::uint64_t>(original.st_size);
        fComm.StartJob(static_cast<double>(total));
        SendText(fJob.texts.deleting);
        CArchiveFeed feed(archive.Get(), kBufferBytes);
        bool outputEnded = false;
        while (written && !feed.Done() && !Cancelled()) {
            childio::WaitFor(child.OutputFd(), -1, child.InputFd(), fTimings.pollMillis);
            written = Collect(child.OutputFd(), output.Get(), fBuffer.data(), kBufferBytes, outputEnded);
            std::size_t put = 0;
            if (!feed.Step(child.InputFd(), &put)) break;  // tar gave up reading
            if (put > 0) fComm.ForwardProgress(static_cast<int>(put), total, false);
        }
        child.CloseInput();
        while (written && !outputEnded) {
            childio::WaitFor(child.OutputFd(), -1, -1, fTimings.pollMillis);
            written = Collect(child.OutputFd(), output.Get(), fBuffer.data(), kBufferBytes, outputEnded);
        }
        child.CloseOutput();
        exitCode = EndChild(child);
    }
    if (list) unlink(list->c_str());

    const bool succeeded = exitCode == 0 && written && !Cancelled() &&
                           fchmod(output.Get(), original.st_mode & 07777) == 0 && fsync(output.Get()) == 0 &&
                           output.Close() == 0 &&
                           rename(newPath.c_str(), fJob.archivePath.c_str()) == 0;
    if (succeeded) {
        unlink(fJob.listFile.c_str());
        std::lock_guard lock(fResultMutex);
        fArchiveReplaced = true;
    } else {
        const int why = errno;
        unlink(newPath.c_str());
        // The archive is left as it was; the listing that follows shows the members still there.
        // (A list that named no member asked for nothing.)
        const bool askedNothing = members && members->empty();
        if (!Cancelled() && !askedNothing)
            ReportChangeFailure(written && exitCode == 0 ? std::strerror(why) : std::string());
    }
    return true;
}

bool CZipWorker::RunDeleteZip() {
    std::ifstream list(fJob.listFile);
    if (!list) return false;
    const std::size_t slot = *fJob.command.nameSlot;
    std::string name;
    while (std::getline(list, name) && !Cancelled()) {
        if (name.empty()) continue;
        // A folder goes with everything in it.
        std::string pattern = zipnames::ExactPattern(name);
        if (name.back() == '/') pattern += '*';
        std::vector<std::string> argv = fJob.command.argv;
        argv[slot] = pattern;
        CChildProcess child;
        if (!StartChild(child, argv, {}, {.output = true})) continue;
        SendText(fJob.texts.deleting);
        const std::string errors = DrainErrors(child.OutputFd(), std::nullopt, 0);
        child.CloseOutput();
        // zip's "nothing to do": no member of that name is left, which is what was asked.
        const int exitCode = EndChild(child);
        if (exitCode != 0 && exitCode != kZipNothingToDo && !Cancelled()) ReportChangeFailure(errors);
    }
    return true;
}
