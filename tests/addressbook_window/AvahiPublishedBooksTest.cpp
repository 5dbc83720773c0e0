// "Local Network" against a real avahi-daemon: this test joins the network
// namespace of scripts/avahi-netns.sh (so the announced address, which exists
// only there, is reachable), publishes a book with the program's own
// publisher and reads it back through the address book's controller as
// another computer would. Needs root; under CI=true a daemon that cannot
// start fails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "CoreApp.h"

#include "addressbook/AvahiServiceDiscovery.h"
#include "addressbook/EventLoopWait.h"
#include "addressbook/RdvPublishing.h"
#include "addressbook/TempHome.h"
#include "addressbook/window/NNewAddrBook.h"
#include "platform/RunLoop.h"
#include "seams/FakeSettings.h"
#include "seams/FakeStrings.h"
#include "seams/ManualScheduler.h"

namespace {

// Starts an avahi-daemon once for the suite through a shell script, publishes two servers with
// CRdvPublishing and finds them again through a CAddressBookDB in the same process. Suite setup
// leaves its result in static members: the state folder, the values the script wrote, or a problem
// text that SetUp turns into a skip or a failure. SetUp moves the thread into the daemon's network
// namespace before publisher and discovery are made, and TearDown moves it back. Waiting means
// serving events, since the publisher and the reader both need them to make progress.
constexpr int kScriptTimeoutMs = 120000;
const std::string kScript = std::string(OSTREL_TEST_DATA_DIR) + "/../../scripts/avahi-netns.sh";

// Only the exact text "true" counts; with CI unset or set to "1" the tests are skipped when the
// daemon is absent.
bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

bool RunScript(const char* command, const std::string& state, std::string* output) {
    QProcess process;
    // Error output is merged in, so the text kept after a failed start also holds what the script
    // wrote to stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("bash", {QString::fromStdString(kScript), command, QString::fromStdString(state)});
    // False after the time limit and also when bash cannot be started. A script still running is
    // killed when process is destroyed on return.
    const bool finished = process.waitForFinished(kScriptTimeoutMs);
    if (output != nullptr) *output = process.readAll().toStdString();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::map<std::string, std::string> ReadEnv(const std::string& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first equals sign only, so a value may hold more of them: BUS=unix:path=/x
        // gives the name BUS and the value unix:path=/x. Lines without one are passed over, and a
        // repeated name keeps its last value.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Serves Qt's events (the Avahi client) and the main run loop (the readers'
// ports) until the condition holds.
bool ServeUntil(const std::function<bool()>& condition) {
    return testsupport::ServeEventsUntil([&] {
        plat::RunLoop::Current().ProcessPending();
        return condition();
    });
}

// The password is set on purpose: the test later checks that it does not reach the reading side.
CServerInfo BookServer(const std::string& name, const std::string& password) {
    NServerNode1 node;
    node.setName(name);
    node.setAddress("ftp." + name + ".example");
    node.Attributes().user = "jo";
    EXPECT_TRUE(node.Attributes().SetPlainPassword(password));
    return node.CServerInfo().record;
}

class AvahiPublishedBooksTest : public ::testing::Test {
protected:
    // Records a problem instead of failing, so that SetUp can decide for each test between
    // skipping and failing.
    static void SetUpTestSuite() {
        App();
        char pattern[] = "/tmp/ostrel-avahi-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            problem_ = "no state folder";
            return;
        }
        // Set before the script runs, so that TearDownTestSuite also stops and clears up after a
        // start that failed halfway.
        state_ = pattern;
        std::string output;
        if (!RunScript("start", state_, &output)) {
            problem_ = "avahi-daemon could not start in its own network namespace:\n" + output;
            return;
        }
        env_ = ReadEnv(state_ + "/avahi.env");
        // The Avahi client reaches its daemon over the system bus; this variable makes it use the
        // bus named in the script's file, not the machine's usual one.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", env_["OSTREL_AVAHI_BUS"].c_str(), 1);
    }

    static void TearDownTestSuite() {
        if (state_.empty()) return;
        std::string output;
        if (!RunScript("stop", state_, &output)) ADD_FAILURE() << "stopping the namespace failed:\n" << output;
        std::error_code ignored;
        std::filesystem::remove_all(state_, ignored);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    void SetUp() override {
        if (!problem_.empty()) {
            if (UnderCi()) FAIL() << problem_;
            GTEST_SKIP() << problem_ << "\n(these tests need root and the packages of scripts/install-deps.sh; "
                                        "under CI=true they fail)";
        }
        // This thread, and the threads it starts from now on, join the
        // namespace; the process's own is taken back at the end.
        home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        // Named network namespaces appear as files in this folder, and setns takes an open
        // descriptor of one.
        const std::string path = "/var/run/netns/" + env_["OSTREL_AVAHI_NETNS"];
        const int target = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(home_, 0);
        ASSERT_GE(target, 0) << path;
        // CLONE_NEWNET makes the call fail if the descriptor is of another kind of namespace.
        // Joining needs administrator rights, hence root.
        ASSERT_EQ(::setns(target, CLONE_NEWNET), 0);
        ::close(target);
    }

    void TearDown() override {
        // TearDown runs even after SetUp skipped or failed; home_ is then still -1 if the
        // namespace was never opened.
        if (home_ >= 0) {
            EXPECT_EQ(::setns(home_, CLONE_NEWNET), 0);
            ::close(home_);
        }
    }

    inline static std::string state_;
    inline static std::string problem_;
    inline static std::map<std::string, std::string> env_;
    int home_ = -1;
};

// The other computer's published servers come under its host in "Local
// Network" without their passwords; publishing turned off, the host goes.
TEST_F(AvahiPublishedBooksTest, AnotherComputersPublishedServersShowUnderItsHostUntilItStopsPublishing) {
    // The publisher's callback reads this by reference, so changing it later takes effect when
    // PreferencesSaved is called.
    bool publishBook = true;
    CRdvPublishing::Services publisherServices{
        [&] { return publishBook; },
        [] { return std::uint16_t{0}; },
        [] { return true; },
        [] { return std::vector<CServerInfo>{BookServer("alpha", "secret-one"), BookServer("beta", "secret-two")}; },
        "ostrel-colleague.local",
    };
    CRdvPublishing publishing(publisherServices);
    publishing.RegisterInRdv();
    ASSERT_GT(publishing.CurrentPABPort(), 0);

    // Declared before db, so the store opens in the private folder and the folder is removed only
    // after db is gone.
    TempHome home;
    SAddressBookServices dbServices;
    dbServices.makeDiscovery = [] { return std::make_unique<AvahiServiceDiscovery>(); };
    CAddressBookDB db(dbServices);
    ASSERT_TRUE(db.OpenStore());
    db.PrepareDB();
    seams::ManualScheduler clock;
    seams::FakeSettings settings;
    seams::FakeStrings strings;
    std::vector<QString> alerts;
    NNewAddrBook::Services services{db, settings, clock, strings};
    services.makeConnection = [](const CServerInfo*, const std::string&, bool, DocumentPane*) {};
    services.serversMoved = [](const std::vector<ABObjectID>&, const std::vector<std::string>&) {};
    services.serverRemoving = [](const ABObjectID&) {};
    services.alert = [&](const QString& text) { alerts.push_back(text); };
    services.pathExists = [](const std::string&) { return false; };
    services.isApplicationBundle = [](const std::string&) { return false; };
    NNewAddrBook book(services);
    book.setPNABOpenState(kABInWindow);
    book.SelectGroups({*book.Groups().RowOf(*db.GetEntryFromTable(kGroupLocalNetwork))});
    ASSERT_TRUE(book.PABViewShown());

    const std::string name = "ostrel-colleague";
    ABPublishedBooksModel& outline = book.PublishedBooks();
    ASSERT_TRUE(ServeUntil([&] { return outline.HostIndex(name).isValid(); })) << "the host is not listed";
    const NServerNode1* host = db.PABNode(name);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->address(), env_["OSTREL_AVAHI_ADDRESS"]) << "the address announced in the namespace";
    EXPECT_EQ(host->Attributes().proxy, publishing.CurrentPABPort());

    // A host's servers are read only on request. fetchMore starts the reading, which goes on while
    // events are served, so the next line waits for its end.
    outline.fetchMore(outline.HostIndex(name));
    ASSERT_TRUE(ServeUntil([&] { return !book.IsReadingPublishedHost(name); }));
    // The index is looked up again, because one taken before the rows changed may no longer be
    // valid.
    const QModelIndex opened = outline.HostIndex(name);
    ASSERT_EQ(outline.rowCount(opened), 2) << (alerts.empty() ? "" : alerts.front().toStdString());
    EXPECT_EQ(outline.index(0, 0, opened).data(kPABNameRole).toString(), "alpha");
    EXPECT_EQ(outline.index(1, 0, opened).data(kPABNameRole).toString(), "beta");
    // A missing value would become "?" and fail too: each password must be readable and empty.
    for (const NServerNode1& server : *db.PABNode(name)->children)
        EXPECT_EQ(server.Attributes().PlainPassword().value_or("?"), "");
    EXPECT_TRUE(alerts.empty());

    publishBook = false;
    publishing.PreferencesSaved();
    ASSERT_TRUE(ServeUntil([&] { return !outline.HostIndex(name).isValid(); }))
        << "the host stays listed after publishing went off";
    publishing.Quit();
}

}  // namespace
