// "Local Network" in the address book's controller: the outline of hosts that
// publish their book, a host's book read on a worker when it is opened (a real
// publisher on 127.0.0.1, and scripted hostile ones), what ended a read early
// said to the user, and a double click on a read server connecting with its
// record, which never holds a password.
#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include "CoreApp.h"

#include "addressbook/PublishedBook.h"
#include "addressbook/TempHome.h"
#include "addressbook/window/NNewAddrBook.h"
#include "platform/RunLoop.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"

namespace {

// Far above any wait of the code under test; never reached by a passing test.
constexpr double kGenerousSeconds = 30.0;
// The reader's waits, shortened so that a silent publisher ends the read soon.
constexpr double kShortWaitSeconds = 1.0;
constexpr const char* kHost = "peer";

CServerInfo Server(const std::string& name, const std::string& password) {
    NServerNode1 node;
    node.setName(name);
    node.setAddress("ftp." + name + ".example");
    node.Attributes().user = "jo";
    EXPECT_TRUE(node.Attributes().SetPlainPassword(password));
    return node.CServerInfo().record;
}

// Sized once and filled: push_back and then insert trip GCC 12's bounds
// warning at -O3.
plat::Data Framed(const plat::Data& payload) {
    plat::Data out(4 + payload.size());
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

void SendBytes(int fd, const plat::Data& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Serves one connection on 127.0.0.1 with a script, then holds it open until
// the reader closes it.
class ScriptedPublisher {
public:
    explicit ScriptedPublisher(std::function<void(int)> script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            char byte;
            while (::recv(fd, &byte, 1, 0) > 0) {
            }
            ::close(fd);
        });
    }
    ~ScriptedPublisher() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

struct Connection {
    CServerInfo record;
    std::string path;
};

class PublishedBooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        db_ = std::make_unique<CAddressBookDB>(SAddressBookServices{});
        ASSERT_TRUE(db_->OpenStore());
        db_->PrepareDB();
        NNewAddrBook::Services services{*db_, settings_, clock_, strings_};
        services.makeConnection = [this](const CServerInfo* record, const std::string& path, bool, DocumentPane*) {
            if (record) connections_.push_back({*record, path});
        };
        services.serversMoved = [](const std::vector<ABObjectID>&, const std::vector<std::string>&) {};
        services.serverRemoving = [](const ABObjectID&) {};
        services.alert = [this](const QString& text) { alerts_.push_back(text); };
        services.pathExists = [](const std::string&) { return false; };
        services.isApplicationBundle = [](const std::string&) { return false; };
        services.publishedBookWaitSeconds = kShortWaitSeconds;
        book_ = std::make_unique<NNewAddrBook>(services);
    }

    int GroupRow(std::int64_t sortIndex) { return *book_->Groups().RowOf(*db_->GetEntryFromTable(sortIndex)); }

    // The host as the Bonjour search reports it: its book at `port` of 127.0.0.1.
    void Announce(std::uint16_t bookPort, std::uint16_t serverPort = 0) {
        char text[32];
        std::snprintf(text, sizeof text, "----%5d%5d ", bookPort, serverPort);
        db_->AddFoundHost(SFoundHost{kHost, "local", text, "127.0.0.1", bookPort}, kPublishedBooksUserData);
    }

    ABPublishedBooksModel& Outline() { return book_->PublishedBooks(); }

    // Opens the host as the outline does when it is expanded (a model tester
    // may have asked for it already), and serves the main thread until the
    // read has ended.
    bool OpenAndWait() {
        if (!book_->IsReadingPublishedHost(kHost)) {
            const QModelIndex host = Outline().HostIndex(kHost);
            if (!Outline().canFetchMore(host)) return false;
            Outline().fetchMore(host);
            if (!book_->IsReadingPublishedHost(kHost)) return false;
        }
        EXPECT_FALSE(Outline().canFetchMore(Outline().HostIndex(kHost))) << "one read at a time";
        return plat::RunLoop::Current().RunUntil([&] { return !book_->IsReadingPublishedHost(kHost); },
                                                 kGenerousSeconds);
    }

    std::vector<std::string> ChildNames() {
        std::vector<std::string> names;
        const QModelIndex host = Outline().HostIndex(kHost);
        for (int row = 0; row < Outline().rowCount(host); ++row)
            names.push_back(Outline().index(row, 0, host).data(kPABNameRole).toString().toStdString());
        return names;
    }

    TempHome home_;
    seams::ManualScheduler clock_;
    seams::FakeSettings settings_;
    seams::FakeStrings strings_;
    std::unique_ptr<CAddressBookDB> db_;
    std::unique_ptr<NNewAddrBook> book_;
    std::vector<Connection> connections_;
    std::vector<QString> alerts_;
};

TEST_F(PublishedBooksTest, AnOpenedHostShowsTheServersOfItsBookWithoutPasswordsAndTheyConnectWithTheirRecord) {
    QAbstractItemModelTester tester(&Outline(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    CPublishedBookServer publisher;
    publisher.SetStream(PublishedBookStream({Server("alpha", "secret-one"), Server("beta", "secret-two")}));
    const int port = publisher.StartPublishingAB(0);
    ASSERT_GT(port, 0);

    book_->SelectGroups({GroupRow(kGroupLocalNetwork)});
    EXPECT_TRUE(book_->PABViewShown()) << "the outline stands in the servers table's place";
    Announce(static_cast<std::uint16_t>(port));
    ASSERT_EQ(Outline().rowCount(), 1);
    const QModelIndex host = Outline().HostIndex(kHost);
    EXPECT_TRUE(Outline().hasChildren(host)) << "a host not read yet can be opened";
    EXPECT_EQ(Outline().rowCount(host), 0);

    ASSERT_TRUE(OpenAndWait());
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_TRUE(alerts_.empty()) << alerts_.front().toStdString();
    const NServerNode1* hostNode = db_->PABNode(kHost);
    ASSERT_NE(hostNode, nullptr);
    for (const NServerNode1& server : *hostNode->children) {
        EXPECT_EQ(server.parent, hostNode);
        EXPECT_EQ(server.Attributes().PlainPassword().value_or("?"), "") << "published records hold no password";
    }
    const QModelIndex alpha = Outline().index(0, 0, Outline().HostIndex(kHost));
    EXPECT_FALSE(Outline().hasChildren(alpha)) << "a server of a book cannot be opened";
    EXPECT_FALSE(Outline().canFetchMore(Outline().HostIndex(kHost))) << "a host is read once";

    book_->DoubleClickPAB(Outline().HostIndex(kHost));
    EXPECT_TRUE(connections_.empty()) << "a host does not connect";
    book_->DoubleClickPAB(alpha);
    ASSERT_EQ(connections_.size(), 1u);
    EXPECT_EQ(connections_[0].record.addr.str(), "ftp.alpha.example");
    EXPECT_EQ(connections_[0].record.user.str(), "jo");
    EXPECT_EQ(connections_[0].record.pass.str(), "") << "the user is asked for the password";

    // Leaving the group leaves the outline.
    book_->SelectGroups({GroupRow(kGroupMyServers)});
    EXPECT_FALSE(book_->PABViewShown());
    publisher.StopPublishingAB();
}

struct SHostileCase {
    const char* what;
    std::function<void(int)> script;
    std::vector<std::string> servers;
    const char* messageKey;
};

void PrintTo(const SHostileCase& c, std::ostream* os) { *os << c.what; }

class PublishedBooksHostile : public PublishedBooksTest, public ::testing::WithParamInterface<SHostileCase> {};

plat::Data OneRecord(const char* name) { return Framed(*PublishedRecord(Server(name, "x"))); }

TEST_P(PublishedBooksHostile, EndTheReadWithTheirMessageAndKeepWhatCameBefore) {
    strings_.texts[QString::fromLatin1(GetParam().messageKey)] = QStringLiteral("ended by %@");
    ScriptedPublisher publisher(GetParam().script);
    book_->SelectGroups({GroupRow(kGroupLocalNetwork)});
    Announce(publisher.port());
    ASSERT_TRUE(OpenAndWait());
    EXPECT_EQ(ChildNames(), GetParam().servers);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], QStringLiteral("ended by peer"));

    // The book goes on: another group lists its servers, and back again the
    // host is listed (read afresh by a new search).
    book_->SelectGroups({GroupRow(kGroupMyServers)});
    EXPECT_FALSE(book_->PABViewShown());
    book_->SelectGroups({GroupRow(kGroupLocalNetwork)});
    EXPECT_TRUE(book_->PABViewShown());
}

INSTANTIATE_TEST_SUITE_P(
    Publishers, PublishedBooksHostile,
    ::testing::Values(SHostileCase{"a length of 4 GiB",
                                   [](int fd) {
                                       SendBytes(fd, OneRecord("alpha"));
                                       SendBytes(fd, {0xFF, 0xFF, 0xFF, 0xFF, 0x00});
                                   },
                                   {"alpha"},
                                   kMsgPABTooLong},
                      SHostileCase{"a damaged property list",
                                   [](int fd) {
                                       SendBytes(fd, OneRecord("alpha"));
                                       SendBytes(fd, Framed({'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xFF, 0xFF}));
                                       SendBytes(fd, OneRecord("beta"));
                                   },
                                   {"alpha"},
                                   kMsgPABDamaged},
                      SHostileCase{"silence after one record", [](int fd) { SendBytes(fd, OneRecord("alpha")); },
                                   {"alpha"},
                                   kMsgPABSilent},
                      SHostileCase{"silence from the start", [](int) {}, {}, kMsgPABSilent}));

// A read whose host went meanwhile, or came back with another book, keeps
// nothing and says nothing; one refused outright says nothing either.
TEST_F(PublishedBooksTest, AReadOfAHostThatWentOrChangedItsBookIsDropped) {
    book_->SelectGroups({GroupRow(kGroupLocalNetwork)});
    {
        ScriptedPublisher silent([](int fd) { SendBytes(fd, OneRecord("alpha")); });
        Announce(silent.port());
        Outline().fetchMore(Outline().HostIndex(kHost));
        ASSERT_TRUE(book_->IsReadingPublishedHost(kHost));
        db_->AddFoundHost(SFoundHost{kHost, "local", kRemovedHostSpec, std::nullopt, std::nullopt},
                          kPublishedBooksUserData);
        EXPECT_EQ(Outline().rowCount(), 0);
        ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return !book_->IsReadingPublishedHost(kHost); },
                                                      kGenerousSeconds));
        EXPECT_TRUE(alerts_.empty());
        EXPECT_EQ(db_->PABNode(kHost), nullptr);

        Announce(silent.port());
        Outline().fetchMore(Outline().HostIndex(kHost));
        // Publishing turned off and on again elsewhere: another port.
        Announce(static_cast<std::uint16_t>(silent.port() == 65535 ? 1 : silent.port() + 1));
        ASSERT_TRUE(plat::RunLoop::Current().RunUntil([&] { return !book_->IsReadingPublishedHost(kHost); },
                                                      kGenerousSeconds));
        EXPECT_TRUE(alerts_.empty());
        ASSERT_NE(db_->PABNode(kHost), nullptr);
        EXPECT_FALSE(db_->PABNode(kHost)->children) << "the new book is not read yet";
    }
    // A host whose port is closed shows no servers, and nothing is said.
    std::uint16_t closed = 0;
    {
        ScriptedPublisher gone([](int) {});
        closed = gone.port();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(closed);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    Announce(closed);
    ASSERT_TRUE(OpenAndWait());
    EXPECT_TRUE(ChildNames().empty());
    EXPECT_TRUE(alerts_.empty());
    ASSERT_NE(db_->PABNode(kHost), nullptr);
    EXPECT_TRUE(db_->PABNode(kHost)->children);

    // Publishing off on the other side: the host goes from the group.
    Announce(0, 0);
    EXPECT_EQ(Outline().rowCount(), 0);
}

// The book closed while a read runs: the worker ends unheard.
TEST_F(PublishedBooksTest, ABookClosedDuringAReadIsNeverToldOfIt) {
    ScriptedPublisher silent([](int) {});
    book_->SelectGroups({GroupRow(kGroupLocalNetwork)});
    Announce(silent.port());
    Outline().fetchMore(Outline().HostIndex(kHost));
    ASSERT_TRUE(book_->IsReadingPublishedHost(kHost));
    book_.reset();
    // The publisher's destructor returns once the worker has closed its connection.
}

}  // namespace
