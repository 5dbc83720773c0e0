// The error guard of clean-up steps: the kept error comes back at the end of
// the scope, whatever the clean-up set, unless the caller drops it.
#include "engine/ErrorKeeper.h"

#include <gtest/gtest.h>

#include "engine/FtpClient.h"
#include "engine/FtpSession.h"

namespace {

TEST(ErrorKeeper, PutsTheKeptErrorBackAfterTheCleanUp) {
    CFtpSession client;
    client.fError = FtpSendDataErr;
    {
        CErrorKeeper keep(client);
        client.fError = FtpReplyErr;  // what a failing clean-up leaves
        EXPECT_EQ(keep.Kept(), FtpSendDataErr);
    }
    EXPECT_EQ(client.fError, FtpSendDataErr);
}

TEST(ErrorKeeper, KeepsNoErrorAsWellAsAnError) {
    CFtpSession client;
    client.fError = FtpNoErr;
    {
        CErrorKeeper keep(client);
        client.fError = FtpClosedErr;
    }
    EXPECT_EQ(client.fError, FtpNoErr);
}

TEST(ErrorKeeper, ADroppedKeeperLeavesTheCleanUpsError) {
    CFtpSession client;
    client.fError = FtpSendDataErr;
    {
        CErrorKeeper keep(client);
        client.fError = FtpReplyErr;
        keep.Drop();
    }
    EXPECT_EQ(client.fError, FtpReplyErr);
}

}  // namespace
