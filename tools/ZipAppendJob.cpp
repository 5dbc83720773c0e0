// Creating an archive and adding to one: tar in one run that prints the
// names it takes, zip once per listed name.
#include <fstream>

#include "core/MacFS.h"
#include "tools/ZipNames.h"
#include "tools/ZipWorker.h"

namespace {

// After adding, the staging folder the names were taken from goes.
bool AfterAdding(const SZipJob& job) {
    if (job.createsArchive) return false;
    if (!job.sourceFolder.empty()) CMacFS::RemoveDirectory(job.sourceFolder.c_str());
    return true;
}

}  // namespace

bool CZipWorker::RunAppend() {
    CChildProcess child;
    if (StartChild(child, fJob.command.argv, fJob.command.workingFolder, {.output = true})) {
        SendText(fJob.texts.adding);
        std::size_t carried = 0;
        // The output ends when tar does (or is killed).
        do childio::WaitFor(child.OutputFd(), -1, -1, fTimings.pollMillis);
        while (ReadNames(child.OutputFd(), carried) != childio::EIo::kEnd && !Cancelled());
        child.CloseOutput();
        EndChild(child);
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
        DrainErrors(child.ErrorFd(), std::nullopt, 0);
        child.CloseError();
        EndChild(child);
    }
    return AfterAdding(fJob);
}
