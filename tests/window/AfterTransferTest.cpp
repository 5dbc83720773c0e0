// The notice, sound and re-listing at the end of a transfer or file command.
#include <gtest/gtest.h>

#include "engine/FtpClient.h"
#include "engine/FtpErrors.h"
#include "window/AfterTransfer.h"

namespace {

// A table of cases runs through AfterTransferFor, which turns a set of facts into a notice, a
// sound and a decision to list again, with no pane or engine involved. Facts builds the common
// input, and two helpers vary it for a chosen sound file. A separate test covers keepSelection,
// for which the table has no column.
struct Case {
    const char* name;
    SAfterTransferFacts facts;
    const char* notice;
    SAfterTransfer::ESound sound;
    bool relist;
};

SAfterTransferFacts Facts(int command, int error, bool front, bool beep = true, bool refresh = false) {
    SAfterTransferFacts f;
    f.command = command;
    f.error = error;
    f.appInFront = front;
    // On in every case, so an empty notice in the table comes from the application being in front
    // or from the error, not from this switch.
    f.notifyTransfers = true;
    f.beepWhenDone = beep;
    f.needRefresh = refresh;
    return f;
}

class AfterTransfer : public testing::TestWithParam<Case> {};

TEST_P(AfterTransfer, FollowsTheCommandAndTheDefaults) {
    const auto& c = GetParam();
    const SAfterTransfer out = AfterTransferFor(c.facts);
    // QString treats null and empty as equal, so "" matches either form of no notice.
    EXPECT_EQ(out.notificationName, QString::fromLatin1(c.notice));
    EXPECT_EQ(out.sound, c.sound);
    EXPECT_EQ(out.relist, c.relist);
}

SAfterTransferFacts WithSoundFile() {
    auto f = Facts(cmdPutFiles, FtpNoErr, true);
    f.altSound = true;
    f.soundFileExists = true;
    return f;
}

// Differs from WithSoundFile in the missing file alone; altSound stays on, so the expected beep is
// the fallback.
SAfterTransferFacts WithMissingSoundFile() {
    auto f = WithSoundFile();
    f.soundFileExists = false;
    return f;
}

// The name of a case becomes part of the test's name, so it must be unique and made of letters and
// digits. Some cases work as pairs: the last two both ask for a refresh after a success and differ
// only in the command, which shows that the command decides whether to list again.
// SynchronizeNotifiesSilently leaves beep at its default of true, so its silence comes from the
// command too.
INSTANTIATE_TEST_SUITE_P(
    Cases, AfterTransfer,
    testing::Values(
        Case{"DownloadInFrontSoundsWithoutNotice", Facts(cmdGetFiles, FtpNoErr, true), "", SAfterTransfer::kBeep, false},
        Case{"DownloadBehindNotifies", Facts(cmdGetFiles, FtpNoErr, false), "Download finished", SAfterTransfer::kBeep, false},
        Case{"FailedUploadBeepsWithoutNotice", Facts(cmdPutFiles, FtpReplyErr, false), "", SAfterTransfer::kBeep, false},
        Case{"SiteToSiteBehind", Facts(cmdSiteToSite, FtpNoErr, false), "Server to server transfer finished",
             SAfterTransfer::kBeep, false},
        Case{"SynchronizeNotifiesSilently", Facts(cmdSynchronize, FtpNoErr, false), "Synchronization finished",
             SAfterTransfer::kNoSound, false},
        Case{"NoBeepWhenSwitchedOff", Facts(cmdGetFiles, FtpNoErr, true, false), "", SAfterTransfer::kNoSound, false},
        Case{"ChosenSoundFile", WithSoundFile(), "", SAfterTransfer::kSoundFile, false},
        Case{"MissingSoundFileBeeps", WithMissingSoundFile(), "", SAfterTransfer::kBeep, false},
        Case{"UploadIntoTheShownFolderRelists", Facts(cmdPutFiles, FtpNoErr, true, false, true), "",
             SAfterTransfer::kNoSound, true},
        Case{"DeleteRelistsNotHere", Facts(cmdRemoveFiles, FtpNoErr, true, false, true), "", SAfterTransfer::kNoSound,
             false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AfterTransferSelection, ASaveBackRelistsWithoutKeepingTheSelection) {
    auto f = Facts(cmdPutFilesDelayed, FtpNoErr, true, false, true);
    EXPECT_TRUE(AfterTransferFor(f).relist);
    EXPECT_FALSE(AfterTransferFor(f).keepSelection);
    // Only the command changes, so the different answer on keepSelection is due to it alone.
    f.command = cmdGetFiles;
    EXPECT_TRUE(AfterTransferFor(f).keepSelection);
}

}  // namespace
