// The search worker: each hit goes to the window and waits for its answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "CopierHarness.h"
#include "LocalTrees.h"
#include "transfer/local/LocalFileFinder.h"

namespace localtest {
namespace {

SQuestion ReadHit(CPortComm* sender, const void* request) {
    SQuestion question;
    if (auto* finder = dynamic_cast<CLocalFinder*>(sender)) question.code = finder->QuestionCode();
    if (request) question.text = static_cast<const plat::FSSpec*>(request)->path;
    return question;
}

class LocalFileFinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fFolder.Ok());
        WriteFile(fFolder / "report.txt", "Hello World");
        WriteFile(fFolder / "report.md", "hello");
        WriteFile(fFolder / "old-report.txt", "helloworld");
        MakeFolder(fFolder / "hello");
        WriteFile(fFolder / "hello/report.txt", "say (HELLO) twice");
    }

    // The paths below the folder that were reported, sorted.
    std::vector<std::string> Find(const char* pattern, const char* text, bool recurse, int answer = kAnswerYes) {
        WorkerReceiver receiver(AnswerAlways(answer), &ReadHit);
        auto finder = std::make_shared<CLocalFinder>();
        finder->SetPortName(receiver.PortName());
        finder->SetFolder(plat::FSSpec{1, fFolder.Path()});
        finder->SetSearchForText(text, false, true);
        EXPECT_TRUE(finder->FindFile(plat::UString::Lit(pattern), recurse));
        EXPECT_TRUE(receiver.WaitForEnd());
        EXPECT_TRUE(finder->IsFinished());
        fFoundNum = finder->GetFoundNum();
        std::vector<std::string> found;
        for (const auto& hit : receiver.Questions()) {
            EXPECT_EQ(hit.code, FtpFileFound);
            found.push_back(hit.text.substr(fFolder.Path().size() + 1));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    TempFolder fFolder{kDiskBase};
    std::string fFoundNum;
};

TEST_F(LocalFileFinderTest, ALeadingOrTrailingStarLeavesThatEndOpen) {
    EXPECT_EQ(Find("report*", nullptr, true), (std::vector<std::string>{"hello/report.txt", "report.md", "report.txt"}));
    EXPECT_EQ(Find("*.txt", nullptr, true),
              (std::vector<std::string>{"hello/report.txt", "old-report.txt", "report.txt"}));
    EXPECT_EQ(Find("*.txt", nullptr, false), (std::vector<std::string>{"old-report.txt", "report.txt"}));
}

TEST_F(LocalFileFinderTest, TheContentSearchReportsOnlyFilesThatHoldTheText) {
    EXPECT_EQ(Find("*", "hello", true), (std::vector<std::string>{"hello/report.txt", "report.md", "report.txt"}));
    EXPECT_EQ(fFoundNum, "3 2") << "the hits, and the folders searched: the folder and hello";
}

TEST_F(LocalFileFinderTest, AnAnswerOtherThanGoOnEndsTheSearch) {
    EXPECT_EQ(Find("*", nullptr, true, kAnswerCancel).size(), 1u);
    EXPECT_EQ(fFoundNum.substr(0, 2), "1 ");
}

}  // namespace
}  // namespace localtest
