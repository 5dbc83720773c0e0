// The Bonjour browser's own rules, over a fake discovery system: switching
// types, what a resolved service is reported with, and silence after Stop.
#include <gtest/gtest.h>

#include <memory>

#include "FakeServiceDiscovery.h"
#include "addressbook/NBonjour.h"

namespace {

SServiceAddress IPv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    SServiceAddress address;
    address.bytes = {a, b, c, d};
    address.port = port;
    return address;
}
// The IPv6 loopback is fifteen zero bytes and a final 1, so setting index 15 is enough as long as
// a new address starts zeroed.
SServiceAddress IPv6Loopback(std::uint16_t port) {
    SServiceAddress address;
    address.family = SServiceAddress::EFamily::kIPv6;
    address.bytes[15] = 1;
    address.port = port;
    return address;
}

// The fixture is itself the delegate: what the browser reports lands in its vectors, while the
// fake's log shows what the browser asked of the discovery system. A test plays the system by
// calling Events() and then compares the two sides.
class NBonjourTest : public ::testing::Test, public IBonjourDelegate {
protected:
    void SetUp() override {
        bonjour_ = std::make_unique<NBonjour>(std::make_unique<FakeServiceDiscovery>(log_));
        bonjour_->SetDelegate(this);
    }
    void AddFoundHost(const SFoundHost& host, const std::string& userData) override {
        reports_.push_back(host);
        userData_.push_back(userData);
    }
    // Gives the listener the browser handed to the fake. It is dereferenced unchecked, so the
    // browser must have called SetListener before a test uses this.
    IServiceDiscoveryListener& Events() { return *log_.listener; }

    // Searching `type`, with one service found and resolved to `resolved`.
    void ResolveOne(const char* type, const SResolvedService& resolved) {
        bonjour_->SearchForServicesOfType(type, "RDV");
        // The calls follow the order of a real search: started, found, resolved. The id 1 is what
        // ties the resolved addresses to the service found just before.
        Events().BrowserWillSearch();
        Events().ServiceFound({1, "host", "local."});
        Events().ServiceResolved(1, resolved);
    }

    // Must stay declared before bonjour_. Members are destroyed in reverse order, so the browser
    // and the fake it owns, which writes through a reference to this log, go first.
    FakeServiceDiscovery::SLog log_;
    std::unique_ptr<NBonjour> bonjour_;
    // Grows in step with userData_: entry i of one belongs to entry i of the other.
    std::vector<SFoundHost> reports_;
    std::vector<std::string> userData_;
};

TEST_F(NBonjourTest, ASecondSearchEndsTheFirstAndReportsCarryTheSecondUserData) {
    bonjour_->SearchForServicesOfType("_ftp._tcp.", "first");
    Events().BrowserWillSearch();
    EXPECT_TRUE(bonjour_->IsSearching());
    bonjour_->SearchForServicesOfType("_ostrel._tcp.", "second");
    // The second search asks for one stop and then waits. Starting the new type here would overlap
    // two searches.
    EXPECT_EQ(log_.stops, 1);
    EXPECT_EQ(log_.searches, (std::vector<std::string>{"_ftp._tcp."}));  // not before the stop is reported
    // The reported stop is what releases the waiting type. From here on, reports carry "second",
    // although the first search never reported anything under its own user data.
    Events().BrowserDidStop();
    EXPECT_EQ(log_.searches, (std::vector<std::string>{"_ftp._tcp.", "_ostrel._tcp."}));
    Events().BrowserWillSearch();
    Events().ServiceFound({5, "peer", "local."});
    Events().ServiceResolved(5, {{IPv4(192, 0, 2, 3, 801)}, {}});
    ASSERT_EQ(userData_, (std::vector<std::string>{"second"}));
    EXPECT_EQ(bonjour_->ServiceType(), "_ostrel._tcp.");
}

TEST_F(NBonjourTest, AResolvedServiceIsReportedWithItsDottedAddressAndPort) {
    // A well-formed TXT record goes in on purpose, so the empty spec below comes from the service
    // type and not from a missing record.
    ResolveOne("_ftp._tcp.", {{IPv4(192, 0, 2, 1, 2121)}, {4, 'a', 'b', 'c', 'd'}});
    ASSERT_EQ(reports_.size(), 1u);
    const SFoundHost& host = reports_[0];
    EXPECT_EQ(host.name, "host");
    EXPECT_EQ(host.doma, "local.");
    EXPECT_EQ(host.addr, "192.0.2.1");
    EXPECT_EQ(host.port, 2121);
    EXPECT_EQ(host.spec, "");  // only the published-book type reads its TXT record
    const plat::Dictionary dictionary = host.ToDictionary();
    EXPECT_EQ(dictionary.at("addr"), plat::Value("192.0.2.1"));
    EXPECT_EQ(dictionary.at("port"), plat::Value(2121));
    // A found host gives five entries, a removal three.
    EXPECT_EQ(dictionary.size(), 5u);
}

// The two announcements share name and domain and differ only in id. They are not merged: each id
// is resolved, reported and counted by itself.
TEST_F(NBonjourTest, AServiceFoundTwiceIsResolvedAndReportedTwice) {
    bonjour_->SearchForServicesOfType("_ftp._tcp.", "RDV");
    Events().BrowserWillSearch();
    Events().ServiceFound({1, "host", "local."});
    Events().ServiceFound({2, "host", "local."});
    EXPECT_EQ(log_.resolves, (std::vector<std::uint64_t>{1, 2}));
    Events().ServiceResolved(1, {{IPv4(192, 0, 2, 1, 21)}, {}});
    Events().ServiceResolved(2, {{IPv4(192, 0, 2, 1, 21)}, {}});
    EXPECT_EQ(reports_.size(), 2u);
    EXPECT_EQ(bonjour_->ServiceCount(), 2u);
}

struct SAddressCase {
    // Also becomes the suffix of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* what;
    std::vector<SServiceAddress> addresses;
    // Empty when the report is expected to carry no address; the same goes for the port.
    std::optional<std::string> addr;
    std::optional<std::uint16_t> port;
};

// GoogleTest finds this through the argument's type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const SAddressCase& c, std::ostream* os) { *os << c.what; }

class ReportedAddress : public NBonjourTest, public ::testing::WithParamInterface<SAddressCase> {};

TEST_P(ReportedAddress, FollowsTheAddressRules) {
    ResolveOne("_ftp._tcp.", {GetParam().addresses, {}});
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].addr, GetParam().addr);
    EXPECT_EQ(reports_[0].port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportedAddress,
    ::testing::Values(
        SAddressCase{"FirstNonZeroIPv4", {IPv4(0, 0, 0, 0, 1), IPv4(192, 0, 2, 9, 2), IPv4(192, 0, 2, 10, 3)},
                     "192.0.2.9", 2},
        SAddressCase{"OnlyZeroAddressesGiveTheLast", {IPv4(0, 0, 0, 0, 1), IPv4(0, 0, 0, 0, 2)}, "0.0.0.0", 2},
        SAddressCase{"IPv6IsNeverReadAsIPv4", {IPv6Loopback(21), IPv4(192, 0, 2, 11, 22)}, "192.0.2.11", 22},
        SAddressCase{"OnlyIPv6GivesNoAddress", {IPv6Loopback(21)}, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<SAddressCase>& info) { return std::string(info.param.what); });

// Unlike the case with an IPv6 address alone, which is still reported without address and port, an
// empty address list gives no report at all.
TEST_F(NBonjourTest, AServiceWithoutAnyAddressIsNotReported) {
    ResolveOne("_ftp._tcp.", {{}, {}});
    EXPECT_TRUE(reports_.empty());
}

TEST_F(NBonjourTest, ThePublishedBookTypeReportsItsFirstTxtString) {
    const std::string record = "---- 8012 2121-";
    // The braces make a single byte holding the length, 15, and not fifteen bytes.
    plat::Data txt{static_cast<std::uint8_t>(record.size())};
    txt.insert(txt.end(), record.begin(), record.end());
    // A second string, "xy" with its own length byte 2, follows to show that reading ends after
    // the first.
    txt.push_back(2);
    txt.push_back('x');
    txt.push_back('y');
    ResolveOne("_ostrel._tcp.", {{IPv4(192, 0, 2, 1, 8012)}, txt});
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].spec, record);
}

TEST(NBonjourSpec, TxtRecordRules) {
    EXPECT_EQ(NBonjour::SpecOfTxtRecord({}), "");
    EXPECT_EQ(NBonjour::SpecOfTxtRecord({3, 'a', 'b', 'c'}), "abc");
    EXPECT_EQ(NBonjour::SpecOfTxtRecord({9, 'a', 'b'}), "ab");  // length byte beyond the record
    EXPECT_EQ(NBonjour::SpecOfTxtRecord({2, 0xFF, 0xFE}), "");  // not UTF-8
    // The first byte, 97, is a length that would fit inside the 255 bytes, yet the result is
    // empty. The 254-byte record below is still read: length 3, then three bytes of value 3.
    EXPECT_EQ(NBonjour::SpecOfTxtRecord(plat::Data(255, 'a')), "");  // too long for a spec
    EXPECT_EQ(NBonjour::SpecOfTxtRecord(plat::Data(254, 3)), "\x03\x03\x03");
}

TEST_F(NBonjourTest, ARemovalIsReportedByNameWithTheRemovalSpec) {
    bonjour_->SearchForServicesOfType("_ftp._tcp.", "RDV");
    // No service was found before this, so a removal cannot depend on a known id; name and domain
    // are enough.
    Events().ServiceRemoved({0, "host", "local."});
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_TRUE(reports_[0].IsRemoval());
    EXPECT_EQ(reports_[0].spec, "rmv_addr");
    EXPECT_EQ(reports_[0].ToDictionary().size(), 3u);
}

TEST_F(NBonjourTest, NothingIsReportedAfterStopForServicesStillResolving) {
    bonjour_->SearchForServicesOfType("_ftp._tcp.", "RDV");
    Events().BrowserWillSearch();
    Events().ServiceFound({1, "host", "local."});
    bonjour_->Stop();
    EXPECT_EQ(log_.stoppedResolves, (std::vector<std::uint64_t>{1}));
    EXPECT_FALSE(bonjour_->ServiceType().has_value());
    // An answer already on its way when Stop was called. The browser has to ignore it, because the
    // delegate no longer expects reports.
    Events().ServiceResolved(1, {{IPv4(192, 0, 2, 1, 21)}, {}});
    EXPECT_TRUE(reports_.empty());
    // The stop report that follows starts nothing.
    Events().BrowserDidStop();
    EXPECT_EQ(log_.searches.size(), 1u);
    EXPECT_FALSE(bonjour_->IsSearching());
}

TEST_F(NBonjourTest, ABrowserStoppedByTheSystemStartsOver) {
    bonjour_->SearchForServicesOfType("_ftp._tcp.", "RDV");
    Events().BrowserWillSearch();
    // Nobody called Stop, so the browser takes this as an interruption and searches the same type
    // again. A failed start, reported next, ends the searching.
    Events().BrowserDidStop();
    EXPECT_EQ(log_.searches, (std::vector<std::string>{"_ftp._tcp.", "_ftp._tcp."}));
    Events().BrowserDidNotSearch();
    EXPECT_FALSE(bonjour_->IsSearching());
}

TEST_F(NBonjourTest, TerminateForgetsTheDelegate) {
    bonjour_->SearchForServicesOfType("_ftp._tcp.", "RDV");
    bonjour_->Terminate();
    // Searching again after Terminate shows that the delegate is really gone and not merely quiet
    // because no search runs. The listener must still be set here, since Events() dereferences it.
    bonjour_->SearchForServicesOfType("_ftp._tcp.", "RDV");
    Events().ServiceRemoved({0, "host", "local."});
    EXPECT_TRUE(reports_.empty());
}

}  // namespace
