// The listing job: the program's output, kept in the raw-listing file and
// parsed into the entries of one level of the archive.
#include <cstdio>

#include "tools/ZipWorker.h"

void CZipWorker::RunListing(const SZipListing& listing) { Publish(ReadListing(listing)); }

CFileInfoList CZipWorker::ReadListing(const SZipListing& listing) {
    CFileInfoList entries;
    CChildProcess child;
    // A program that cannot start gives an empty listing, without even the parent entry.
    if (!StartChild(child, listing.command.argv, listing.command.workingFolder, {.output = true})) return entries;
    CZipListingParser& parser = *listing.parser;
    parser.AddParentEntry(entries, listing.archive);
    FILE* raw = listing.rawListingPath.empty() ? nullptr : std::fopen(listing.rawListingPath.c_str(), "w");
    std::size_t carried = 0;
    for (;;) {
        childio::WaitFor(child.OutputFd(), -1, -1, fTimings.pollMillis);
        std::size_t got = 0;
        const childio::EIo io =
            childio::ReadSome(child.OutputFd(), fBuffer.data() + carried, kBufferBytes - 1 - carried, &got);
        if (io == childio::EIo::kEnd) break;
        if (io != childio::EIo::kData) continue;
        if (raw) std::fwrite(fBuffer.data() + carried, 1, got, raw);
        carried = parser.ParseListingFrom(fBuffer.data(), carried + got, entries);
    }
    parser.Finish(fBuffer.data(), carried, entries);
    if (raw) std::fclose(raw);
    child.CloseOutput();
    EndChild(child);
    return entries;
}
