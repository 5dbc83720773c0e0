// The stop button on the command layer with a scripted engine: a stopped
// command's failure is not reported, a stop during the connect disconnects,
// neither waits for the engine, and a listing cut short marks the pane
// until a listing ends whole.
#include "WindowFixture.h"

#include "engine/FtpErrors.h"

namespace {

using namespace windowtest;

class StopLayer : public WindowFixture {};

TEST_F(StopLayer, AStoppedCommandsFailureIsNotReported) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Hold(cmdList);
    Engine().FailWithReply(cmdList, FtpReplyErr, 550, "Couldn't close file");
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right.get()));
    // The stop returns while the engine still holds its command.
    ASSERT_TRUE(layer->Stop(right.get(), false));
    EXPECT_EQ(right->AsyncCommand(), cmdList);
    EXPECT_EQ(right->Status().key, QString("StatABOR"));
    Engine().Open(cmdList);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(face.asked.empty());
    EXPECT_EQ(right->Type(), browser::kPaneRemote);
}

TEST_F(StopLayer, AStoppedListingMarksThePaneUntilAWholeListing) {
    ASSERT_TRUE(ConnectAndList(Record()));
    EXPECT_EQ(right->Status().key, QString("StatCON0"));
    Engine().Hold(cmdList);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right.get()));
    ASSERT_TRUE(layer->Stop(right.get(), false));
    Engine().Open(cmdList);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(right->Status().key, QString("StatLISTPART"));
    EXPECT_FALSE(right->Status().text.isEmpty());
    // A later command that lists nothing leaves the mark.
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdNoop, window::SCommandParam::None(), right.get()));
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(right->Status().key, QString("StatLISTPART"));
    // The next whole listing takes it away.
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right.get()));
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(right->Status().key, QString("StatCON0"));
}

TEST_F(StopLayer, AListingBrokenPartWayMarksThePane) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Fail(cmdList, FtpRecvDataErr);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, window::SCommandParam::None(), right.get()));
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(right->Type(), browser::kPaneRemote);
    EXPECT_EQ(right->Status().key, QString("StatLISTPART"));
}

TEST_F(StopLayer, AStopDuringTheConnectDisconnectsAndItsLateEndChangesNothing) {
    factory.prepare = [](ScriptedEngine& engine) { engine.Hold(cmdConnect); };
    const CServerInfo record = Record();
    layer->ConnectFtpClient(right.get(), &record, window::kConnectAddressBook);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == cmdConnect; }));
    ASSERT_TRUE(layer->Stop(right.get(), false));
    EXPECT_EQ(right->Type(), browser::kPaneLocal);
    EXPECT_EQ(right->AsyncCommand(), 0);
    EXPECT_TRUE(strings.lookedUp.contains("UserDisc"));
    Engine().Open(cmdConnect);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(right->Type(), browser::kPaneLocal);
    EXPECT_TRUE(face.asked.empty());
    // Nothing is left to stop or disconnect.
    EXPECT_FALSE(layer->Stop(right.get(), false));
}

}  // namespace
