// The command layer on scripted engines: the gate, the status of a running
// command, the road from connect to the home listing, the error triage with
// its reconnections, the keep-alive, and questions while a sheet is up.
#include "WindowFixture.h"

#include "core/PortComm.h"
#include "engine/Questions.h"
#include "window/EngineQuestions.h"

namespace {

using namespace windowtest;
using window::SCommandParam;

class CommandLayer : public WindowFixture {};

TEST_F(CommandLayer, ConnectLogsInAndListsTheHomeFolderIntoThePane) {
    settings.setValue("notifLogged", plat::Value(true));
    ASSERT_TRUE(ConnectAndList(Record()));
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin, cmdList}));
    EXPECT_EQ(Engine().loginUsers, (std::vector<std::string>{"joe"}));
    EXPECT_EQ(right->Type(), browser::kPaneRemote);
    EXPECT_EQ(right->RemotePath(), QString("/home/user"));
    ASSERT_NE(right->GetRowNamed("alpha.txt"), nullptr);
    EXPECT_NE(right->GetRowNamed("beta"), nullptr);
    EXPECT_FALSE(right->Locked());
    EXPECT_EQ(factory.asked, (std::vector<std::int16_t>{kProtocolFTP}));
    ASSERT_EQ(notifications.shown.size(), 1u);
    EXPECT_EQ(notifications.shown[0].first, QString("GrowlLogToSrv"));
    EXPECT_TRUE(face.asked.empty());
    const std::vector<QString> texts = StatusTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString("StatCONN")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString("StatLOGN")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString("StatCHKST")), texts.end());
    EXPECT_EQ(texts.back(), QString("StatCON0"));
}

// The window never waits for a busy engine: a command the pane did not start
// still running there refuses the next one without a single poll.
TEST_F(CommandLayer, AnEngineStillBusyRefusesTheNextCommandWithoutWaiting) {
    ASSERT_TRUE(ConnectAndList(Record()));
    int polls = 0;
    ZIziClient::DispatchTimings timings;
    timings.pollSleep = [&](unsigned long) { ++polls; };
    Engine().SetDispatchTimings(timings);
    Engine().Hold(cmdPwd);
    ASSERT_TRUE(Engine().DoCommand(cmdPwd, nullptr));
    EXPECT_EQ(layer->BeginAsyncCommand(cmdCwd, std::string("/tmp"), right.get()), browser::EBegin::kRefused);
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(right->AsyncCommand(), 0);
    Engine().Open(cmdPwd);
    ASSERT_TRUE(WaitFor([&] { return Engine().CommandFinished(); }));
}

// A list command handed texts, or a text command handed a list, is refused
// at the gate: the engine never reads one kind as the other.
TEST_F(CommandLayer, AParameterOfTheWrongKindIsRefusedAndRunsNothing) {
    ASSERT_TRUE(ConnectAndList(Record()));
    const std::size_t ran = Engine().Ran().size();
    auto list = std::make_shared<CFileInfoList>();
    EXPECT_FALSE(layer->BeginAsyncCommand(cmdRemoveFiles, SCommandParam::Texts({"alpha.txt"}), right.get()));
    EXPECT_FALSE(layer->BeginAsyncCommand(cmdCwd, SCommandParam{{}, list}, right.get()));
    EXPECT_EQ(right->AsyncCommand(), 0);
    EXPECT_EQ(Engine().Ran().size(), ran);
}

// What a server does not offer is refused at the gate, however it was asked, and runs nothing: a
// video account's videos are fetched as files, never edited in place, synchronised or sent to
// another server.
TEST_F(CommandLayer, AVideoAccountRefusesWhatItDoesNotOfferAndFetchesItsVideos) {
    ASSERT_TRUE(ConnectAndList(Record(kProtocolYouTube)));
    const std::size_t ran = Engine().Ran().size();
    for (int command : {cmdGetFiles2, cmdSyncList, cmdSiteToSiteGet}) {
        auto list = std::make_shared<CFileInfoList>();
        list->Add(new FileInfoClass());
        EXPECT_EQ(layer->Issue(command, SCommandParam{{}, list}, right.get()), browser::EBegin::kRefused) << command;
        EXPECT_EQ(right->AsyncCommand(), 0) << command;
    }
    EXPECT_EQ(Engine().Ran().size(), ran);
    auto list = std::make_shared<CFileInfoList>();
    list->Add(new FileInfoClass());
    EXPECT_EQ(layer->Issue(cmdGetFiles, SCommandParam{{}, list}, right.get()), browser::EBegin::kBegun);
    ASSERT_TRUE(WaitIdle());
    ASSERT_GT(Engine().Ran().size(), ran);
    EXPECT_EQ(Engine().Ran()[ran], cmdGetFiles);
}

TEST_F(CommandLayer, TheRecordsFolderIsOpenedInsteadOfTheHomeListing) {
    CServerInfo record = Record();
    record.remote = CString(plat::UString::Lit("/srv/site"));
    ASSERT_TRUE(ConnectAndList(record));
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin, cmdCwdPwd, cmdList}));
    EXPECT_EQ(right->RemotePath(), QString("/srv/site"));
}

TEST_F(CommandLayer, ASecondCommandOnABusyPaneChangesNothing) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Hold(cmdList);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
    const std::size_t statuses = StatusTexts().size();
    for (int second : {cmdCwd, cmdNoop, cmdList, cmdConnect})
        EXPECT_EQ(layer->BeginAsyncCommand(second, std::string("/x"), right.get()), browser::EBegin::kRefused) << second;
    EXPECT_EQ(right->AsyncCommand(), cmdList);
    EXPECT_EQ(StatusTexts().size(), statuses);
    EXPECT_TRUE(right->Locked());
    layer->ConnectFtpClient(right.get(), nullptr, window::kConnectAddressBook);  // ignored while busy
    EXPECT_EQ(factory.made.size(), 1u);
    Engine().Open(cmdList);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(CommandLayer, RunningCommandsShowTheirStatusAndLock) {
    struct Case {
        int command;
        const char* key;
        const char* icon;
        bool locked;
    } cases[] = {
        {cmdList, "StatLIST", "Adownloadlist", true},
        {cmdCwd, "StatCWD", "", false},
        {cmdCdup, "StatCDUP", "", false},
        {cmdPwd, "StatPWD", "", false},
        {cmdCwdPwd, "StatCWD", "", false},
        {cmdNoop, "StatNOOP", "", false},
    };
    ASSERT_TRUE(ConnectAndList(Record()));
    for (const Case& c : cases) {
        Engine().Hold(c.command);
        ASSERT_EQ(layer->BeginAsyncCommand(c.command, std::string("/home/user"), right.get()), browser::EBegin::kBegun) << c.command;
        EXPECT_EQ(right->Status().text, QString(c.key)) << c.command;
        EXPECT_EQ(right->Status().icon, QString(c.icon)) << c.command;
        EXPECT_EQ(right->Locked(), c.locked) << c.command;
        Engine().Open(c.command);
        ASSERT_TRUE(WaitIdle()) << c.command;
    }
    // Connect: its own status, icon and the lock.
    Engine().Hold(cmdConnect);
    layer->ConnectFtpClient(right.get(), nullptr, window::kConnectSameClient);
    EXPECT_EQ(right->Status().text, QString("StatCONN"));
    EXPECT_EQ(right->Status().icon, QString("Aconnect"));
    EXPECT_TRUE(right->Locked());
    Engine().Open(cmdConnect);
    ASSERT_TRUE(WaitFor([&] { return Engine().Ran().size() >= 7 && right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(CommandLayer, AFolderChangeShowsItsProgressOnlyAfterTheDelay) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Hold(cmdCwd);
    ASSERT_EQ(layer->BeginAsyncCommand(cmdCwd, std::string("/tmp"), right.get()), browser::EBegin::kBegun);
    EXPECT_FALSE(right->Locked());
    clock.advance(window::MainWndFtp::kProgressDelay);
    EXPECT_TRUE(right->Locked());
    EXPECT_EQ(right->Status().progress, -1);
    Engine().Open(cmdCwd);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(CommandLayer, RefusedConnectionsAndLogInsAskRetry) {
    struct Case {
        int command;
        ZOvaError error;
    } cases[] = {{cmdConnect, FtpConnErr}, {cmdConnect, FtpConn0Err}, {cmdLogin, FtpLogin4Err}};
    for (const Case& c : cases) {
        face.asked.clear();
        factory.prepare = [c](ScriptedEngine& engine) { engine.Fail(c.command, c.error); };
        layer->ConnectFtpClient(right.get(), nullptr, window::kConnectAddressBook);
        ASSERT_TRUE(WaitFor([&] { return !face.asked.empty(); })) << c.error;
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Question) << c.error;
        EXPECT_EQ(face.asked[0].buttons, 3u);
        EXPECT_EQ(right->Status().text, QString("StatNOTCONN"));
        // Cancel: the pane returns to the local disk.
        ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetCancel, {}, {}, false, {}}));
        EXPECT_EQ(right->Type(), browser::kPaneLocal) << c.error;
    }
    EXPECT_EQ(face.asked.back().message, QString("FtpLogin4Err"));
}

TEST_F(CommandLayer, RetryReconnectsWithTheSameEngine) {
    factory.prepare = [](ScriptedEngine& engine) { engine.Fail(cmdConnect, FtpConnErr); };
    const CServerInfo record = Record();
    layer->ConnectFtpClient(right.get(), &record, window::kConnectAddressBook);
    ASSERT_TRUE(WaitFor([&] { return !face.asked.empty(); }));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}}));
    ASSERT_TRUE(WaitFor([&] { return !Engine().Ran().empty() && Engine().Ran().back() == cmdList; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdConnect, cmdLogin, cmdList}));
}

TEST_F(CommandLayer, ALostConnectionReconnectsSilentlyAndKeepsTheCommandExceptAfterAnAbort) {
    const std::pair<ZOvaError, bool> cases[] = {
        {FtpSendErr, true}, {FtpRecvErr, true}, {FtpAbortErr2, true}, {FtpClosedErr, true}, {FtpAbortErr, false},
    };
    ASSERT_TRUE(ConnectAndList(Record()));
    for (const auto& [error, keeps] : cases) {
        Engine().Fail(cmdList, error);
        Engine().Hold(cmdConnect);
        ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
        ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == cmdConnect; })) << error;
        EXPECT_EQ(Engine().WaitingCommand(), keeps) << error;
        EXPECT_TRUE(face.asked.empty()) << error;
        Engine().Open(cmdConnect);
        ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0 && Engine().Ran().back() == cmdList; })) << error;
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(right->Type(), browser::kPaneRemote) << error;
        EXPECT_NE(right->GetRowNamed("alpha.txt"), nullptr) << error;
    }
    EXPECT_EQ(factory.made.size(), 1u);
}

TEST_F(CommandLayer, AConnectionRefusedWhileListingDisconnectsWithoutReconnecting) {
    ASSERT_TRUE(ConnectAndList(Record()));
    Engine().Fail(cmdList, FtpConnErr);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
    ASSERT_TRUE(WaitFor([&] { return right->Type() == browser::kPaneLocal; }));
    EXPECT_EQ(Engine().Ran().back(), cmdList);
}

// A failed first listing leaves the pane local: the folder's default
// permissions, still to be set, start nothing there (no silent reconnection).
TEST_F(CommandLayer, AFailedFirstListingStartsNoCommandOnThePaneGoneLocal) {
    factory.prepare = [](ScriptedEngine& engine) { engine.Fail(cmdList, FtpConnErr); };
    CServerInfo record = Record();
    record.setperm = true;
    layer->ConnectFtpClient(right.get(), &record, window::kConnectAddressBook);
    ASSERT_TRUE(WaitFor([&] { return right->Type() == browser::kPaneLocal; }));
    ASSERT_TRUE(WaitIdle());
    plat::RunLoop::Current().RunFor(0.1);
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin, cmdList}));
    EXPECT_EQ(right->Type(), browser::kPaneLocal);
    EXPECT_EQ(right->AsyncCommand(), 0);
    EXPECT_EQ(factory.made.size(), 1u);
}

// After a silent reconnection the folder shown is opened again; one that
// cannot be opened any more is tried once, never round and round.
TEST_F(CommandLayer, AFolderThatCannotBeOpenedAfterAReconnectionIsTriedOnce) {
    CServerInfo record = Record();
    record.remote = CString(plat::UString::Lit("/srv/site"));
    ASSERT_TRUE(ConnectAndList(record));
    Engine().Fail(cmdList, FtpRecvErr);
    for (int i = 0; i < 20; ++i) Engine().Fail(cmdCwdPwd, FtpCdListErr);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
    for (int i = 0; i < 20; ++i) {
        clock.advance(std::chrono::seconds(1));
        plat::RunLoop::Current().RunFor(0.02);
        while (face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}})) {}
    }
    ASSERT_TRUE(WaitIdle());
    const std::vector<int> ran = Engine().Ran();
    EXPECT_LE(std::count(ran.begin(), ran.end(), int(cmdCwdPwd)), 3) << ::testing::PrintToString(ran);
    EXPECT_LE(std::count(ran.begin(), ran.end(), int(cmdConnect)), 3) << ::testing::PrintToString(ran);
}

// The window re-runs a command kept across a reconnection once: a folder
// that cannot be opened any more is not tried round and round, even when the
// engine goes on reporting the command as kept.
TEST_F(CommandLayer, AKeptCommandIsReRunOnceAfterAReconnection) {
    CServerInfo record = Record();
    record.remote = CString(plat::UString::Lit("/srv/site"));
    ASSERT_TRUE(ConnectAndList(record));
    Engine().KeepFailedCommands();
    // The connection goes while the folder is opened; after the silent
    // reconnection the folder is gone.
    Engine().Fail(cmdCwdPwd, FtpRecvErr);
    for (int i = 0; i < 40; ++i) Engine().Fail(cmdCwdPwd, FtpCdListErr);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdCwdPwd, SCommandParam::Texts({"/srv/gone"}), right.get()));
    for (int i = 0; i < 20; ++i) {
        clock.advance(std::chrono::seconds(1));
        plat::RunLoop::Current().RunFor(0.02);
        while (face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}})) {}
    }
    ASSERT_TRUE(WaitIdle());
    // The change that lost the connection, the reconnection opening the
    // folder shown, the kept change once again, then the folder as it is.
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin, cmdCwdPwd, cmdList, cmdCwdPwd, cmdConnect,
                                                cmdLogin, cmdCwdPwd, cmdCwdPwd, cmdList}));
}

TEST_F(CommandLayer, ReconnectionIsBoundedToOnePerFailedCommand) {
    ASSERT_TRUE(ConnectAndList(Record()));
    // The list fails, and so does its re-run after the silent reconnection.
    Engine().Fail(cmdList, FtpRecvErr);
    Engine().Fail(cmdList, FtpRecvErr);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
    ASSERT_TRUE(WaitFor([&] { return !face.asked.empty(); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Question);
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin, cmdList, cmdList, cmdConnect, cmdLogin,
                                                cmdCwdPwd, cmdList}));
    // Retry: it works now, and a later loss reconnects silently again.
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{seams::kSheetOK, {}, {}, false, {}}));
    ASSERT_TRUE(WaitFor([&] { return Engine().Ran().size() == 12 && right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    Engine().Fail(cmdList, FtpRecvErr);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
    ASSERT_TRUE(WaitFor([&] { return Engine().Ran().size() == 17 && right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(face.asked.size(), 1u);
}

TEST_F(CommandLayer, ClosedAfterLogInAlertsAndDisconnects) {
    factory.prepare = [](ScriptedEngine& engine) { engine.Fail(cmdLogin, FtpClosedErr); };
    const CServerInfo record = Record();
    layer->ConnectFtpClient(right.get(), &record, window::kConnectAddressBook);
    ASSERT_TRUE(WaitFor([&] { return right->Type() == browser::kPaneLocal && !face.asked.empty(); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::Alert);
    EXPECT_EQ(face.asked[0].title, QString("Error"));
    EXPECT_EQ(face.asked[0].buttons, question::kMaskOk) << "nothing to choose: told, with OK";
    EXPECT_EQ(Engine().Ran(), (std::vector<int>{cmdConnect, cmdLogin}));
}

TEST_F(CommandLayer, ARefusedLogInAsksAgainWithTheUserFilledIn) {
    factory.prepare = [](ScriptedEngine& engine) { engine.Fail(cmdLogin, FtpLogin5Err); };
    const CServerInfo record = Record();
    layer->ConnectFtpClient(right.get(), &record, window::kConnectAddressBook);
    ASSERT_TRUE(WaitFor([&] { return !face.asked.empty(); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(face.asked[0].kind, seams::SheetKind::LoginFailed);
    EXPECT_EQ(face.asked[0].user, QString("joe"));
    // While the question is up the strip does not say "Connected".
    EXPECT_EQ(StatusTexts().back(), QString("StatLOGFAIL"));
    seams::SheetAnswer retyped{seams::kSheetOK, "ann", "right", false, {}};
    ASSERT_TRUE(face.answerNext(retyped));
    ASSERT_TRUE(WaitFor([&] { return !Engine().Ran().empty() && Engine().Ran().back() == cmdList; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Engine().loginUsers, (std::vector<std::string>{"joe", "ann"}));
    EXPECT_EQ(Engine().loginPasswords.back(), "right");
}

TEST_F(CommandLayer, TheKeepAliveIsArmedAfterTheFirstListingAndRerunsARefusedCommand) {
    CServerInfo record = Record();
    record.alive = true;
    record.keepsec = 30;
    ASSERT_TRUE(ConnectAndList(record));
    ASSERT_TRUE(layer->Sink().KeepAliveArmed(right.get()));
    Engine().Hold(cmdNoop);
    clock.advance(std::chrono::seconds(30));
    ASSERT_EQ(right->AsyncCommand(), cmdNoop);
    EXPECT_FALSE(right->Locked());
    // A user command meanwhile is refused, and begun once the keep-alive ends.
    EXPECT_EQ(layer->BeginAsyncCommand(cmdCwd, std::string("/tmp"), right.get()), browser::EBegin::kDeferred);
    Engine().Open(cmdNoop);
    // The engine is idle when the keep-alive's end arrives: the waiting command starts from there.
    ASSERT_TRUE(WaitFor([&] { return Engine().Ran().back() == cmdList && right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    const std::vector<int> ran = Engine().Ran();
    EXPECT_EQ(std::vector<int>(ran.end() - 3, ran.end()), (std::vector<int>{cmdNoop, cmdCwd, cmdList}));
    EXPECT_EQ(right->RemotePath(), QString("/tmp"));
}

// A sub-folder listing asked while the keep-alive runs waits for its end and
// runs once, however often the view asks again before the folder's rows come
// (an open folder's view asks at every look until they do).
TEST_F(CommandLayer, ASubfolderListingAskedDuringTheKeepAliveRunsOnce) {
    CServerInfo record = Record();
    record.alive = true;
    record.keepsec = 30;
    ASSERT_TRUE(ConnectAndList(record));
    Engine().Hold(cmdNoop);
    clock.advance(std::chrono::seconds(30));
    ASSERT_EQ(right->AsyncCommand(), cmdNoop);
    const QString request = QStringLiteral("*#sta1#poz#*beta");
    ASSERT_TRUE(right->ListingRequest(request));
    ASSERT_TRUE(right->ListingRequest(request));
    Engine().Hold(cmdList2);
    Engine().Open(cmdNoop);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == cmdList2; }));
    // Asked again while its own listing runs.
    ASSERT_TRUE(right->ListingRequest(request));
    Engine().Open(cmdList2);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0 && !right->Locked(); }));
    ASSERT_TRUE(WaitIdle());
    const std::vector<int> ran = Engine().Ran();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), int(cmdList2)), 1) << ::testing::PrintToString(ran);
    browser::NFileBrowserRow* beta = right->GetRowNamed(QStringLiteral("beta"));
    ASSERT_NE(beta, nullptr);
    ASSERT_TRUE(beta->Listed());
    EXPECT_EQ(beta->iChildren->size(), 1u);
}

TEST_F(CommandLayer, NoKeepAliveWithoutItsSwitchOrInterval) {
    for (auto [alive, seconds] : {std::pair{false, 30}, std::pair{true, 0}}) {
        CServerInfo record = Record();
        record.alive = alive;
        record.keepsec = static_cast<std::int16_t>(seconds);
        ASSERT_TRUE(ConnectAndList(record));
        EXPECT_FALSE(layer->Sink().KeepAliveArmed(right.get())) << alive << seconds;
    }
}

TEST_F(CommandLayer, AQuestionWhileASheetIsUpIsAskedAgainAfterIt) {
    ASSERT_TRUE(ConnectAndList(Record()));
    // Some other sheet is up on the window.
    face.ask(seams::SheetRequest{}, [](const seams::SheetAnswer&) {});
    Engine().AskOnLogin(FtpUserPassErr);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdLogin, SCommandParam::Texts({"joe", "", ""}), right.get()));
    // The question waits in the window's queue, its worker unanswered,
    // however often the queue looks while the sheet stays.
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(WaitFor([&] { return layer->Questions().WaitingCount() == 1; }));
    for (int look = 0; look < 4; ++look) {
        clock.advance(window::EngineQuestions::kSheetWaitRetry);
        plat::RunLoop::Current().RunFor(0.05);
    }
    EXPECT_EQ(layer->Questions().WaitingCount(), 1u);
    EXPECT_EQ(right->AsyncCommand(), cmdLogin);
    EXPECT_EQ(face.asked.size(), 1u);
    seams::SheetAnswer typed{seams::kSheetOK, "typed", {}, false, {}};
    face.script(typed);
    ASSERT_TRUE(face.answerNext(seams::SheetAnswer{}));
    clock.advance(window::EngineQuestions::kSheetWaitRetry);
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(face.asked.size(), 2u) << Engine().loginAnswer;
    EXPECT_EQ(face.asked[1].kind, seams::SheetKind::Password);
    EXPECT_EQ(Engine().loginAnswer, "1:typed");
}

// A destination asking for its source while the other pane is local gets
// Cancel at once, with no sheet and no client address.
TEST_F(CommandLayer, ASourceRequestWithoutARemoteOppositePaneIsRefused) {
    ASSERT_TRUE(ConnectAndList(Record()));
    ASSERT_EQ(left->Type(), browser::kPaneLocal);
    Engine().AskOnLogin(FtpGetCLT);
    ASSERT_TRUE(layer->BeginAsyncCommand(cmdLogin, SCommandParam::Texts({"joe", "pw", ""}), right.get()));
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Engine().loginAnswer, "2:");
    EXPECT_TRUE(face.asked.empty());
    EXPECT_EQ(left->AsyncCommand(), 0);
}

TEST_F(CommandLayer, DisconnectedStateReturnsThePaneToItsLocalFolder) {
    ASSERT_TRUE(ConnectAndList(Record()));
    browser::NFileBrowser* pane = right.get();
    layer->SetDisconnectedState(pane);
    EXPECT_EQ(right->Type(), browser::kPaneLocal);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(right->CurrentPathString(), QString::fromStdString(localFolder));
    EXPECT_EQ(right->GetRowNamed("alpha.txt"), nullptr);
    EXPECT_FALSE(right->Locked());
    // The engine's connection ends on a thread of its own.
    EXPECT_TRUE(WaitFor([&] { return !right->ClientConnected(); }));
}

}  // namespace

namespace {

using namespace windowtest;

class LoginAnswers : public WindowFixture {};

TEST_F(LoginAnswers, ALogInAnswerIsUserLineFeedPasswordAndNeverCut) {
    struct Case {
        QString user;
        QString password;
        const char* back;
    } cases[] = {
        {"ann", "pw", "1:ann\npw"},
        {"", "pw", "1:\npw"},
        {"ann", QString(1100, 'x'), "2:"},  // too long for a log-in: refused, not cut
    };
    ASSERT_TRUE(ConnectAndList(Record()));
    for (const Case& c : cases) {
        face.script(seams::SheetAnswer{seams::kSheetOK, c.user, c.password, false, {}});
        Engine().AskOnLogin(FtpUserNameErr);
        ASSERT_TRUE(layer->BeginAsyncCommand(cmdLogin, window::SCommandParam::Texts({"", "", ""}), right.get()));
        ASSERT_TRUE(WaitFor([&] { return right->AsyncCommand() == 0; }));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Engine().loginAnswer, c.back) << c.user.toStdString();
        EXPECT_EQ(face.asked.back().kind, seams::SheetKind::LoginFailed);
    }
}

}  // namespace
