#include "transfer/SynchroPasses.h"

#include "core/MacFS.h"
#include "engine/FtpClient.h"
#include "engine/Questions.h"

namespace {

using EPass = SynchroDatabase::EPass;

}  // namespace

bool CSynchroPasses::Run() {
    c.ResetJobCounters(0);
    AnnounceTotal();
    const bool done = RunPass(EPass::kLocal) && RunUploadPass() && RunPass(EPass::kRemoteDeletions);
    if (!done && c.fError == FtpNoErr) c.fError = FtpUnknownErr;
    return done;
}

void CSynchroPasses::AnnounceTotal() {
    std::uint64_t total = 0;
    int files = 0;
    for (const SynchroDatabase::SAction& row : fDatabase.Actions(EPass::kTotals)) {
        ++files;
        if (row.action == SynchroDatabase::kDownload) {
            total += row.remoteSize;
            continue;
        }
        std::uint64_t size = 0;
        // An item that cannot be read adds nothing; its upload will say why.
        if (CMacFS::GetSize(plat::FSRef{row.local}, size, kSizeDataLogical)) total += size;
    }
    CFileInfoList notice;
    notice.Add(new FileInfoClass());
    notice.Add(new FileInfoClass("", total, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, nullptr,
                                 nullptr));
    // A notice: the window notes the total, its answer changes nothing.
    (void)question::Ask(c, FtpSetSize, question::kMaskOk, &notice);
    c.fError = FtpNoErr;
    c.ResetJobCounters(static_cast<double>(total));
    // The files are counted: each transfer adds to this total instead of announcing its own.
    c.SetFilesFound(files);
}

bool CSynchroPasses::RunPass(EPass pass) {
    bool done = true;
    for (const SynchroDatabase::SAction& row : fDatabase.Actions(pass))
        if (Stopped() || !fSteps.Execute(row)) {
            done = false;
            break;
        }
    // The pass's downloads come last in it, gathered to be fetched together.
    if (pass == EPass::kLocal) done = done && !Stopped() && fSteps.SendDownloads();
    // Every pass starts from no known type on the connection.
    c.ForgetTransferType();
    return done;
}

bool CSynchroPasses::RunUploadPass() {
    if (fOptions.mode != SSynchroOptions::kModeEarlyRemoteDeletion) {
        const bool done = RunPass(EPass::kUploads) && !Stopped() && fSteps.SendUploads();
        c.ForgetTransferType();
        return done;
    }
    // A deletion that fails here is tried again, children first, by the last pass.
    for (const SynchroDatabase::SAction& row : fDatabase.Actions(EPass::kEarlyRemoteDeletions)) {
        if (Stopped()) return false;
        if (!fSteps.Execute(row)) c.fError = FtpNoErr;
    }
    c.ForgetTransferType();
    return true;
}

bool CSynchroPasses::Stopped() {
    if (!c.UserStopRequest()) return false;
    if (c.fError == FtpNoErr) c.fError = FtpUserErr;
    return true;
}
