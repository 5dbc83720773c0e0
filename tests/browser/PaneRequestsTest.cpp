// The pane's lock with its waiting sub-folder listing requests, the retry
// of refused requests on the manual clock, replies with their tags, and the
// pane's type, port and engine client.
#include <gtest/gtest.h>

#include "support/PaneServices.h"
#include "PaneFixture.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "platform/Encoding.h"
#include "platform/MessagePort.h"
#include "platform/RunLoop.h"

namespace {

using namespace browser;
using panetest::Entry;
using namespace std::chrono_literals;

// Drives a pane of type remote against a fake owner that records the commands it is handed and a
// clock that moves only when a test advances it. A listing request goes from the pane to the
// owner, which accepts or refuses it; the lock state decides whether it waits, and the clock when
// a refused one is tried again. The fixture's owner, clock and listing are declared before the
// pane, so they outlive it. Later tests build panes of their own for delayed refreshes, locking of
// the path field and the lifetime of the engine's converters.
class PaneRequests : public testing::Test {
protected:
    void SetUp() override {
        pane = std::make_unique<NFileBrowser>(testsupport::PaneServices(owner, clock));
        pane->SetType(kPaneRemote);
        pane->SetupBrowser(true);
        pane->Ftp()->Connected().Set(true);
        for (const char* name : {"a", "b", "c"}) Entry(listing, name, 0, kEntryFolder);
        pane->AddFileListToBrowser(&listing, QString());
    }
    std::vector<std::string> Params() const {
        std::vector<std::string> params;
        for (const auto& command : owner.commands) params.push_back(command.param);
        return params;
    }

    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    CFileInfoList listing;
    std::unique_ptr<NFileBrowser> pane;
};

// Four requests under one lock leave three waiting, because the second "a" is already in the list;
// it still returns true. Each unlock then sends the oldest one, and the owner's new lock holds
// back the rest.
TEST_F(PaneRequests, RequestsWhileLockedWaitOnceEachAndGoOutOnePerUnlock) {
    pane->Lock();
    EXPECT_TRUE(pane->ListingRequest(QStringLiteral("a")));
    EXPECT_TRUE(pane->ListingRequest(QStringLiteral("a")));
    EXPECT_TRUE(pane->ListingRequest(QStringLiteral("b")));
    EXPECT_TRUE(pane->ListingRequest(QStringLiteral("c")));
    EXPECT_EQ(pane->WaitingForList(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(owner.commands.empty());
    pane->Unlock();  // the owner locks again for the command it starts
    EXPECT_EQ(Params(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(pane->Locked());
    EXPECT_TRUE(pane->BusyShown());
    // These two unlocks end the commands for "a" and "b" and so send "b" and "c". The fourth
    // unlock, further down, finds nothing waiting, and only then does the pane stay unlocked with
    // its controls enabled.
    pane->Unlock();
    pane->Unlock();
    EXPECT_EQ(Params(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(owner.commands.front().number, NFileBrowser::kListFolderCommand);
    pane->Unlock();
    EXPECT_FALSE(pane->Locked());
    EXPECT_FALSE(pane->BusyShown());
    EXPECT_TRUE(pane->ControlsEnabled());
}

// The first refusal takes the count from 5 to 4 and starts the half-second wait. Retries 1 to 4
// bring it down to 0, and the fifth, which is the sixth command in all, is refused with no tries
// left: the request is dropped and the count goes back to 5.
TEST_F(PaneRequests, ARefusedRequestIsRetriedFiveTimesHalfASecondApartThenDropped) {
    owner.accept = false;
    EXPECT_FALSE(pane->ListingRequest(QStringLiteral("a")));
    EXPECT_EQ(pane->ListingRequestTry(), 4);
    for (int retry = 1; retry <= 5; ++retry) {
        clock.advance(499ms);
        // The owner records refused commands too, so the size counts attempts: before retry 1 it
        // is 1, the original request, and a millisecond later it is 2.
        EXPECT_EQ(owner.commands.size(), std::size_t(retry)) << "no retry before 0.5 s";
        clock.advance(1ms);
        EXPECT_EQ(owner.commands.size(), std::size_t(retry + 1));
    }
    // Six refusals in all; the last one found no tries left.
    EXPECT_EQ(pane->ListingRequestTry(), 5);
    // With no timer pending, the ten seconds that follow cannot bring a seventh attempt.
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(10s);
    EXPECT_EQ(owner.commands.size(), 6u);
}

// One refusal leaves 4 tries, and the retry at 500 ms is accepted. The count stays at 4, so a
// later refused request starts with what earlier ones left over, not with a full five.
TEST_F(PaneRequests, ASuccessDoesNotRefillTheRetries) {
    owner.accept = false;
    pane->ListingRequest(QStringLiteral("a"));
    owner.accept = true;
    // Without the owner's lock the accepted retry leaves the pane unlocked, so the test sees the
    // effect of success alone.
    owner.lockOnStart = false;
    clock.advance(500ms);
    EXPECT_EQ(owner.commands.size(), 2u);
    EXPECT_EQ(pane->ListingRequestTry(), 4);
}

// One way for a request to be dropped. The type and connection replace what the fixture set up,
// and the text in "what" names the row when a check fails.
struct DroppedCase {
    const char* what;
    int type;
    bool connected;
    const char* request;
};

class DroppedRequest : public PaneRequests, public testing::WithParamInterface<DroppedCase> {};

// These refusals happen in the pane before the owner is asked, so they differ from a refused
// command: nothing is recorded and no retry is scheduled. The tagged case shows that a tag in
// front of the name does not get a request past the check for its row.
TEST_P(DroppedRequest, IsRefusedWithoutACommand) {
    pane->SetType(GetParam().type);
    pane->Ftp()->Connected().Set(GetParam().connected);
    EXPECT_FALSE(pane->ListingRequest(QString::fromLatin1(GetParam().request))) << GetParam().what;
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, DroppedRequest,
                         testing::Values(DroppedCase{"local pane", kPaneLocal, true, "a"},
                                         DroppedCase{"not connected", kPaneRemote, false, "a"},
                                         DroppedCase{"row gone", kPaneRemote, true, "gone"},
                                         DroppedCase{"tagged row gone", kPaneRemote, true, "*#sta2#poz#*gone"}));

// The tag travels with the command unchanged, yet the row is looked up by the bare name "a". The
// selection of "b" is made first so that there is something to store when the request goes out.
TEST_F(PaneRequests, ARequestGoesOutTaggedInTheServersEncodingAndSavesTheSelection) {
    pane->SelectItem(QStringLiteral("b"));
    EXPECT_TRUE(pane->ListingRequest(QStringLiteral("*#sta1#poz#*a")));
    EXPECT_EQ(Params(), (std::vector<std::string>{"*#sta1#poz#*a"}));
    EXPECT_TRUE(pane->IsStoredSelectionInternally());
}

// The reply's request text says which row it belongs to and what to do with it. With sta2 the
// children are filled in and the row stays closed; with sta1 it is filled and opened.
TEST_F(PaneRequests, RepliesFillTheirRowAndOnlyTheExpandTagOpensIt) {
    CommandResult result;
    result.command = cmdList2;
    Entry(result.listing, "inner.txt", 3, 0);
    result.request = "*#sta2#poz#*a";
    pane->SubfolderListingReady(result);
    NFileBrowserRow* a = pane->GetRowNamed(QStringLiteral("a"));
    ASSERT_TRUE(a->Listed());
    EXPECT_EQ(panetest::Names(*a->iChildren), (std::vector<QString>{"inner.txt"}));
    EXPECT_FALSE(a->iExpanded);

    // The same result object serves both replies, so its listing is emptied first; otherwise
    // "inner.txt" would turn up under "b" as well.
    result.listing.RemoveAll();
    Entry(result.listing, "deep.txt", 3, 0);
    result.request = "*#sta1#poz#*b";
    pane->SubfolderListingReady(result);
    EXPECT_TRUE(pane->GetRowNamed(QStringLiteral("b"))->iExpanded);
    EXPECT_NE(pane->GetRowNamed(QStringLiteral("b/deep.txt")), nullptr);
}

// Reading the children of an unlisted remote folder returns null and sends an untagged request as
// a side effect. Nothing marks the request as already made, so two reads send two commands.
TEST_F(PaneRequests, ARemoteFolderAsksForItsChildrenEachTimeUntilTheyArrive) {
    NFileBrowserRow* a = pane->GetRowNamed(QStringLiteral("a"));
    // With the usual lock after the first command, the second request would wait in the list and
    // only one command would be seen.
    owner.lockOnStart = false;
    EXPECT_EQ(a->Children(), nullptr);
    EXPECT_EQ(a->Children(), nullptr);
    EXPECT_EQ(Params(), (std::vector<std::string>{"a", "a"}));
}

// Restoring sends a request tagged sta1 for each saved path, so the reply opens the row again. "a"
// is asked for although it already has children, and "c" although it was not open before.
TEST_F(PaneRequests, ExpandedFoldersAreSavedByPathAndAskedForAgainTagged) {
    NFileBrowserRow* a = pane->GetRowNamed(QStringLiteral("a"));
    CFileInfoList children;
    Entry(children, "x", 0, kEntryFolder);
    a->UpdateChildren(&children);
    pane->Expand(a);
    EXPECT_EQ(pane->SaveExpandedItems(), (QStringList{"a"}));
    owner.lockOnStart = false;
    pane->RestoreExpandedItems({QStringLiteral("a"), QStringLiteral("c")});
    EXPECT_EQ(Params(), (std::vector<std::string>{"*#sta1#poz#*a", "*#sta1#poz#*c"}));
}

// The name exists before and without a port: the burn list pane has one of its own but no port. A
// later change of type is enough to create the port, with no second SetupBrowser.
TEST_F(PaneRequests, PortsExistForRemoteLocalAndLocalFindPanesOnly) {
    EXPECT_TRUE(pane->HasMessagePort());
    EXPECT_TRUE(pane->PortName().startsWith(QStringLiteral("zova-fb-")));
    NFileBrowser other(testsupport::PaneServices(owner, clock));
    other.SetType(kPaneBurnList);
    other.SetupBrowser(true);
    EXPECT_FALSE(other.HasMessagePort());
    EXPECT_NE(other.PortName(), pane->PortName());
    other.SetType(kPaneLocalFind);
    EXPECT_TRUE(other.HasMessagePort());
}

TEST_F(PaneRequests, EngineMessagesOnThePanesPortReachTheOwnerWithThePane) {
    auto sender = plat::RemotePort::Connect(pane->PortName().toStdString());
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(sender->Send(kMsgEndOfJob, nullptr, kPortSendTimeout), plat::SendResult::Success);
    // The message is handled while this thread's run loop turns, so the test has to run the loop
    // before it can look at the owner. Five seconds is the upper limit, not a fixed wait.
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return !owner.messages.empty(); }, 5.0));
    EXPECT_EQ(owner.messages.front().first, std::int32_t(kMsgEndOfJob));
    EXPECT_EQ(owner.messages.front().second, pane.get());
    // A released port delivers nothing more.
    pane->ReleaseTimersAndThreads();
    EXPECT_FALSE(pane->HasMessagePort());
}

// A pane whose name another port already holds takes a new one: the engine
// it connects is told that name, and its messages reach this pane alone.
TEST_F(PaneRequests, APaneWhosePortNameIsTakenGetsAPortOfItsOwn) {
    NFileBrowser other(testsupport::PaneServices(owner, clock));
    // The pane has its name from construction but opens the port only during setup, which leaves
    // room to occupy the name in between.
    const QString given = other.PortName();
    int squatted = 0;
    auto squatter = plat::LocalPort::Create(
        given.toStdString(), [&](plat::LocalPort&, std::int32_t, const plat::Data*, void*) { ++squatted; }, nullptr);
    ASSERT_NE(squatter, nullptr);
    other.SetType(kPaneRemote);
    other.SetupBrowser(true);
    ASSERT_TRUE(other.HasMessagePort());
    EXPECT_NE(other.PortName(), given);
    EXPECT_TRUE(other.PortName().startsWith(QStringLiteral("zova-fb-")));
    auto sender = plat::RemotePort::Connect(other.PortName().toStdString());
    ASSERT_NE(sender, nullptr);
    ASSERT_EQ(sender->Send(kMsgEndOfJob, nullptr, kPortSendTimeout), plat::SendResult::Success);
    ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return !owner.messages.empty(); }, 5.0));
    EXPECT_EQ(owner.messages.front().second, &other);
    // A message sent to the new name must not end up at the port that holds the old one.
    EXPECT_EQ(squatted, 0);
    other.ReleaseTimersAndThreads();
    squatter->Invalidate();
}

// The refused "a" leaves a retry on the clock, and "b", asked under the lock, goes into the
// waiting list. Changing the type has to clear both, or requests meant for the remote pane would
// go out from a local one.
TEST_F(PaneRequests, ChangingTheTypeDropsWaitingRequestsAndPendingRetries) {
    owner.accept = false;
    pane->ListingRequest(QStringLiteral("a"));
    pane->Lock();
    pane->ListingRequest(QStringLiteral("b"));
    pane->SetType(kPaneLocal);
    EXPECT_TRUE(pane->WaitingForList().isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(pane->WatchedPaths().size(), 1);  // "/" while no folder is known
}

// Restoring uses up the stored name: the first call brings back "a" over "b", the second finds
// nothing stored and leaves the name empty. For the local pane the command reads 0 although 5 was
// set before.
TEST_F(PaneRequests, TheNameToSelectIsKeptAsideAndPutBackAndALocalPaneRunsNoCommand) {
    pane->SetSelectRemoteOn(QStringLiteral("a"));
    pane->StoreSelectRemoteOn();
    pane->SetSelectRemoteOn(QStringLiteral("b"));
    pane->RestoreSelectRemoteOn();
    EXPECT_EQ(pane->SelectRemoteOn(), QStringLiteral("a"));
    pane->RestoreSelectRemoteOn();
    EXPECT_TRUE(pane->SelectRemoteOn().isEmpty());
    EXPECT_TRUE(pane->ClientConnected());
    pane->SetAsyncCommand(5);
    pane->SetType(kPaneLocal);
    EXPECT_EQ(pane->AsyncCommand(), 0);
}

// Both results are strings of their own, so the second call cannot overwrite the first. In Latin-1
// the same letter takes one byte, and a name that cannot be converted gives an empty string, which
// callers must not take for a file name.
TEST_F(PaneRequests, RealFileNameIsOwnedAndTakesLongNames) {
    const QString longName(5000, u'é');
    const std::string first = pane->RealFileName(longName);
    const std::string second = pane->RealFileName(QStringLiteral("b"));
    EXPECT_EQ(first.size(), 10000u);  // UTF-8: two bytes each
    EXPECT_EQ(second, "b");
    EXPECT_EQ(first.substr(0, 2), "\xC3\xA9");
    pane->ConnectInfo().unicode = plat::kEncodingISOLatin1;
    EXPECT_EQ(pane->RealFileName(QStringLiteral("é")), "\xE9");
    EXPECT_EQ(pane->RealFileName(QStringLiteral("中")), "");  // Latin-1 has no such letter
}

}  // namespace

namespace {

// Counts forced refreshes only; an unforced one leaves the number unchanged.
class RefreshCounter : public panetest::FakeOwner {
public:
    void RefreshBrowser(browser::NFileBrowser*, bool force) override { forced += force ? 1 : 0; }
    int forced = 0;
};

// Two delayed asks at time 0 share one refresh at 500 ms. Passing false refreshes at once, with
// the clock standing still, and that refresh is forced as well.
TEST(PaneRefresh, ADelayedRefreshComesAfterHalfASecondOnceForManyAsks) {
    RefreshCounter owner;
    seams::ManualScheduler clock;
    browser::NFileBrowser pane(testsupport::PaneServices(owner, clock));
    pane.RefreshFileListByDocumentWithDelay(true);
    pane.RefreshFileListByDocumentWithDelay(true);
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(owner.forced, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(owner.forced, 1);
    pane.RefreshFileListByDocumentWithDelay(false);
    EXPECT_EQ(owner.forced, 2);
}

// Each kind of lock closes the path field by itself, so each is released before the next is tried.
// The archive lock also makes the pane report itself as locked.
TEST(PaneLocks, ThePathFieldWaitsForLocalCopiesArchivesAndRemoteCommands) {
    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    browser::NFileBrowser pane(testsupport::PaneServices(owner, clock));
    pane.SetType(browser::kPaneLocal);
    EXPECT_TRUE(pane.PwdShouldBeginEditing());
    pane.LockForLocal();
    EXPECT_FALSE(pane.PwdShouldBeginEditing());
    pane.UnlockForLocal();
    pane.LockForLocalZip();
    EXPECT_FALSE(pane.PwdShouldBeginEditing());
    EXPECT_TRUE(pane.Locked());
    pane.UnlockForLocalZip();
    EXPECT_TRUE(pane.PwdShouldBeginEditing());
    pane.SetType(browser::kPaneRemote);
    pane.Lock();
    EXPECT_FALSE(pane.PwdShouldBeginEditing());
}

}  // namespace

namespace {

// The engine shares its name converters: a reference to the engine that
// outlives the pane's release (a worker still on its command) still finds
// them, and they go with the engine.
TEST(PaneEngine, TheEnginesConvertersLastAsLongAsTheEngine) {
    panetest::FakeOwner owner;
    seams::ManualScheduler clock;
    auto pane = std::make_unique<browser::NFileBrowser>(testsupport::PaneServices(owner, clock));
    pane->SetType(browser::kPaneRemote);
    pane->InitConverters();
    std::shared_ptr<ZIziClient> engine = pane->Ftp();
    ASSERT_NE(engine->RemoteConverter(), nullptr);
    std::weak_ptr<plat::TextConverter> toLocal = pane->SharedRemoteToLocalConverter();
    std::weak_ptr<plat::TextConverter> toServer = pane->SharedLocalToRemoteConverter();
    // The pane gives up its engine and then goes itself; waiting for the closer ends its work on
    // the engine. After that the test's own reference is what keeps the engine, and with it the
    // converters, alive.
    pane->ReleaseEngine();
    pane.reset();
    ASSERT_TRUE(engineclose::WaitForAll(std::chrono::seconds(10)));
    EXPECT_FALSE(toLocal.expired());
    EXPECT_FALSE(toServer.expired());
    EXPECT_EQ(engine->RemoteConverter(), toLocal.lock().get());
    // The weak pointers do not hold the converters, so they expire here only if nothing but the
    // engine still owned them.
    engine.reset();
    EXPECT_TRUE(toLocal.expired());
    EXPECT_TRUE(toServer.expired());
}

}  // namespace
