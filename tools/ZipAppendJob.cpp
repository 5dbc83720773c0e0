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
    int exitCode = CChildProcess::kNoExitCode;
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
        // A tar that gave up has not taken every item: the archive is not what was asked for.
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
