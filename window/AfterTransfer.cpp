#include "window/AfterTransfer.h"

#include "engine/FtpClient.h"

namespace {

struct SNotice {
    int command;
    const char* name;
    const char* titleKey;
};

constexpr SNotice kNotices[] = {
    {cmdGetFiles, "Download finished", "GrowlDownload"},
    {cmdPutFiles, "Upload finished", "GrowlUpload"},
    {cmdSynchronize, "Synchronization finished", "GrowlSynchro"},
    {cmdSiteToSite, "Server to server transfer finished", "GrowlTransfer"},
};

}  // namespace

SAfterTransfer AfterTransferFor(const SAfterTransferFacts& f) {
    SAfterTransfer out;
    // A notice only while the person looks elsewhere, and only for success.
    if (!f.appInFront && f.error == 0 && f.notifyTransfers) {
        for (const auto& notice : kNotices) {
            if (notice.command == f.command) {
                out.notificationName = QString::fromLatin1(notice.name);
                out.titleKey = QString::fromLatin1(notice.titleKey);
            }
        }
    }
    // The sound comes whether the transfer succeeded or not.
    const bool sounds = f.command == cmdGetFiles || f.command == cmdPutFiles || f.command == cmdSiteToSite;
    if (sounds && f.beepWhenDone) out.sound = f.altSound && f.soundFileExists ? SAfterTransfer::kSoundFile : SAfterTransfer::kBeep;
    // A delete, move or site-to-site copy re-lists through its own completion.
    const bool ownRelist = f.command == cmdRemoveFiles || f.command == cmdMoveFiles || f.command == cmdSiteToSite;
    if (f.needRefresh && !ownRelist) {
        out.relist = true;
        out.keepSelection = f.command != cmdPutFilesDelayed;
    }
    return out;
}
