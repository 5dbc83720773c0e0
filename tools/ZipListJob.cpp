// The listing job: the program's output, kept in the raw-listing file and
// parsed into the entries of one level of the archive.
#include <cstdio>

#include "tools/ZipWorker.h"

namespace {

// zipinfo's codes for a listing with warnings only (an empty archive says so).
constexpr int kZipInfoWarnings = 1;
// How much of the program's output is kept as its reason for a failure.
constexpr std::size_t kPrintedKept = 4096;

}  // namespace

void CZipWorker::RunListing(const SZipListing& listing) {
    bool failed = false;
    std::string errors;
    CFileInfoList entries = ReadListing(listing, &failed, &errors);
    // An archive the program cannot read at all would show as an empty one: it is told instead.
    // (A level below the top may have gone with a delete; its listing is just empty.)
    if (failed && listing.top && !Cancelled()) ReportListingFailure(errors);
    Publish(std::move(entries));
}

CFileInfoList CZipWorker::ReadListing(const SZipListing& listing, bool* failed, std::string* errors) {
    CFileInfoList entries;
    CChildProcess child;
    std::string kept;
    std::string printed;
    // A program that cannot start gives an empty listing, without even the parent entry.
    if (!StartChild(child, listing.command.argv, listing.command.workingFolder, {.output = true, .error = true})) {
        if (failed) *failed = true;
        return entries;
    }
    CZipListingParser& parser = *listing.parser;
    parser.AddParentEntry(entries, listing.archive);
    FILE* raw = listing.rawListingPath.empty() ? nullptr : std::fopen(listing.rawListingPath.c_str(), "w");
    std::size_t carried = 0;
    bool errorsEnded = false;
    for (;;) {
        childio::WaitFor(child.OutputFd(), errorsEnded ? -1 : child.ErrorFd(), -1, fTimings.pollMillis);
        if (!errorsEnded) errorsEnded = KeepErrorTail(child.ErrorFd(), kept);
        std::size_t got = 0;
        const childio::EIo io =
            childio::ReadSome(child.OutputFd(), fBuffer.data() + carried, kBufferBytes - 1 - carried, &got);
        if (io == childio::EIo::kEnd) break;
        if (io != childio::EIo::kData) continue;
        if (raw) std::fwrite(fBuffer.data() + carried, 1, got, raw);
        // zipinfo says why it cannot read an archive on its output: its last part is kept for that.
        printed.append(fBuffer.data() + carried, got);
        if (printed.size() > kPrintedKept) printed.erase(0, printed.size() - kPrintedKept);
        carried = parser.ParseListingFrom(fBuffer.data(), carried + got, entries);
    }
    parser.Finish(fBuffer.data(), carried, entries);
    if (raw) std::fclose(raw);
    child.CloseOutput();
    while (!errorsEnded) {
        childio::WaitFor(child.ErrorFd(), -1, -1, fTimings.pollMillis);
        errorsEnded = KeepErrorTail(child.ErrorFd(), kept);
    }
    child.CloseError();
    const int exitCode = EndChild(child);
    const bool zip = listing.command.argv.front() != "tar";
    if (failed) *failed = exitCode != 0 && !(zip && exitCode == kZipInfoWarnings);
    if (errors) *errors = kept.empty() ? std::move(printed) : std::move(kept);
    return entries;
}
