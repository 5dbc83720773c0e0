// The Bonjour browser against a real avahi-daemon. scripts/avahi-netns.sh
// runs the daemon inside a network namespace of its own (a veth pair with
// multicast, an address that exists only there) with a private system bus;
// the browser reaches it over that bus, and avahi-publish announces the
// services. Needs root; under CI=true a daemon that cannot start fails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "EventLoopWait.h"
#include "TempHome.h"
#include "addressbook/AddressBookDB.h"
#include "addressbook/AvahiServiceDiscovery.h"
#include "addressbook/NBonjour.h"
#include "addressbook/PublishedBook.h"
#include "addressbook/RdvPublishing.h"

namespace {

constexpr int kScriptTimeoutMs = 120000;  // includes installing missing packages
constexpr int kPublishedPort = 2121;

// The path climbs two levels from the test data folder, so that folder must stay two levels below
// the one that holds scripts/.
const std::string kScript = std::string(OSTREL_TEST_DATA_DIR) + "/../../scripts/avahi-netns.sh";

// Only the exact text "true" counts. With CI unset, or set to something like "1", a daemon that
// cannot start leads to skipped tests instead of failed ones.
bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

using testsupport::ServeEventsUntil;

// True only when the script ended within the timeout, was not killed by a signal and returned 0.
// The output is handed back on failure too, with stderr mixed in, since callers print it as the
// reason.
bool RunScript(const char* command, const std::string& state, std::string* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go to bash as a list, so a blank or quote in a path needs no escaping. The
    // script sees the command as its first argument and the state folder as its second.
    process.start("bash", {QString::fromStdString(kScript), command, QString::fromStdString(state)});
    const bool finished = process.waitForFinished(kScriptTimeoutMs);
    if (output != nullptr) *output = process.readAll().toStdString();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Splits at the first '=' only, because a bus address has '=' of its own: "BUS=unix:path=/tmp/s"
// gives the key "BUS" and the value "unix:path=/tmp/s". Lines without '=' are passed over, a
// repeated key keeps its last value, and a file that cannot be read gives an empty map.
std::map<std::string, std::string> ReadEnv(const std::string& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// One daemon serves the whole suite, started and stopped by the static methods, while the reports
// and publishers belong to a single test, since gtest builds a new fixture object for each. The
// fixture is itself the delegate, so a test hands `this` to the browser and then reads what was
// collected.
class AvahiBrowserTest : public ::testing::Test, public IBonjourDelegate {
protected:
    static void SetUpTestSuite() {
        testsupport::EnsureCoreApplication();
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-avahi-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            problem_ = "no state folder";
            return;
        }
        // Set before the script runs, so that after a failed start TearDownTestSuite() still calls
        // "stop" and removes the folder. It stays empty only when there is no folder to clean up.
        state_ = pattern;
        std::string output;
        if (!RunScript("start", state_, &output)) {
            problem_ = "avahi-daemon could not start in its own network namespace:\n" + output;
            return;
        }
        env_ = ReadEnv(state_ + "/avahi.env");
        // D-Bus reads this variable when it connects to the system bus, so it must be in place
        // before the first browser exists. The avahi-publish processes inherit it and thus reach
        // the same private daemon.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", env_["OSTREL_AVAHI_BUS"].c_str(), 1);
    }

    static void TearDownTestSuite() {
        if (state_.empty()) return;
        std::string output;
        if (!RunScript("stop", state_, &output)) ADD_FAILURE() << "stopping the namespace failed:\n" << output;
        std::error_code ignored;  // a stopped daemon's leftovers in /tmp harm nothing
        std::filesystem::remove_all(state_, ignored);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // SetUpTestSuite() only records what went wrong; here it becomes the result of each test. Both
    // macros leave SetUp() at once, and gtest then does not run the test body.
    void SetUp() override {
        if (!problem_.empty()) {
            if (UnderCi()) FAIL() << problem_;
            GTEST_SKIP() << problem_ << "\n(these tests need root and the packages of scripts/install-deps.sh; "
                                        "under CI=true they fail)";
        }
    }

    // The daemon outlives the test, so a service still announced here would turn up in the reports
    // of the next one. Publishers that a test has stopped itself are passed over by
    // StopPublisher().
    void TearDown() override {
        for (auto& publisher : publishers_) StopPublisher(*publisher);
    }

    // The reference stays good when more services are published, because the vector holds pointers
    // and only those move as it grows. On return the process has started, but its service may not
    // be announced yet, so callers wait for a report. An empty txt adds no argument at all, which
    // is not the same as announcing an empty TXT string.
    QProcess& Publish(const std::string& name, const std::string& type, int port, const std::string& txt) {
        publishers_.push_back(std::make_unique<QProcess>());
        QProcess& process = *publishers_.back();
        // "--": a TXT string may begin with "-".
        QStringList arguments{"-s", "--", QString::fromStdString(name), QString::fromStdString(type),
                              QString::number(port)};
        if (!txt.empty()) arguments << QString::fromStdString(txt);
        process.start("avahi-publish", arguments);
        EXPECT_TRUE(process.waitForStarted()) << "avahi-publish did not start";
        return process;
    }

    // Ending the process is what withdraws its service, as avahi-daemon drops the entries of a
    // client that disconnects. SIGKILL follows only if the process outlasts Qt's default wait.
    static void StopPublisher(QProcess& process) {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();  // SIGTERM to its own process id
        if (!process.waitForFinished()) process.kill();
    }

    // The two vectors grow together, so entry i of userData_ belongs to entry i of reports_;
    // Describe() relies on that.
    void AddFoundHost(const SFoundHost& host, const std::string& userData) override {
        reports_.push_back(host);
        userData_.push_back(userData);
    }

    std::string Describe() const {
        std::string text = "reports:";
        for (std::size_t i = 0; i < reports_.size(); ++i)
            text += " [" + userData_[i] + " " + reports_[i].name + " " + reports_[i].addr.value_or("-") + " " +
                    reports_[i].spec + "]";
        return text;
    }

    std::string Describe(const CAddressBookDB& book) const {
        std::string text = Describe();
        text += "\nlisted:";
        for (const NServerNode1& node : book.PABNodes()) text += " [" + node.name().value_or("") + "]";
        return text;
    }

    // Finds and removals of one name are counted apart: with one find and one removal recorded,
    // both ReportsOf(name, false) and ReportsOf(name, true) give 1.
    int ReportsOf(const std::string& name, bool removals) const {
        int count = 0;
        for (const SFoundHost& host : reports_) count += host.name == name && host.IsRemoval() == removals;
        return count;
    }

    // These are static because the suite's set-up and tear-down run without a fixture object.
    inline static std::string state_;
    inline static std::string problem_;
    inline static std::map<std::string, std::string> env_;
    std::vector<std::unique_ptr<QProcess>> publishers_;
    std::vector<SFoundHost> reports_;
    std::vector<std::string> userData_;
};

TEST_F(AvahiBrowserTest, APublishedFtpServiceIsReportedWithItsAddressAndPortAndItsRemoval) {
    auto owned = std::make_unique<AvahiServiceDiscovery>();
    // The pointer is taken before ownership moves to the browser object and is only good while
    // that object keeps the discovery. It gives the test a view of KnownServices().
    const AvahiServiceDiscovery* discovery = owned.get();
    NBonjour bonjour(std::move(owned));
    bonjour.SetDelegate(this);
    // The search starts before the service is announced, so the find has to come from a later
    // announcement. The trailing dot is the form used here, while avahi-publish gets the same type
    // without it.
    bonjour.SearchForServicesOfType("_ftp._tcp.", "RDV");
    const std::string name = "Ostrel test FTP";
    QProcess& publisher = Publish(name, "_ftp._tcp", kPublishedPort, "path=/pub");

    ASSERT_TRUE(ServeEventsUntil([&] { return ReportsOf(name, false) > 0; })) << "no report of the service";
    // This points into reports_, so no events may be served while it is in use: a new report could
    // make the vector move its elements. The checks on it end before the wait for the removal.
    const SFoundHost* found = nullptr;
    for (const SFoundHost& host : reports_)
        if (host.name == name) found = &host;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->addr, env_["OSTREL_AVAHI_ADDRESS"]);
    EXPECT_EQ(found->port, kPublishedPort);
    EXPECT_EQ(found->doma, "local");
    // The TXT string "path=/pub" was announced, yet spec has to stay empty for this service. The
    // test of the published book expects its TXT string there unchanged.
    EXPECT_EQ(found->spec, "");
    EXPECT_EQ(userData_.front(), "RDV");
    EXPECT_TRUE(bonjour.IsSearching());

    EXPECT_EQ(discovery->KnownServices(), 1u);

    StopPublisher(publisher);
    ASSERT_TRUE(ServeEventsUntil([&] { return ReportsOf(name, true) > 0; })) << "no removal report";
    // Avahi browses per interface and protocol, so a service can show up more than once. The
    // delegate must still hear of one find only, and the removal must not count as another.
    EXPECT_EQ(ReportsOf(name, false), 1);
    EXPECT_EQ(discovery->KnownServices(), 0u) << "a removed service is forgotten";
}

TEST_F(AvahiBrowserTest, APublishedBookHostReachesTheLocalNetworkListWithItsTxtString) {
    TempHome home;
    // Declared ahead of the book so that it outlives it, as the book is given a plain pointer to
    // it.
    struct Observer : IAddressBookObserver {
        int reloads = 0;
        void PublishedBooksChanged() override { ++reloads; }
    } observer;
    SAddressBookServices services;
    services.makeDiscovery = [] { return std::make_unique<AvahiServiceDiscovery>(); };
    CAddressBookDB book(services, &observer);
    ASSERT_TRUE(book.OpenStore());
    book.PrepareDB();

    // A search for another type first: the second search takes over.
    NBonjour bonjour(std::make_unique<AvahiServiceDiscovery>());
    bonjour.SetDelegate(this);
    bonjour.SearchForServicesOfType("_ftp._tcp.", "first");
    bonjour.SearchForServicesOfType("_ostrel._tcp.", "second");
    book.StartPABRdv();

    // After the four dashes come fields five characters wide, " 8012" and " 2121", the same width
    // as the "%5d" in the announcement test below. The text begins with '-', the case for which
    // Publish() passes "--".
    const std::string record = "---- 8012 2121-";
    Publish("Ostrel test book", "_ostrel._tcp", 8012, record);
    Publish("Ostrel test FTP", "_ftp._tcp", kPublishedPort, "");
    // Two browsers are at work, the book's own and the fixture's, and either may hear of the
    // service first. The wait therefore asks for both results before the checks begin.
    ASSERT_TRUE(ServeEventsUntil([&] { return !book.PABNodes().empty() && ReportsOf("Ostrel test book", false) > 0; }))
        << Describe(book);
    const NServerNode1& host = book.PABNodes().front();
    EXPECT_EQ(host.name(), "Ostrel test book");
    EXPECT_EQ(host.address(), env_["OSTREL_AVAHI_ADDRESS"]);
    EXPECT_EQ(host.Attributes().proxy, 8012);
    EXPECT_EQ(host.Attributes().protocol, 20);
    for (const SFoundHost& report : reports_) {
        EXPECT_EQ(report.name, "Ostrel test book");  // the first type is no longer searched
        EXPECT_EQ(report.spec, record);
    }
    // The user data travels with its search, so a "first" here would mean that the replaced search
    // still reports.
    for (const std::string& data : userData_) EXPECT_EQ(data, "second");

    // The front publisher is the book's, since it was announced before the FTP service.
    StopPublisher(*publishers_.front());
    ASSERT_TRUE(ServeEventsUntil([&] { return book.PABNodes().empty(); }));
    // One change for the host's arrival and one for its departure are the least; further
    // notifications are allowed.
    EXPECT_GE(observer.reloads, 2);
}

}  // namespace

namespace {

// A host with only an IPv6 address is reported without an address, never
// with its IPv6 bytes read as IPv4 ones.
TEST_F(AvahiBrowserTest, AServiceOfAHostWithOnlyAnIPv6AddressIsReportedWithoutAnAddress) {
    NBonjour bonjour(std::make_unique<AvahiServiceDiscovery>());
    bonjour.SetDelegate(this);
    bonjour.SearchForServicesOfType("_ftp._tcp.", "RDV");
    // The host name is announced by a process of its own, which has to keep running as long as the
    // service that points at it. TearDown() ends both.
    QProcess& host = *publishers_.emplace_back(std::make_unique<QProcess>());
    host.start("avahi-publish", {"-a", "-R", "ostrel-v6only.local", "2001:db8::7"});
    ASSERT_TRUE(host.waitForStarted());
    const std::string name = "Ostrel IPv6 only";
    publishers_.push_back(std::make_unique<QProcess>());
    // "-H" points the service at the IPv6-only name. Without it the service would belong to the
    // daemon's own host, which has an IPv4 address.
    publishers_.back()->start("avahi-publish", {"-s", "-H", "ostrel-v6only.local", "--", QString::fromStdString(name),
                                                "_ftp._tcp", QString::number(kPublishedPort)});
    ASSERT_TRUE(publishers_.back()->waitForStarted());

    ASSERT_TRUE(ServeEventsUntil([&] { return ReportsOf(name, false) > 0; })) << "no report of the service";
    for (const SFoundHost& report : reports_) {
        if (report.name != name) continue;
        EXPECT_FALSE(report.addr.has_value()) << *report.addr;
        // The port is left out together with the address, although the service was announced with
        // one.
        EXPECT_FALSE(report.port.has_value());
    }
}

}  // namespace

namespace {

// Services that went while the daemon was away are reported removed once it
// is back and has listed what it has; a service it finds again is not.
TEST_F(AvahiBrowserTest, AServiceGoneWhileTheDaemonRestartedIsReportedRemoved) {
    NBonjour bonjour(std::make_unique<AvahiServiceDiscovery>());
    bonjour.SetDelegate(this);
    bonjour.SearchForServicesOfType("_ftp._tcp.", "RDV");
    const std::string gone = "Ostrel gone FTP";
    const std::string kept = "Ostrel kept FTP";
    // A static service of the daemon's own is announced again after the restart.
    const std::string keptFile = state_ + "/services/kept.service";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the test goes on.
    std::ofstream(keptFile) << "<?xml version=\"1.0\" standalone='no'?>\n"
                               "<!DOCTYPE service-group SYSTEM \"avahi-service.dtd\">\n"
                               "<service-group><name>" << kept << "</name>"
                               "<service><type>_ftp._tcp</type><port>" << kPublishedPort << "</port></service>"
                               "</service-group>\n";
    QProcess& publisher = Publish(gone, "_ftp._tcp", kPublishedPort, "");
    ASSERT_TRUE(ServeEventsUntil([&] { return ReportsOf(gone, false) > 0; })) << "no report of the service";

    std::string output;
    // Waiting for the script does not serve the Qt event loop, so the browser deals with the lost
    // and returned daemon only in the wait below.
    ASSERT_TRUE(RunScript("restart-daemon", state_, &output)) << output;
    StopPublisher(publisher);  // it ended with the daemon's connection
    ASSERT_TRUE(ServeEventsUntil([&] { return ReportsOf(gone, true) > 0 && ReportsOf(kept, false) > 0; }))
        << "reports: removals of " << gone << ": " << ReportsOf(gone, true) << ", finds of " << kept << ": "
        << ReportsOf(kept, false) << "; " << Describe();
    // This is checked after the removal of the other service has arrived, which shows that the
    // browser has already compared the new list with what it knew. The find of this service may
    // have come before or after the restart.
    EXPECT_EQ(ReportsOf(kept, true), 0);
    EXPECT_TRUE(bonjour.IsSearching());

    // The daemon is shared with the other tests, so the static service is taken away and the
    // daemon restarted without it.
    std::filesystem::remove(keptFile);
    ASSERT_TRUE(RunScript("restart-daemon", state_, &output)) << output;
}

}  // namespace


namespace {

// Builds a record as the address book would hold it: "alpha" gives the address
// "ftp.alpha.example", the user "jo" and the given password. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
CServerInfo BookServer(const std::string& name, const std::string& password) {
    NServerNode1 node;
    node.setName(name);
    node.setAddress("ftp." + name + ".example");
    node.Attributes().user = "jo";
    EXPECT_TRUE(node.Attributes().SetPlainPassword(password));
    return node.CServerInfo().record;
}

// This computer's announcement and its published book, seen from the network:
// the TXT text, the records without passwords, and the port closing when the
// user turns publishing off.
TEST_F(AvahiBrowserTest, TheProgramAnnouncesItselfAndServesItsBookOnlyWhileTheUserPublishesIt) {
    // The lambda below reads this variable by reference, so changing it later acts like the user's
    // switch. It has to outlive `publishing`, and is therefore declared first.
    bool publishBook = true;
    CRdvPublishing::Services services{
        [&] { return publishBook; },
        [] { return std::uint16_t{0}; },
        [] { return true; },
        [] { return std::vector<CServerInfo>{BookServer("alpha", "secret-one"), BookServer("beta", "secret-two")}; },
        "ostrel-book-host.local",
    };
    CRdvPublishing publishing(services);
    NBonjour bonjour(std::make_unique<AvahiServiceDiscovery>());
    bonjour.SetDelegate(this);
    bonjour.SearchForServicesOfType("_ostrel._tcp.", "PAB");
    publishing.RegisterInRdv();

    // Read after RegisterInRdv(), and used from here on for the expected text and for both
    // connections, as the test does not fix a port number beforehand.
    const int port = publishing.CurrentPABPort();
    ASSERT_GT(port, 0);
    char expected[32];
    // The port is padded to five characters so that what follows keeps its place: 8012 gives "----
    // 8012    0A" and 40123 gives "----40123    0A". A port has at most five digits, so the text
    // is 15 characters long and fits the buffer.
    std::snprintf(expected, sizeof expected, "----%5d    0A", port);
    const std::string name = "ostrel-book-host";
    // Searches all reports so far and not just the latest. That works for both waits because the
    // two texts differ: the first holds a port above 0, the second holds 0.
    const auto announced = [&](const std::string& spec) {
        for (const SFoundHost& host : reports_)
            if (host.name == name && host.spec == spec) return true;
        return false;
    };
    ASSERT_TRUE(ServeEventsUntil([&] { return announced(expected); })) << Describe();
    EXPECT_TRUE(publishing.Publisher().IsPublished());
    EXPECT_EQ(publishing.ServicePort(), port);

    const SPublishedBookRead read = GetABFromServer("127.0.0.1", static_cast<std::uint16_t>(port), nullptr);
    EXPECT_EQ(read.problemKey, "");
    ASSERT_EQ(read.servers.size(), 2u);
    EXPECT_EQ(read.servers[0].name(), "alpha");
    EXPECT_EQ(read.servers[1].address(), "ftp.beta.example");
    // The password must be present and empty. One that is unset would read as "?" here and fail
    // the check as well.
    for (const NServerNode1& server : read.servers) EXPECT_EQ(server.Attributes().PlainPassword().value_or("?"), "");

    publishBook = false;
    // Changing the variable alone does nothing; this call makes the publisher ask again and close
    // the server.
    publishing.PreferencesSaved();
    ASSERT_TRUE(ServeEventsUntil([&] { return !publishing.Server().Started(); }));
    EXPECT_FALSE(GetABFromServer("127.0.0.1", static_cast<std::uint16_t>(port), nullptr).connected)
        << "the book's port is closed";
    // Turning the book off does not withdraw the computer's announcement. Its text is replaced by
    // one with port 0, padded to "    0", and the service itself goes only with Quit().
    ASSERT_TRUE(ServeEventsUntil([&] { return announced("----    0    0A"); })) << Describe();

    publishing.Quit();
    ASSERT_TRUE(ServeEventsUntil([&] { return ReportsOf(name, true) > 0; })) << "the service is withdrawn";
}

}  // namespace
