// Creating an archive and adding to one: tar in one run that prints the
// names it takes, zip once per listed name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "core/MacFS.h"
#include "tools/ZipNames.h"
#include "tools/ZipWorker.h"
#include "transfer/local/UniqueFd.h"

namespace {

// tar adds in place, from the archive's end marker on, which lies within its last record (10 KiB
// unless it was made with a larger blocking factor): this much of the end is kept to put back
// should the addition stop half-way (a full disk, a stop), so the archive is never left cut off.
constexpr std::size_t kKeptTail = 4u << 20;

struct SArchiveEnd {
    off_t size = -1;
    std::string tail;  // the archive's last bytes, up to kKeptTail
};

std::optional<SArchiveEnd> KeepEnd(const std::string& path) {
    CUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) return std::nullopt;
    SArchiveEnd end;
    end.size = st.st_size;
    end.tail.resize(static_cast<std::size_t>(std::min<off_t>(st.st_size, static_cast<off_t>(kKeptTail))));
    const off_t from = st.st_size - static_cast<off_t>(end.tail.size());
    std::size_t got = 0;
    while (got < end.tail.size()) {
        const ssize_t n = pread(fd.Get(), end.tail.data() + got, end.tail.size() - got, from + static_cast<off_t>(got));
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return end;
}

// The archive as it was before the addition: its old end written back over what tar began, the rest cut.
bool PutEndBack(const std::string& path, const SArchiveEnd& end) {
    CUniqueFd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.Valid()) return false;
    const off_t from = end.size - static_cast<off_t>(end.tail.size());
    std::size_t put = 0;
    while (put < end.tail.size()) {
        const ssize_t n = pwrite(fd.Get(), end.tail.data() + put, end.tail.size() - put, from + static_cast<off_t>(put));
        if (n <= 0) return false;
        put += static_cast<std::size_t>(n);
    }
    return ftruncate(fd.Get(), end.size) == 0 && fsync(fd.Get()) == 0;
}

// After adding, the staging folder the names were taken from goes.
bool AfterAdding(const SZipJob& job) {
    if (job.createsArchive) return false;
    if (!job.sourceFolder.empty()) CMacFS::RemoveDirectory(job.sourceFolder.c_str());
    return true;
}

}  // namespace

bool CZipWorker::RunAppend() {
    CChildProcess child;
    int exitCode = CChildProcess::kNoExitCode;
    // A new archive is made in a folder of its own and thrown away whole when it fails.
    const std::optional<SArchiveEnd> end = fJob.createsArchive ? std::nullopt : KeepEnd(fJob.archivePath);
    if (!fJob.createsArchive && !end) {
        ReportChangeFailure(std::strerror(errno));
        return AfterAdding(fJob);
    }
    if (StartChild(child, fJob.command.argv, fJob.command.workingFolder, {.output = true, .error = true})) {
        SendText(fJob.texts.adding);
        std::size_t carried = 0;
        std::string errors;
        // The output ends when tar does (or is killed); what it says of its failures is kept.
        bool outputEnded = false;
        bool errorsEnded = false;
        while (!(outputEnded && errorsEnded) && !Cancelled()) {
            childio::WaitFor(outputEnded ? -1 : child.OutputFd(), errorsEnded ? -1 : child.ErrorFd(), -1,
                             fTimings.pollMillis);
            if (!outputEnded) outputEnded = ReadNames(child.OutputFd(), carried) == childio::EIo::kEnd;
            if (!errorsEnded) errorsEnded = KeepErrorTail(child.ErrorFd(), errors);
        }
        child.CloseOutput();
        child.CloseError();
        exitCode = EndChild(child);
        // A tar that gave up (or was stopped) has not taken every item: the archive goes back to
        // what it was, and a failure is told.
        if (exitCode != 0 && end && !PutEndBack(fJob.archivePath, *end) && errors.empty())
            errors = std::strerror(errno);
        if (exitCode != 0 && !Cancelled()) ReportChangeFailure(errors);
    } else if (!Cancelled()) {
        ReportChangeFailure({});
    }
    return AfterAdding(fJob);
}

bool CZipWorker::RunAppendZip() {
    std::ifstream list(fJob.listFile);
    const std::size_t slot = *fJob.command.nameSlot;
    std::string name;
    while (list && std::getline(list, name) && !Cancelled()) {
        if (name.empty()) continue;
        std::vector<std::string> argv = fJob.command.argv;
        argv[slot] = zipnames::Operand(name);
        CChildProcess child;
        if (!StartChild(child, argv, fJob.command.workingFolder, {.error = true})) continue;
        SendText(zipnames::LastComponent(name));
        const std::string errors = DrainErrors(child.ErrorFd(), std::nullopt, 0);
        child.CloseError();
        // One name that zip could not add is told; the others still go in.
        if (EndChild(child) != 0 && !Cancelled()) ReportChangeFailure(errors);
    }
    return AfterAdding(fJob);
}
