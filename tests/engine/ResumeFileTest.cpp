// A client made for a resumed job reads the resume file it is given.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "transfer/ClientDatabaseFactory.h"
#include "transfer/ResumeTable.h"

namespace {

TEST(ResumeFile, AClientGivenItsResumeFileSkipsWhatItRecordsAsDone) {
    char pattern[] = "/tmp/ostrel-resume-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::string kept;
    {
        ResumeTable earlier;
        ASSERT_TRUE(earlier.CreateDatabaseTM(folder.c_str(), true));
        earlier.StoreFileName("/pub/a.txt", false);
        earlier.FileTransfered(ResumeTableService::kDone, 3);
        kept = earlier.Path();
    }
    InstallClientDatabases();
    {
        CFtpSession client(kept.c_str());
        int state = -1;
        EXPECT_TRUE(client.IsFileNameInTMFile("/pub", "a.txt", &state));
        EXPECT_EQ(state, ResumeTableService::kDone);
        EXPECT_FALSE(client.IsFileNameInTMFile("/pub", "b.txt", nullptr));
    }
    SetEngineDatabaseFactory(nullptr);
    std::error_code ignored;  // a leftover temporary folder harms no later test
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
