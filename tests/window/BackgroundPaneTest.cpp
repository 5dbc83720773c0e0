// A side with several tabs: the command layer drives every pane of it, so a
// pane behind the one shown keeps its connection and sees the end of what it
// started, and the pane in front is the other side's opposite.
#include "WindowFixture.h"

#include "core/PortComm.h"

namespace {

using namespace windowtest;

class BackgroundPane : public WindowFixture {
protected:
    BackgroundPane() : extra(MakeLocalPane(*layer, clock, strings, localFolder)) {}
    ~BackgroundPane() override {
        for (auto& engine : factory.made) WaitFor([&] { return engine->CurrentCommand() == cmdNone; });
        extra->ReleaseEngine();
        layer->ForgetPane(extra.get());
        extra->ReleaseTimersAndThreads();
    }
    std::unique_ptr<browser::NFileBrowser> extra;
};

TEST_F(BackgroundPane, AConnectionStartedInATabThatGoesBehindEndsInThatTab) {
    layer->AddPane(extra.get(), false);
    layer->SetFrontPane(extra.get(), false);
    const CServerInfo record = Record();
    layer->ConnectFtpClient(extra.get(), &record, window::kConnectAddressBook);
    // The user goes back to the other tab while the tab connects.
    layer->SetFrontPane(right.get(), false);
    ASSERT_TRUE(WaitFor([&] {
        return extra->AsyncCommand() == 0 && extra->Type() == browser::kPaneRemote && !Engine().Ran().empty() &&
               Engine().Ran().back() == cmdList;
    }));
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin, cmdList}));
    EXPECT_NE(extra->GetRowNamed("alpha.txt"), nullptr);
    EXPECT_FALSE(extra->Locked());
    // The pane in front stayed local and untouched.
    EXPECT_EQ(right->Type(), browser::kPaneLocal);
    EXPECT_EQ(right->AsyncCommand(), 0);
    // The background tab goes on working: its next command runs and ends there too.
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), extra.get()));
    ASSERT_TRUE(WaitFor([&] { return extra->AsyncCommand() == 0 && Engine().CurrentCommand() == cmdNone; }));
    EXPECT_EQ(Engine().Ran().back(), cmdList);
}

TEST_F(BackgroundPane, TheFrontPaneOfASideIsTheOppositeOfEveryPaneOfTheOther) {
    layer->AddPane(extra.get(), false);
    EXPECT_EQ(layer->Opposite(extra.get()), left.get());
    EXPECT_EQ(layer->Opposite(left.get()), right.get());
    layer->SetFrontPane(extra.get(), false);
    EXPECT_EQ(layer->Opposite(left.get()), extra.get());
    EXPECT_EQ(left->Opposite(), static_cast<DocumentPane*>(extra.get()));
    EXPECT_EQ(layer->Opposite(right.get()), left.get());
    EXPECT_EQ(layer->Panes().size(), 3u);
    // A tab that closes is forgotten: nothing points at it any more.
    layer->SetFrontPane(right.get(), false);
    layer->ForgetPane(extra.get());
    EXPECT_EQ(layer->Panes().size(), 2u);
    EXPECT_EQ(layer->Opposite(extra.get()), nullptr);
    EXPECT_EQ(layer->Opposite(left.get()), right.get());
    layer->AddPane(extra.get(), false);  // the fixture forgets it again
}

}  // namespace
