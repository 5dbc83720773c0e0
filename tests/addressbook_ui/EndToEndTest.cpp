// From the address book to a connection: a server for the test vsftpd is
// added in the editor, double-clicked, and the application delegate hands
// its record to a document window; the record logs in and lists the
// server's folder, and once connected the server is in "Recent".
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <deque>

#include "BookFixture.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/ui/ServerDetailsView.h"
#include "app/DocumentHost.h"
#include "app/FakePane.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NDocument.h"
#include "app/NMain.h"
#include "app/DocumentServices.h"
#include "support/ScriptedClientFactory.h"
#include "engine/LoginHarness.h"
#include "platform/UserDefaults.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace {

using abui::Settle;

// Drives a server from the editor to a logged-in connection, with real widgets and a real FTP
// server but no real document window. The book's connection callback calls the delegate, the
// delegate gets a document from Host, and the document's connectionRequested signal leaves the
// request in Host. The test then takes the record from there, logs in with its own client, and
// reports the connection to the book by hand. The delegate and host are made before the book and
// outlive it, because the book's callbacks reach them.
class NoInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return true; }
    void Release() override {}
};

// A connection a document was asked for.
struct ConnectionRequest {
    DocumentPane* pane = nullptr;
    CServerInfo record;
    int type = 0;
};

// Document windows with one local pane each, as the window layer makes them;
// the connections they are asked for are kept.
class Host final : public DocumentHost {
public:
    explicit Host(NDocument::Environment environment) : fEnvironment(environment) {}
    NDocument* OpenDocument() override {
        // The pane is made before the document that gets a raw pointer to it, and both go to the
        // front of their queues, so front() on the two queues gives the newest matching pair.
        panes.push_front(std::make_unique<FakePane>());
        documents.push_front(std::make_unique<NDocument>(fEnvironment, false, 0));
        // The lambda has no receiver object, so Qt calls it directly while the signal is emitted:
        // the request is set before the emitting call returns. A later request replaces an earlier
        // one.
        QObject::connect(documents.front().get(), &NDocument::connectionRequested,
                         [this](DocumentPane* pane, const CServerInfo& record, int type) {
                             request = ConnectionRequest{pane, record, type};
                         });
        documents.front()->SetLeftBrowser(panes.front().get());
        documents.front()->SetPaneStrips({panes.front().get()}, {});
        return documents.front().get();
    }
    std::vector<NDocument*> Documents() const override {
        std::vector<NDocument*> list;
        for (const auto& document : documents) list.push_back(document.get());
        return list;
    }
    void CloseAll() override {
        // Documents are given raw pointers to their panes, so they are destroyed first.
        documents.clear();
        panes.clear();
    }
    std::deque<std::unique_ptr<NDocument>> documents;
    std::deque<std::unique_ptr<FakePane>> panes;
    std::optional<ConnectionRequest> request;

private:
    NDocument::Environment fEnvironment;
};

class EndToEnd : public abui::BookFixture {
protected:
    NNewAddrBook::Services Services() override {
        NNewAddrBook::Services services = BookFixture::Services();
        services.makeConnection = [this](const CServerInfo* record, const std::string& path, bool folder,
                                         DocumentPane* pane) {
            // The count lets a failed test tell a double click that never reached this callback
            // from one the delegate did not turn into a request.
            ++connectCalls;
            delegate->MakeConnection(record, path, folder, false, pane);
        };
        services.alert = [this](const QString& text) { alerts.push_back(text); };
        return services;
    }
    // The base SetUp comes last: it calls the overridden Services and builds the book, whose
    // callbacks need the delegate to be there.
    void SetUp() override {
        defaults = std::make_unique<plat::UserDefaults>(home.Root() + "/Defaults.plist");
        host = std::make_unique<Host>(documentServices.Environment(*defaults, clock, engines));
        delegate = std::make_unique<NMain>(NMain::Services{*defaults, clock, inhibitor}, kLaunchNormal);
        delegate->SetDocumentHost(host.get());
        delegate->ApplicationDidStarted();
        BookFixture::SetUp();
    }
    void TearDown() override {
        // The book goes first, as its callbacks use the delegate; then the documents, and then the
        // delegate, which was given a plain pointer to the host. The host itself goes later, with
        // the fixture's members.
        BookFixture::TearDown();
        host->CloseAll();
        delegate.reset();
    }

    apptest::DocumentServices documentServices;
    std::unique_ptr<plat::UserDefaults> defaults;
    seams::ScriptedClientFactory engines;
    NoInhibitor inhibitor;
    std::unique_ptr<Host> host;
    std::unique_ptr<NMain> delegate;
    int connectCalls = 0;
    std::vector<QString> alerts;
};

void Type(QLineEdit* field, const QString& text) {
    // keyClicks adds to what the field holds, so it is emptied first. editingFinished is emitted
    // by hand, since typing alone does not raise it.
    field->clear();
    QTest::keyClicks(field, text);
    emit field->editingFinished();
}

TEST_F(EndToEnd, ADoubleClickedServerConnectsAWindowListsItsFolderAndJoinsRecent) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "addressbook");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("hello.txt", "hello"));

    // Open the address book, add a server in "My Servers" and fill in the editor.
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.show();
    EXPECT_FALSE(book->ShowForTab(true));
    AddressBookView* view = window.View();
    book->SelectGroups({GroupRow(kGroupMyServers)});
    Settle();
    QTest::mouseClick(view->findChild<QPushButton*>("newServer"), Qt::LeftButton);
    ASSERT_TRUE(view->DetailsShown());
    ServerDetailsView* details = view->Details();
    Type(details->NameField(), "Test server");
    Type(details->AddressField(), QString::fromStdString(server.host + ":" + std::to_string(server.port)));
    Type(details->findChild<QLineEdit*>("user"), QString::fromStdString(server.user));
    Type(details->findChild<QLineEdit*>("password"), QString::fromStdString(server.password));
    Type(details->findChild<QLineEdit*>("remote"), QString::fromStdString(folder.remote()));
    QTest::mouseClick(details->findChild<QPushButton*>("ok"), Qt::LeftButton);
    // OK has saved as well as stored: nothing is left waiting to be written.
    ASSERT_FALSE(db->Store().HasChanges());
    Settle();

    // Double-click it: the delegate finds the window and asks it to connect.
    QTableView* servers = view->ServersTable();
    ASSERT_EQ(servers->model()->rowCount(), 1);
    const QPoint row = servers->visualRect(servers->model()->index(0, 0)).center();
    QTest::mouseClick(servers->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(servers->viewport(), Qt::LeftButton, {}, row);
    // One document in all, so connecting did not leave a second one beside it.
    ASSERT_EQ(host->documents.size(), 1u);
    const auto& request = host->request;
    ASSERT_TRUE(request) << connectCalls << " " << (alerts.empty() ? "" : alerts.front().toStdString());
    EXPECT_EQ(request->pane, host->panes.front().get());
    EXPECT_EQ(request->record.addr.str(), server.host + ":" + std::to_string(server.port));
    EXPECT_EQ(request->record.user.str(), server.user);
    EXPECT_EQ(request->record.pass.str(), server.password);
    EXPECT_EQ(request->record.remote.ToUTF8(), folder.remote());

    // The record logs in and lists its folder, as the window's engine does.
    logintest::ClientHarness engine;
    ASSERT_TRUE(engine.Connect(request->record.addr.str())) << engine.TranscriptText();
    ASSERT_TRUE(engine.Login(request->record.user.str(), request->record.pass.str())) << engine.TranscriptText();
    bool listed = false;
    engine.Run([&] {
        // The listing is asked for only if the change of folder worked, so the flag stands for
        // both steps.
        listed = engine.client->Cwd(request->record.remote.ToUTF8().c_str()) && engine.client->List(nullptr, nullptr, false);
    });
    ASSERT_TRUE(listed) << engine.TranscriptText();
    std::vector<std::string> names;
    CFileInfoList listing(engine.client->fListing);
    FileInfoClass* entry = nullptr;
    // The header has no step: the index is moved on by the calls it is passed to. An entry that
    // comes back null is skipped.
    for (int i = 0; listing.AreMoreFiles(i);)
        if (listing.Get(entry, i) && entry) names.push_back(entry->name.str());
    EXPECT_NE(std::find(names.begin(), names.end(), "hello.txt"), names.end()) << engine.TranscriptText();

    // Logged in: the server joins "Recent".
    book->ServerConnected(request->record);
    book->SelectGroups({GroupRow(kGroupRecent)});
    ASSERT_EQ(book->Servers().rowCount(), 1);
    EXPECT_EQ(book->Servers().Rows()[0].node.Attributes().name, "Test server");
}

}  // namespace
