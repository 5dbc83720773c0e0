// The document window's model: session numbers, the current pane, the
// transfer type, the connection queries and what closing stores.
#include "app/NDocument.h"

#include <gtest/gtest.h>

#include <memory>

#include "DocumentServices.h"
#include "FakePane.h"
#include "TempHome.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"

namespace {

// Checks the model behind a document window against fake panes and a defaults store in a temporary
// home. The fixture builds one Environment, and Make builds documents from it, so the documents of
// a test share one store, clock and engine factory. Tests hand in panes by SetLeftBrowser,
// SetRightBrowser or SetPaneStrips, then check the document's answers or what the panes recorded.
// The order of the members matters: the store's path comes from the home, and the environment is
// made last from the members above it.
struct Document : ::testing::Test {
    testsupport::TempHome home;
    plat::UserDefaults store{home.defaultsFile()};
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    apptest::DocumentServices services;
    NDocument::Environment environment = services.Environment(store, clock, engines);

    std::unique_ptr<NDocument> Make(bool droplet = false) {
        return std::make_unique<NDocument>(environment, droplet, 0);
    }
};

TEST_F(Document, SessionNumbersCountUpAndAreNeverReused) {
    auto first = Make();
    auto second = Make();
    EXPECT_EQ(second->Session(), first->Session() + 1);
    const int last = second->Session();
    first.reset();
    // With the first at n and the second at n + 1, this one must be n + 2, although n belongs to
    // no living document any more.
    EXPECT_EQ(Make()->Session(), last + 1);
}

TEST_F(Document, TheSecondPaneReferenceStaysEmpty) {
    auto document = Make();
    FakePane left, right;
    document->SetLeftBrowser(&left);
    EXPECT_EQ(left.previewFills, 1);
    document->SetRightBrowser(&right);
    EXPECT_EQ(document->RightBrowser(), nullptr);
    EXPECT_EQ(document->Browser(10), nullptr);
    EXPECT_EQ(document->Browser(5), &left);
    EXPECT_EQ(document->Browser(7), nullptr);
    // The panes' opposite links are the window's two sides: choosing the current pane leaves them.
    EXPECT_FALSE(left.oppositeSet);
    // The left pane stays the current one although the right pane was set after it.
    EXPECT_EQ(document->SelectedBrowser(), &left);
}

TEST_F(Document, AWindowMadeWithoutAServiceItNamesFailsAtOnce) {
    const std::vector<std::function<void(NDocument::Environment&)>> withouts = {
        [](NDocument::Environment& e) { e.setTransfer = nullptr; },
        [](NDocument::Environment& e) { e.storeRecentConnection = nullptr; },
        [](NDocument::Environment& e) { e.rememberLogin = nullptr; },
        [](NDocument::Environment& e) { e.rememberProxyMethod = nullptr; },
        [](NDocument::Environment& e) { e.showQueue = nullptr; },
        [](NDocument::Environment& e) { e.serverRecord = nullptr; },
    };
    for (const auto& without : withouts) {
        // Each round works on a fresh copy, so exactly one service is missing at a time and the
        // fixture's environment stays whole.
        NDocument::Environment missing = environment;
        without(missing);
        EXPECT_THROW(NDocument(missing, false, 0), std::invalid_argument);
    }
}

TEST_F(Document, TransferTypeIsOneUnlessTheStoredValueIsOneToThree) {
    auto document = Make();
    struct Case { std::optional<int> stored; int expected; };
    for (const Case& c : {Case{std::nullopt, 1}, Case{0, 1}, Case{4, 1}, Case{2, 2}, Case{3, 3}}) {
        // The document is made once and the store changes under it, so TransferType has to read
        // the store at each call. An empty `stored` removes the key, or an earlier value would
        // linger. A stored 4 is out of range and gives 1, while 3 gives 3.
        if (c.stored) store.Set("transferType", plat::Value(*c.stored)); else store.Remove("transferType");
        EXPECT_EQ(document->TransferType(), c.expected) << c.stored.value_or(-1);
    }
}

TEST_F(Document, TheTransferTypeMenuChecksOnlyTheStoredType) {
    auto document = Make();
    store.Set("transferType", plat::Value(3));
    EXPECT_TRUE(document->IsTransferTypeChecked(3));
    EXPECT_FALSE(document->IsTransferTypeChecked(1));
}

TEST_F(Document, OnlyItsOwnFindWindowIsForgotten) {
    auto document = Make();
    int mine = 0, other = 0;
    document->SetFindFile(&mine);
    // Neither a stranger's address nor null makes the document forget its window. Only the address
    // given to SetFindFile does, and only once, so the repeated call at the end is false.
    EXPECT_FALSE(document->FindFileReleasaed(&other));
    EXPECT_FALSE(document->FindFileReleasaed(nullptr));
    EXPECT_TRUE(document->FindFileReleasaed(&mine));
    EXPECT_FALSE(document->FindFileReleasaed(&mine)) << "already forgotten";
}

TEST_F(Document, ConnectionQueriesFindAReadyPaneOfTheSameAddressAndUser) {
    auto document = Make();
    FakePane busy = FakePane::Remote("h", "u");
    busy.asyncCommand = 4;
    FakePane locked = FakePane::Remote("h", "u");
    locked.locked = true;
    FakePane atHome = FakePane::Remote("h", "u");
    atHome.remotePath = "/home";
    FakePane atPub = FakePane::Remote("h", "u");
    atPub.remotePath = "/pub";
    FakePane otherUser = FakePane::Remote("h", "v");
    FakePane offline = FakePane::Remote("h", "u", false);
    FakePane local;
    // Only atPub and atHome are ready panes for h and u. Of the others, one has a command running,
    // one is locked, one has another user, one is offline and one is local. atHome is in the
    // second strip and so comes later, which makes it the answer when no path is given.
    document->SetPaneStrips({&busy, &atPub, &locked}, {&atHome, &otherUser, &offline, &local});
    CServerInfo record;
    record.addr = "h";
    record.user = "u";
    EXPECT_EQ(document->IsConnectedWithReady(record, nullptr), &atHome) << "the last ready pane";
    EXPECT_EQ(document->IsConnectedWithReady(record, "/pub"), &atPub) << "the one showing the path";
    // No ready pane shows this path, so the answer falls back to the last ready one and is not
    // null.
    EXPECT_EQ(document->IsConnectedWithReady(record, "/elsewhere"), &atHome);
    record.user = "nobody";
    EXPECT_EQ(document->IsConnectedWithReady(record, nullptr), nullptr);
    EXPECT_TRUE(document->HasRemotePane());
    document->SetPaneStrips({&local}, {});
    EXPECT_FALSE(document->HasRemotePane());
    EXPECT_FALSE(document->IsBrowserConnected(nullptr, record));
}

TEST_F(Document, OnlyAnIdleLocalPaneTakesANewConnection) {
    auto document = Make();
    FakePane pane;
    document->SetLeftBrowser(&pane);
    // Null asks about the window's current pane, here the left one. The last check asks the same
    // of a document without panes and gets false.
    EXPECT_TRUE(document->AllowNewConnection(nullptr));
    pane.localCopy = true;
    EXPECT_FALSE(document->AllowNewConnection(&pane));
    FakePane remote = FakePane::Remote("h", "u");
    EXPECT_FALSE(document->AllowNewConnection(&remote));
    EXPECT_FALSE(Make()->AllowNewConnection(nullptr)) << "no pane at all";
}

TEST_F(Document, ClosingStoresTheLastLeftFolderAndTheLayout) {
    // Made on the document's own store and before the document, as the test reads the stored
    // folder back through gPrefs.
    NPrefs prefs(store);
    auto document = Make();
    FakePane pane;
    pane.localFolder = home.path();
    document->SetLeftBrowser(&pane);
    EXPECT_TRUE(document->WindowShouldClose());
    EXPECT_EQ(gPrefs->CurrDirSpecL()->path, home.path());
    document->SaveWindowSettings(3);
    // The number passed in becomes part of the layout's name: 3 gives "B3".
    EXPECT_EQ(pane.savedLayouts, std::vector<std::string>{"B3"});
    auto droplet = Make(true);
    droplet->SetLeftBrowser(&pane);
    droplet->SaveWindowSettings(1);
    // The one entry is "B3" from the normal window. The droplet was given the same pane, so a
    // layout saved by it would have made two.
    EXPECT_EQ(pane.savedLayouts.size(), 1u) << "a droplet window keeps no layout";
}

TEST_F(Document, MenuValidationAsksTheCurrentPane) {
    auto document = Make();
    // There is no pane to ask yet, so the item is off and the call must cope with that.
    EXPECT_FALSE(document->validateMenuItem({EMenuAction::DuplicateBrowser}).enabled);
    FakePane pane = FakePane::Remote("h", "u");
    pane.facts.type = 1;
    document->SetLeftBrowser(&pane);
    EXPECT_TRUE(document->validateMenuItem({EMenuAction::DisconnectFtp}).enabled);
}

}  // namespace
