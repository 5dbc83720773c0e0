/*
 * Checks how a client accepts, refuses, stores, repeats and ends commands, using a subclass whose
 * operations record their calls instead of talking to a server. DoCommand hands the work to a
 * thread, which calls one of those operations; the end message comes back through a port and is
 * delivered only while the test pumps its run loop. Tests therefore issue a command, then pump
 * until the expected number of end messages has arrived and the client is idle. The flags `block`
 * and `gate` hold an operation open, so that a test can act while a command runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/CmdParam.h"
#include "core/XFileInfo.h"
#include "engine/EngineServices.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/RunLoop.h"
#include "support/WaitFor.h"

namespace {

using testsupport::WaitFor;

// One call of an operation as the test client saw it.
struct Call {
    std::string op;
    // Copied as text during the call, so a later command that replaces the client's parameters
    // does not change what was recorded.
    std::string p1, p2, p3;
    int listCount = -1;  // -1: no list
    bool flag = false;
};

// Overrides the operations the commands reach: each records its call, may
// block until released, and ends with a chosen result and error.
class TestClient : public CFtpSession {
public:
    // Cuts both poll intervals to a millisecond, so that tests which wait for a busy client or for
    // its thread end quickly.
    TestClient() {
        DispatchTimings timings;
        timings.busyPollMicros = 1000;
        SetDispatchTimings(timings);
        Timing threadTiming;
        threadTiming.pollMicros = 1000;
        SetTiming(threadTiming);
    }
    // The body uses this class's members: wait for it before they go.
    ~TestClient() override { StopAndWaitForBody(); }
    // Entries the listing command puts in the client's own listing.
    int listedEntries = 0;

    // The overrides ignore most of their arguments. Op reads the parameters from the client's own
    // command state, which is where the dispatcher should have put them.
    bool Connect(int) override { return Op("Connect"); }
    bool CheckSrv() override { return Op("CheckSrv"); }
    bool Login() override { return Op("Login"); }
    bool Cwd(const char*) override {
        // Gives the history test a folder that differs from the parameter. A failed change leaves
        // the old one.
        if (result) fServer.currentFolder = "/now";
        return Op("Cwd");
    }
    bool CwdPwd() override { return Op("CwdPwd"); }
    bool Noop() override { return Op("Noop"); }
    bool Pwd(XString*) override { return Op("Pwd"); }
    // Not recorded, so a disconnect never shows up in the calls that tests count.
    bool Disconnect() override { return true; }
    bool SetupConnection(const char*) override { return Op("SetupConnection"); }
    bool List(CFileInfoList*, const char*, bool) override {
        // Fills the client's own fListing and not the list passed in, since the result of a
        // command is built from the former.
        for (int i = 0; i < listedEntries; ++i)
            fListing.Add(new FileInfoClass(("e" + std::to_string(i)).c_str(), 0, 0,
                                           static_cast<const plat::UTCDateTime*>(nullptr), "", "", ""));
        return Op("List");
    }
    bool List2(CFileInfoList*, bool useCache) override { return Op("List2", useCache); }
    bool Cdup() override { return Op("Cdup"); }
    bool Mkd(const char*) override { return Op("Mkd"); }
    bool GetFiles(bool flag) override { return Op("GetFiles", flag); }
    bool PutFiles(bool all) override { return Op("PutFiles", all); }
    bool MoveFiles() override { return Op("MoveFiles"); }
    bool RemoveFiles() override { return Op("RemoveFiles"); }
    bool RenameFile(const char*, const char*, bool) override { return Op("RenameFile"); }
    bool ChangePerm(const char*, const char*) override { return Op("ChangePerm"); }
    bool ChangeOG() override { return Op("ChangeOG"); }
    bool GetFileSize() override { return Op("GetFileSize"); }
    bool RetriveSegment() override { return Op("RetriveSegment"); }

    // The gate stays open until a test closes it again; until then `block` has no effect on later
    // operations.
    void Release() { gate = true; }
    // What a protocol's own code may leave in the command state.
    void RememberAnswer(int code, std::uint32_t answer) { fCmd.answers[static_cast<std::size_t>(code)] = answer; }
    void ForgetAnswers() { fCmd.answers.fill(0); }
    void SetAnswerMask(std::uint32_t mask) { fCmd.answerMask = mask; }
    void SetResultText(const char* text) { fCmd.resultText = text; }
    // A stored command number without its parameters, as a command whose
    // list was never stored leaves it.
    void StoreNumberOnly(ECommands command) { fCmd.storedCommand = command; }
    const auto& ErrorCodes() const { return fCmd.errorCodes; }
    // Returns a copy made under the lock, because the worker may be adding a call at the same
    // time.
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // These four are shared between the test and the worker while a command runs, so they are
    // atomic.
    std::atomic<bool> block{false};
    std::atomic<bool> gate{false};
    std::atomic<bool> sawStop{false};
    std::atomic<bool> entered{false};
    // This and `errorToLeave` are plain members read by the worker, so tests change them only
    // between commands, once the previous one has ended.
    bool result = true;
    ZOvaError errorToLeave = FtpNoErr;

private:
    bool Op(const char* name, bool flag = false) {
        {
            // The lock is held only for recording. If it were kept through the wait below, a test
            // could not read Calls() while an operation is blocked.
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({name, Param1().str(), Param2().str(), Param3().str(),
                             ParamList() ? ParamList()->GetCount() : -1, flag});
        }
        // Set after the call has been recorded, so a test that has seen it can rely on finding the
        // call.
        entered = true;
        // Holds the operation until the gate opens, `block` is cleared or a stop is requested.
        // Checking for the stop is what lets a client be destroyed while its operation is blocked.
        while (block && !gate) {
            if (UserStopRequest()) {
                sawStop = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The error is left behind even when the result is true, so that tests can see what the
        // dispatcher makes of each pair.
        fError = errorToLeave;
        return result;
    }

    std::mutex mutex;
    std::vector<Call> calls;
};

CFileInfoList ListOf(int count) {
    CFileInfoList list;
    for (int i = 0; i < count; ++i)
        list.Add(new FileInfoClass(("f" + std::to_string(i)).c_str(), 1, 0,
                                   static_cast<const plat::UTCDateTime*>(nullptr), "", "", ""));
    return list;
}

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One port name per test, so that messages meant for one test's port do not reach
        // another's.
        portName = plat::UString::Lit(std::string("disp.") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        port = CPortComm::CreateCommPort(this, portName, &DispatcherTest::Receive);
        ASSERT_TRUE(port);
        client = std::make_shared<TestClient>();
        // Must come before the first command: the end message goes to the port of this name.
        client->SetPortName(portName);
    }
    // The gate is opened first, because a blocked operation would otherwise never let the client
    // become idle. The client goes before the port it reports to, and the last pump handles
    // messages still queued. A lifetime test may already have dropped the client, hence the null
    // check.
    void TearDown() override {
        if (client) {
            client->Release();
            EXPECT_TRUE(WaitForIdle());
        }
        client.reset();
        CPortComm::ReleaseCommPort(port);
        plat::RunLoop::Current().ProcessPending();
    }

    static void Receive(plat::LocalPort&, std::int32_t id, const plat::Data*, void* info) {
        auto* self = static_cast<DispatcherTest*>(CPortComm::GetDestObject(info));
        // Messages other than the end of a job are ignored and do not disturb the count.
        if (!self || id != kMsgEndOfJob) return;
        // The count goes up before the callback runs, and the callback runs for the first message
        // only. A command started from inside it therefore does not set off another one.
        if (++self->endMessages == 1 && self->onFirstEnd) self->onFirstEnd();
    }

    // Delivers messages while polling: the condition may turn true without a
    // message (the worker clears the command after its end message).
    static bool Deliver(const std::function<bool()>& done) {
        // Pumps before every check, because messages are delivered on this thread and nothing
        // would be counted while it merely sleeps.
        return WaitFor([&] {
            plat::RunLoop::Current().ProcessPending();
            return done();
        });
    }
    // The command has ended and its end message (if any) has been delivered.
    bool WaitForIdle() {
        // Both are needed: the command can already be cleared while its thread is still on the way
        // out.
        return Deliver([this] { return client->CommandFinished() && !client->IsThreadRunning(); });
    }
    // `count` is the total since the start of the test, not the number of new messages. After the
    // wait it lets the thread end and pumps once more, so that a surplus end message is counted
    // too.
    bool WaitForEnd(int count) {
        const bool ok =
            Deliver([this, count] { return endMessages >= count && client->CommandFinished(); });
        WaitForIdle();
        plat::RunLoop::Current().ProcessPending();
        return ok;
    }
    // Issues a command and waits for its end.
    bool Run(ECommands command, void* param = nullptr) {
        // Returns true once the end message has come, even if the operation failed; the outcome of
        // the command is in fError. False means that it was refused or never ended.
        const int before = endMessages;
        if (!client->DoCommand(command, param)) return false;
        return WaitForEnd(before + 1);
    }

    plat::UString portName;
    CPortComm::PortRef port;
    std::shared_ptr<TestClient> client;
    int endMessages = 0;
    // Runs in the handler of the first end message, as a window's completion does.
    std::function<void()> onFirstEnd;
};

// ---- Busy rules

TEST_F(DispatcherTest, SecondCommandIsAcceptedWhenTheFirstEndsDuringTheBusyPolls) {
    client->block = true;
    ASSERT_TRUE(client->DoCommand(cmdCwd, const_cast<char*>("a")));
    ASSERT_TRUE(WaitFor([&] { return client->entered.load(); }));
    int polls = 0;
    ZIziClient::DispatchTimings timings;
    timings.busyPollMicros = 1000;
    timings.pollSleep = [&](unsigned long) {
        if (++polls == 3) {
            client->Release();
            ASSERT_TRUE(WaitFor([&] { return client->CommandFinished(); }));
        }
    };
    client->SetDispatchTimings(timings);
    client->block = false;
    EXPECT_TRUE(client->DoCommand(cmdMkd, const_cast<char*>("b")));
    EXPECT_EQ(polls, 3);
    // Both commands send an end message, so the total is 2.
    ASSERT_TRUE(WaitForEnd(2));
    ASSERT_EQ(client->Calls().size(), 2u);
    EXPECT_EQ(client->Calls()[1].op, "Mkd");
}

TEST_F(DispatcherTest, TheEndMessageFindsTheClientIdleSoTheNextCommandStartsWithoutPolling) {
    // What a window does: the next command from the handler of the end message.
    int polls = 0;
    ZIziClient::DispatchTimings timings;
    timings.pollSleep = [&](unsigned long) { ++polls; };
    client->SetDispatchTimings(timings);
    // Starts with a value other than the expected cmdNone, so the check below fails if the handler
    // never ran.
    ECommands seenAtEnd = cmdMkd;
    bool nextStarted = false;
    // Runs inside Receive while the end message of cmdCwd is being handled. By then the client
    // must no longer count as busy, or DoCommand would poll and raise `polls`.
    onFirstEnd = [&] {
        seenAtEnd = client->CurrentCommand();
        nextStarted = client->DoCommand(cmdMkd, const_cast<char*>("next"));
    };
    ASSERT_TRUE(client->DoCommand(cmdCwd, const_cast<char*>("a")));
    ASSERT_TRUE(WaitForEnd(2));
    EXPECT_EQ(seenAtEnd, cmdNone);
    EXPECT_TRUE(nextStarted);
    EXPECT_EQ(polls, 0);
}

TEST_F(DispatcherTest, SecondCommandIsRefusedAfterNinePollsAndTouchesNothing) {
    client->block = true;
    ASSERT_TRUE(client->DoCommand(cmdCwd, const_cast<char*>("a")));
    ASSERT_TRUE(WaitFor([&] { return client->entered.load(); }));
    int polls = 0;
    ZIziClient::DispatchTimings timings;
    // The hook is called on the thread that issued the command, in place of the real sleep. All
    // polls therefore pass at once, and the interval can be checked without waiting for it.
    timings.pollSleep = [&](unsigned long micros) {
        ++polls;
        EXPECT_EQ(micros, ZIziClient::kBusyPollMicros);
    };
    client->SetDispatchTimings(timings);
    EXPECT_FALSE(client->DoCommand(cmdMkd, const_cast<char*>("b")));
    EXPECT_EQ(polls, ZIziClient::kBusyPolls);
    // The refused command must not overwrite the parameters the running one still reads, nor the
    // stored command, which stays cmdCwd.
    EXPECT_EQ(client->Param1(), "a");
    EXPECT_EQ(client->CurrentCommand(), cmdCwd);
    EXPECT_EQ(client->GetStoredCommand(), cmdCwd);
}

TEST_F(DispatcherTest, CommandDuringKeepAliveIsRefusedAtOnceAndRepeatRunsItWithItsParameters) {
    client->block = true;
    ASSERT_TRUE(client->DoCommand(cmdNoop, nullptr));
    ASSERT_TRUE(WaitFor([&] { return client->entered.load(); }));
    int polls = 0;
    ZIziClient::DispatchTimings timings;
    timings.pollSleep = [&](unsigned long) { ++polls; };
    client->SetDispatchTimings(timings);
    CCmdParam texts("user", "secret", "acct");
    // A keep-alive is treated differently from other running commands: there is no polling, but
    // the refused command is stored with its texts so that cmdRepeat can run it later.
    EXPECT_FALSE(client->DoCommand(cmdLogin, &texts));
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(client->GetStoredCommand(), cmdLogin);

    client->block = false;
    client->Release();
    ASSERT_TRUE(WaitForEnd(1));
    // The end of the keep-alive must not clear the stored command, although it succeeded.
    EXPECT_EQ(client->GetStoredCommand(), cmdLogin);

    ASSERT_TRUE(Run(cmdRepeat));
    const std::vector<Call> calls = client->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].op, "Login");
    EXPECT_EQ(calls[1].p1, "user");
    EXPECT_EQ(calls[1].p2, "secret");
    EXPECT_EQ(calls[1].p3, "acct");
    // Success clears the stored command, so a second repeat would find nothing to run.
    EXPECT_EQ(client->GetStoredCommand(), 0);  // ran with success
    EXPECT_TRUE(client->IsRerun());
}

TEST_F(DispatcherTest, FrozenStoredCommandSurvivesRefusalsAndLaterCommands) {
    client->result = false;  // a failed command stays stored
    // Run is true here even though the operation fails, because it reports only that the command
    // came to its end.
    ASSERT_TRUE(Run(cmdMkd, const_cast<char*>("kept")));
    // Freezes what is stored. Without this the cmdCwd below would take the place of cmdMkd.
    client->StoreCommandParams();
    client->result = true;
    ASSERT_TRUE(Run(cmdCwd, const_cast<char*>("other")));
    EXPECT_EQ(client->GetStoredCommand(), cmdMkd);

    client->block = true;
    // Still true from the earlier commands. Without the reset, the wait below would pass before
    // the keep-alive has reached its operation.
    client->entered = false;
    ASSERT_TRUE(client->DoCommand(cmdNoop, nullptr));
    ASSERT_TRUE(WaitFor([&] { return client->entered.load(); }));
    EXPECT_FALSE(client->DoCommand(cmdPwd, nullptr));
    EXPECT_EQ(client->GetStoredCommand(), cmdMkd);
    client->block = false;
    client->Release();
    // Three messages: cmdMkd, cmdCwd and cmdNoop. The refused cmdPwd sends none.
    ASSERT_TRUE(WaitForEnd(3));

    ASSERT_TRUE(Run(cmdRepeat));
    EXPECT_EQ(client->Calls().back().op, "Mkd");
    EXPECT_EQ(client->Calls().back().p1, "kept");
    // The successful repeat also lifts the freeze.
    EXPECT_FALSE(client->WaitingCommand());
}

TEST_F(DispatcherTest, ARepeatRefusedDuringTheKeepAliveKeepsTheStoredParameters) {
    client->result = false;  // a failed command stays stored
    ASSERT_TRUE(Run(cmdMkd, const_cast<char*>("kept")));
    client->StoreCommandParams();
    client->result = true;
    client->block = true;
    client->entered = false;
    ASSERT_TRUE(client->DoCommand(cmdNoop, nullptr));
    ASSERT_TRUE(WaitFor([&] { return client->entered.load(); }));
    // A refused command is normally stored during a keep-alive. Were cmdRepeat stored that way, it
    // would replace the command it is meant to repeat.
    EXPECT_FALSE(client->DoCommand(cmdRepeat, nullptr));
    client->block = false;
    client->Release();
    ASSERT_TRUE(WaitForEnd(2));

    ASSERT_TRUE(Run(cmdRepeat));
    EXPECT_EQ(client->Calls().back().op, "Mkd");
    EXPECT_EQ(client->Calls().back().p1, "kept");
}

TEST_F(DispatcherTest, AbortTransmissionUnfreezesTheStoredCommand) {
    client->result = false;
    ASSERT_TRUE(Run(cmdMkd, const_cast<char*>("kept")));
    client->StoreCommandParams();
    // Called with no command running; what counts here is its effect on the frozen command.
    EXPECT_TRUE(client->AbortTransmission());
    EXPECT_FALSE(client->WaitingCommand());
    ASSERT_TRUE(Run(cmdCwd, const_cast<char*>("x")));
    // `result` is still false, so cmdCwd fails and stays stored. Had it succeeded, nothing would
    // be stored and the check would say nothing about the freeze.
    EXPECT_EQ(client->GetStoredCommand(), cmdCwd);
}

TEST_F(DispatcherTest, RepeatWithNothingStoredSendsOnlyTheEndMessage) {
    // The caller gets its end message as for any other command, so code waiting for it does not
    // hang, and no error is reported.
    ASSERT_TRUE(Run(cmdRepeat));
    EXPECT_EQ(endMessages, 1);
    EXPECT_TRUE(client->Calls().empty());
    EXPECT_EQ(client->fError, FtpNoErr);
}

TEST_F(DispatcherTest, RepeatOfAListCommandWithoutAStoredListFailsInsteadOfRunning) {
    // A repeat of this must end with FtpInitErr before the operation is called, which would
    // otherwise work on a list that is not there.
    client->StoreNumberOnly(cmdRemoveFiles);
    ASSERT_TRUE(Run(cmdRepeat));
    EXPECT_TRUE(client->Calls().empty());
    EXPECT_EQ(client->fError, FtpInitErr);
}

// ---- One end message per command, and the error after it

struct CommandCase {
    ECommands command;
    const char* op;  // null: a command whose operation is not overridden here
};

TEST_F(DispatcherTest, EveryCommandEndsWithExactlyOneEndMessage) {
    CFileInfoList list = ListOf(2);
    CCmdParam texts("a", "b", "c");
    // Goes two past cmdLast, so that numbers without a command are also held to one end message.
    for (int number = 1; number <= cmdLast + 2; ++number) {
        const auto command = static_cast<ECommands>(number);
        SCOPED_TRACE(number);
        void* param = const_cast<char*>("p");
        // The parameter is an untyped pointer that DoCommand reads according to the command, so
        // each number must be given the right kind: texts, a list or a plain string.
        switch (command) {
            case cmdConnect: case cmdReconnect: case cmdCheckServer: case cmdLogin:
            case cmdFindFile: case cmdChangePerm: case cmdChangeOwner:
                param = &texts;
                break;
            case cmdGetFiles: case cmdPutFiles: case cmdRemoveFiles: case cmdRename:
            case cmdMoveFiles: case cmdGetFiles2: case cmdPutFilesDelayed: case cmdSyncList:
            case cmdPutFilesAll: case cmdSiteToSite: case cmdSiteToSiteGet:
            case cmdMultiFolderSize: case cmdChangeMultiPerm: case cmdGetOneItem:
            case cmdPutOneItem:
                param = &list;
                break;
            default:
                break;
        }
        const int before = endMessages;
        ASSERT_TRUE(client->DoCommand(command, param));
        // The two reserved numbers are accepted but start no thread. Waiting for their end message
        // would only run into the timeout.
        const bool startsThread = command != cmdReserved32 && command != cmdReserved33;
        if (startsThread) {
            ASSERT_TRUE(WaitForEnd(before + 1));
        }
        // Keeps pumping for a moment, so that a second end message would still be caught.
        plat::RunLoop::Current().RunFor(0.01);
        EXPECT_EQ(endMessages, before + (startsThread ? 1 : 0));
    }
}

TEST_F(DispatcherTest, CommandsZeroThirtyTwoAndThirtyThreeStartNothing) {
    for (ECommands command : {cmdNone, cmdReserved32, cmdReserved33}) {
        // The answer is true although nothing runs, so true alone does not promise an end message.
        EXPECT_TRUE(client->DoCommand(command, nullptr));
        EXPECT_FALSE(client->IsThreadRunning());
    }
    plat::RunLoop::Current().RunFor(0.01);
    EXPECT_EQ(endMessages, 0);
}

// `left` is the error the operation leaves behind, `expected` what remains in fError once the
// dispatcher is done.
struct ErrorCase {
    ECommands command;
    bool result;
    ZOvaError left;
    ZOvaError expected;
};

// For example, cmdCwd with FtpListErr ends with FtpNoErr if it succeeded and keeps FtpListErr if
// it failed, while FtpDiscErr is cleared even on failure. cmdRename keeps whatever was left in
// both cases.
TEST_F(DispatcherTest, ErrorAfterTheCommandIsZeroOnSuccessOrUserDisconnectExceptForRename) {
    CFileInfoList list = ListOf(1);
    const ErrorCase cases[] = {
        {cmdCwd, true, FtpListErr, FtpNoErr},
        {cmdCwd, false, FtpListErr, FtpListErr},
        {cmdCwd, false, FtpDiscErr, FtpNoErr},
        {cmdRename, true, FtpDelErr, FtpDelErr},
        {cmdRename, false, FtpDiscErr, FtpDiscErr},
        {cmdRemoveFiles, true, FtpDelErr, FtpNoErr},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.result << " " << c.left);
        client->result = c.result;
        client->errorToLeave = c.left;
        // The pointer has no type, so a string given to a list command would be read as a list.
        void* param = c.command == cmdCwd ? static_cast<void*>(const_cast<char*>("x"))
                                          : static_cast<void*>(&list);
        ASSERT_TRUE(Run(c.command, param));
        EXPECT_EQ(client->fError, c.expected);
    }
}

TEST_F(DispatcherTest, OperationNotBuiltYetFailsWithAnError) {
    // The command is accepted and sends its end message; the failure shows only in fError.
    ASSERT_TRUE(Run(cmdSynchronize, nullptr));
    EXPECT_EQ(client->fError, FtpInitErr);
}

// ---- Parameters

TEST_F(DispatcherTest, MissingListIsRefusedAndStartsNothing) {
    const ECommands listCommands[] = {
        cmdGetFiles, cmdPutFiles, cmdRemoveFiles, cmdRename, cmdMoveFiles, cmdGetFiles2,
        cmdPutFilesDelayed, cmdSyncList, cmdPutFilesAll, cmdSiteToSite, cmdSiteToSiteGet,
        cmdMultiFolderSize, cmdChangeMultiPerm, cmdGetOneItem, cmdPutOneItem,
    };
    for (ECommands command : listCommands) {
        SCOPED_TRACE(command);
        // Refused with false, unlike the reserved numbers, and the client stays idle, so the next
        // command can be issued at once.
        EXPECT_FALSE(client->DoCommand(command, nullptr));
        EXPECT_TRUE(client->CommandFinished());
        EXPECT_FALSE(client->IsThreadRunning());
    }
    plat::RunLoop::Current().RunFor(0.01);
    EXPECT_EQ(endMessages, 0);
    EXPECT_TRUE(client->Calls().empty());
}

TEST_F(DispatcherTest, ReturnedListIsTheClientsOwnCopy) {
    CFileInfoList list = ListOf(3);
    struct Case { ECommands command; bool returned; };
    for (Case c : {Case{cmdGetFiles, true}, Case{cmdPutFilesAll, true}, Case{cmdRemoveFiles, false},
                   Case{cmdPutOneItem, false}}) {
        SCOPED_TRACE(c.command);
        void* out = nullptr;
        // Holds the operation open, so that the returned pointer is compared while the command
        // still owns its list.
        client->block = true;
        // The previous round left the gate open, and the operation would run straight through
        // without this.
        client->gate = false;
        ASSERT_TRUE(client->DoCommand(c.command, &list, &out));
        // Only some of the list commands hand their list back; for the others `out` stays null.
        EXPECT_EQ(out != nullptr, c.returned);
        if (c.returned) {
            // The client works on a copy, so the pointer must differ from the caller's list and
            // match the one the operation sees.
            EXPECT_NE(out, &list);
            EXPECT_EQ(out, client->ParamList());
        }
        client->Release();
        ASSERT_TRUE(WaitForIdle());
        EXPECT_EQ(client->Calls().back().listCount, 3);
    }
    client->block = false;
}

// The listing a command filled goes to its result without a copy; the next command's result
// holds none.
TEST_F(DispatcherTest, TheListingGoesToItsCommandsResultAndTheNextResultHasNone) {
    client->listedEntries = 3;
    ASSERT_TRUE(Run(cmdList, const_cast<char*>("")));
    ASSERT_TRUE(client->LastResult());
    EXPECT_EQ(client->LastResult()->listing.GetCount(), 3);
    // The entries have gone over to the result, so the client's own listing is empty and cannot
    // leak into the next command's result.
    EXPECT_TRUE(client->fListing.Empty());
    ASSERT_TRUE(Run(cmdPwd));
    EXPECT_TRUE(client->LastResult()->listing.Empty());
}

TEST_F(DispatcherTest, StringParametersAreCopiedByTheTable) {
    CCmdParam three("u", "p", "a");
    // A leftover count that cmdConnect has to set back to 0.
    client->fConnectionAttempts = 5;
    ASSERT_TRUE(Run(cmdConnect, &three));
    EXPECT_EQ(client->Calls().back().p1, "u");
    EXPECT_EQ(client->Calls().back().p2, "p");
    EXPECT_EQ(client->Calls().back().p3, "");  // two strings only
    EXPECT_EQ(client->fConnectionAttempts, 0);

    ASSERT_TRUE(Run(cmdLogin, &three));
    EXPECT_EQ(client->Calls().back().p3, "a");

    // A null text arrives as an empty string, not as a refusal, unlike a missing list.
    ASSERT_TRUE(Run(cmdList, nullptr));
    EXPECT_EQ(client->Calls().back().p1, "");

    // cmdCdup takes no parameter, so the string is dropped and does not show up in p1.
    ASSERT_TRUE(Run(cmdCdup, const_cast<char*>("ignored")));
    EXPECT_EQ(client->Calls().back().p1, "");
    EXPECT_EQ(client->Calls().back().listCount, -1);
}

// A typed parameter is read by the command's family: texts where a list is
// read, or a list where texts are, start nothing; a right one runs.
TEST_F(DispatcherTest, ATypedParameterOfTheWrongKindIsRefusedAndOfTheRightKindRuns) {
    const CFileInfoList list = ListOf(2);
    struct Case {
        ECommands command;
        SCommandArgs args;
        bool starts;
    };
    const Case cases[] = {
        {cmdRemoveFiles, SCommandArgs{{"not a list"}, nullptr}, false},
        {cmdGetFiles, SCommandArgs{{"a", "b"}, nullptr}, false},
        {cmdCwd, SCommandArgs{{}, &list}, false},
        {cmdLogin, SCommandArgs{{"u", "p"}, &list}, false},
        {cmdRemoveFiles, SCommandArgs{{}, &list}, true},
        {cmdCwd, SCommandArgs{{"folder", "ignored"}, nullptr}, true},
        {cmdConnect, SCommandArgs{{"host"}, nullptr}, true},
        {cmdPwd, SCommandArgs{{}, nullptr}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Counted before each case, so that a refused command is shown to have reached no
        // operation.
        const std::size_t before = client->Calls().size();
        EXPECT_EQ(client->DoCommand(c.command, c.args), c.starts);
        if (c.starts) {
            ASSERT_TRUE(WaitForIdle());
        }
        EXPECT_EQ(client->Calls().size(), before + (c.starts ? 1 : 0));
    }
    // The last four calls belong to the four cases that start, in table order: remove, change
    // folder, connect and print folder. Adding a case that starts shifts these indexes.
    EXPECT_EQ(client->Calls()[client->Calls().size() - 4].listCount, 2);
    EXPECT_EQ(client->Calls()[client->Calls().size() - 3].p1, "folder");
    EXPECT_EQ(client->Calls()[client->Calls().size() - 2].p1, "host");
    // Only the host was given; the missing second text reads as empty.
    EXPECT_EQ(client->Calls()[client->Calls().size() - 2].p2, "");
}

TEST_F(DispatcherTest, ListTwoMarkerIsRemovedForTheCallAndPutBack) {
    // `param` is what the caller passes, `seen` what the operation finds in its first parameter,
    // and `useCache` the flag it receives.
    struct Case { const char* param; const char* seen; bool useCache; };
    const Case cases[] = {
        {"*#sta1#poz#*/pub", "/pub", false},
        {"*#sta2#poz#*", "", false},
        {"/pub", "/pub", true},
        {"*#sta3#poz#*/pub", "*#sta3#poz#*/pub", true},
        {"*#sta1#poz", "*#sta1#poz", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        ASSERT_TRUE(Run(cmdList2, const_cast<char*>(c.param)));
        EXPECT_EQ(client->Calls().back().p1, c.seen);
        EXPECT_EQ(client->Calls().back().flag, c.useCache);
        // The full text, marker included, is back after the command has ended.
        EXPECT_EQ(client->Param1(), c.param);
    }
}

TEST_F(DispatcherTest, EachCommandStartsWithFreshAnswersMaskAndErrorTable) {
    // Leaves something in every field that must be reset, so the checks below cannot pass merely
    // because the fields were never used.
    client->RememberAnswer(5, kAnswerCancel);
    client->SetAnswerMask(3);
    client->AddErrorCode(7);
    client->SetResultText("old");
    ASSERT_TRUE(Run(cmdCdup));
    EXPECT_EQ(client->WasAnyCancelRequest(), 0);
    EXPECT_EQ(client->AnswerMask(), ZIziClient::kDefaultAnswerMask);
    EXPECT_FALSE(client->ErrorCodeInTable(7));
    EXPECT_EQ(client->ResultText(), "");
}

// ---- Remembered answers and error codes

TEST_F(DispatcherTest, AddErrorCodeFillsTheTableAndThenDropsCodes) {
    // Starts at 1 because 0 marks an empty place in the table.
    for (int code = 1; code <= ZIziClient::kRememberedErrorCapacity; ++code)
        client->AddErrorCode(code);
    EXPECT_TRUE(client->ErrorCodeInTable(1));
    EXPECT_TRUE(client->ErrorCodeInTable(ZIziClient::kRememberedErrorCapacity));
    // A copy, not a reference: `const auto` drops the reference that ErrorCodes returns. Otherwise
    // the table would be compared with itself.
    const auto before = client->ErrorCodes();
    client->AddErrorCode(ZIziClient::kRememberedErrorCapacity + 1);
    EXPECT_EQ(client->ErrorCodes(), before);
    EXPECT_FALSE(client->ErrorCodeInTable(ZIziClient::kRememberedErrorCapacity + 1));
}

TEST_F(DispatcherTest, ErrorCodeTableStopsAtTheFirstEmptyPlace) {
    EXPECT_FALSE(client->ErrorCodeInTable(0));
    client->AddErrorCode(12);
    EXPECT_TRUE(client->ErrorCodeInTable(12));
    // The empty places hold 0, but the search stops at the first of them without reporting a
    // match.
    EXPECT_FALSE(client->ErrorCodeInTable(0));
    EXPECT_FALSE(client->ErrorCodeInTable(13));
}

TEST_F(DispatcherTest, WasAnyCancelRequestGivesTheLowestCancelledCode) {
    // Pairs of code and answer, and the code that must be returned.
    struct Case { std::vector<std::pair<int, unsigned>> answers; int expected; };
    const Case cases[] = {
        {{}, 0},
        {{{5, kAnswerCancel}, {9, kAnswerCancel}}, 5},
        {{{0, kAnswerCancel}, {9, kAnswerCancel}}, 0},
        {{{60, kAnswerCancel}}, 60},
        {{{3, kAnswerYes}, {4, kAnswerNoToAll}}, 0},
        {{{3, kAnswerYes}, {40, kAnswerCancel}}, 40},
    };
    for (const Case& c : cases) {
        // Answers are kept between calls, so those of the previous case have to go first.
        client->ForgetAnswers();
        for (auto [code, answer] : c.answers) client->RememberAnswer(code, answer);
        // A cancel on code 0 returns 0, which is also the value for no cancel at all, as the third
        // case shows.
        EXPECT_EQ(client->WasAnyCancelRequest(), c.expected);
    }
}

// ---- History events

struct RecordedEvent {
    std::string server, user, item;
    int code;
};

// Keeps the four values that the tests compare and drops the rest. The lock guards the events
// against being read while one is added.
class RecordingHistory : public HistoryLogService {
public:
    void AddHistoryEvent(const char* server, const char* user, const char* item, int code, int,
                         const char*, plat::Date, plat::Date) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back({server, user, item, code});
    }
    std::vector<RecordedEvent> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<RecordedEvent> events;
};

// A window's connection records its log-ins and folder changes as the
// queue's do; only a client told not to records none, and whether it keeps
// the resume table (a queue client) has no say in it.
TEST_F(DispatcherTest, HistoryEventsOfLoginAndCwdFollowTheHistoryFlagAlone) {
    auto history = std::make_shared<RecordingHistory>();
    SetHistoryLogService(history);
    client->SetAddress("host");
    client->SetUserName("joe");
    CCmdParam texts("joe", "pw");
    // The two flags are set against each other here and swapped in the second half, so the outcome
    // can follow only one of them.
    client->SetHistoryRecording(false);
    client->SetQueueClient(true);
    ASSERT_TRUE(Run(cmdLogin, &texts));
    ASSERT_TRUE(Run(cmdCwd, const_cast<char*>("dir")));
    EXPECT_TRUE(history->Events().empty());

    client->SetHistoryRecording(true);
    client->SetQueueClient(false);
    ASSERT_TRUE(Run(cmdLogin, &texts));
    ASSERT_TRUE(Run(cmdCwd, const_cast<char*>("dir")));
    // cmdCwdPwd is run as well but adds nothing, so three commands give two events.
    ASSERT_TRUE(Run(cmdCwdPwd, const_cast<char*>("dir")));
    SetHistoryLogService(nullptr);
    const std::vector<RecordedEvent> events = history->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].server, "host");
    EXPECT_EQ(events[0].user, "joe");
    EXPECT_EQ(events[0].item, "-");
    EXPECT_EQ(events[0].code, kHistoryLogin);
    // The item is the folder the client is in after the change, which the test client sets to
    // "/now", and not the "dir" it was asked for.
    EXPECT_EQ(events[1].item, "/now");
    EXPECT_EQ(events[1].code, kHistoryCwd);
}

TEST_F(DispatcherTest, ANewClientRecordsItsHistory) {
    auto history = std::make_shared<RecordingHistory>();
    SetHistoryLogService(history);
    client->SetAddress("host");
    CCmdParam texts("joe", "pw");
    ASSERT_TRUE(Run(cmdLogin, &texts));
    SetHistoryLogService(nullptr);
    // The defaults of a new client: it records history and is not a queue client. The test sets
    // neither flag.
    EXPECT_TRUE(client->RecordsHistory());
    EXPECT_FALSE(client->IsQueueClient());
    EXPECT_EQ(history->Events().size(), 1u);
}

// ---- Lifetime

TEST_F(DispatcherTest, DroppedClientLivesUntilItsCommandEnds) {
    client->block = true;
    ASSERT_TRUE(client->DoCommand(cmdCwd, const_cast<char*>("a")));
    ASSERT_TRUE(WaitFor([&] { return client->entered.load(); }));
    std::weak_ptr<TestClient> weak = client;
    // Usable after the reset only because the running command keeps the client alive, which the
    // check on the weak pointer confirms before the call.
    TestClient* raw = client.get();
    client.reset();
    EXPECT_FALSE(weak.expired());
    raw->Release();
    // Opening the gate ends the command, and with it goes the last owner of the client.
    EXPECT_TRUE(Deliver([&] { return weak.expired(); }));
    plat::RunLoop::Current().ProcessPending();
    // Dropping the client does not swallow the end message of its last command.
    EXPECT_EQ(endMessages, 1);
}

TEST(DispatcherLifetimeTest, DestroyingAnUnsharedClientStopsAndWaitsForItsCommand) {
    // Held by a unique_ptr, so the running command has no shared ownership with which to keep the
    // client alive, unlike in the test above.
    auto owned = std::make_unique<TestClient>();
    owned->block = true;
    ASSERT_TRUE(owned->DoCommand(cmdCwd, const_cast<char*>("a")));
    ASSERT_TRUE(WaitFor([&] { return owned->entered.load(); }));
    // The body never ends on its own: only the stop request lets it go, and
    // the destructor must wait for that before the members go.
    owned.reset();
    SUCCEED();
}

}  // namespace
