// The Bonjour window's controller: rows by kind, the published books'
// placeholder kept last, reports of the same host merged, removals, and what
// a double click does.
#include <gtest/gtest.h>

#include "addressbook/FakeServiceDiscovery.h"
#include "addressbook/window/NRendezvous.h"

namespace {

// Builds a report as a search would deliver it. The port is narrowed to 16 bits, so pass 0 to
// 65535; spec stays empty except for published books, which carry ports in it.
SFoundHost Host(const std::string& name, const std::string& address, int port, const std::string& spec = "") {
    SFoundHost host;
    host.name = name;
    host.doma = "local";
    host.spec = spec;
    host.addr = address;
    host.port = static_cast<std::uint16_t>(port);
    return host;
}

// A removal has no address or port: the special spec marks it, and the name picks the row that is
// to go.
SFoundHost Removal(const std::string& name) {
    SFoundHost host;
    host.name = name;
    host.doma = "local";
    host.spec = kRemovedHostSpec;
    return host;
}

class NRendezvousTest : public ::testing::Test {
protected:
    NRendezvous::Services Services() {
        NRendezvous::Services services;
        // The fakes write to the fixture's log_, so searches can still be checked after a change
        // of kind. The lambdas capture this, so a window must not outlive its fixture.
        services.makeBonjour = [this] { return std::make_unique<NBonjour>(std::make_unique<FakeServiceDiscovery>(log_)); };
        services.myAddress = "192.0.2.10";
        services.openQuickConnect = [this](const std::string& address) { quick_.push_back(address); };
        services.mount = [this](const std::string& url) { mounts_.push_back(url); };
        services.otherBookName = "Other…";
        services.anyAddress = "any";
        return services;
    }
    FakeServiceDiscovery::SLog log_;
    std::vector<std::string> quick_;
    std::vector<std::string> mounts_;
};

TEST_F(NRendezvousTest, FtpHostsAreListedOnceAndADoubleClickOpensQuickConnect) {
    NRendezvous window(Services());
    int reloads = 0;
    window.reload = [&] { ++reloads; };
    window.ChooseSrv(kRdvFtpTag);
    EXPECT_EQ(log_.searches.back(), "_ftp._tcp.");
    window.AddFoundHost(Host("Files", "192.0.2.7", 21), "RDV");
    window.AddFoundHost(Host("Files", "192.0.2.7", 2121), "RDV");  // the same host again: replaced
    // This address equals myAddress, so the host is listed but is no container.
    window.AddFoundHost(Host("Mine", "192.0.2.10", 21), "RDV");
    ASSERT_EQ(window.Rows().size(), 2u);
    // The second report took over row 0 in place: the port went from 21 to 2121 without adding a
    // row.
    EXPECT_EQ(window.Rows()[0].port, 2121);
    EXPECT_TRUE(window.Rows()[0].container);
    EXPECT_FALSE(window.Rows()[1].container) << "this computer";
    EXPECT_EQ(window.Rows()[0].icon, "ftp");
    window.DoubleClick(0);
    EXPECT_EQ(quick_, std::vector<std::string>{"192.0.2.7"});
    window.AddFoundHost(Removal("Files"), "RDV");
    ASSERT_EQ(window.Rows().size(), 1u);
    EXPECT_EQ(window.Rows()[0].name, "Mine");
    // Three reports and one removal make four reloads; the lower bound leaves room for more, such
    // as one when the kind is chosen.
    EXPECT_GE(reloads, 4);
}

TEST_F(NRendezvousTest, PublishedBooksKeepThePlaceholderLastAndGoWhenTheirFileServerPortIsZero) {
    NRendezvous window(Services());
    window.ChooseSrv(kRdvBooksTag);
    EXPECT_EQ(log_.searches.back(), "_ostrel._tcp.");
    ASSERT_EQ(window.Rows().size(), 1u);
    EXPECT_TRUE(window.Rows()[0].IsPlaceholder());
    // The spec goes by column: four characters, two numbers of five columns, then a flag. Here
    // that gives 4000, 2121 and A; the row takes 2121, not the report's 3823, and A sets
    // authorize.
    window.AddFoundHost(Host("Office", "192.0.2.8", 3823, "---- 4000 2121A"), "RDV");
    window.AddFoundHost(Host("Lab", "192.0.2.9", 3823, "---- 4000 2122 "), "RDV");
    ASSERT_EQ(window.Rows().size(), 3u);
    EXPECT_EQ(window.Rows()[0].name, "Office");
    EXPECT_EQ(window.Rows()[0].port, 2121) << "the file server's port";
    EXPECT_TRUE(window.Rows()[0].authorize);
    EXPECT_EQ(window.Rows()[1].name, "Lab");
    EXPECT_TRUE(window.Rows()[2].IsPlaceholder());
    EXPECT_EQ(window.GetRowIndexNamed("Other…"), std::nullopt) << "the placeholder is never found by name";
    // The zero is padded to five columns so that the flag keeps its place. Port 0 takes the row
    // away although the spec is not the removal one.
    window.AddFoundHost(Host("Office", "192.0.2.8", 3823, "---- 4000    0A"), "RDV");
    ASSERT_EQ(window.Rows().size(), 2u);
    EXPECT_EQ(window.Rows()[0].name, "Lab");
    window.DoubleClick(0);
    EXPECT_TRUE(quick_.empty()) << "a published book's host opens nothing here";
}

TEST_F(NRendezvousTest, ChoosingAnotherKindEmptiesTheRowsAndSmbSharesAreHandedToTheDesktop) {
    NRendezvous window(Services());
    window.ChooseSrv(kRdvFtpTag);
    window.AddFoundHost(Host("Files", "192.0.2.7", 21), "RDV");
    window.ChooseSrv(1);
    EXPECT_TRUE(window.Rows().empty());
    EXPECT_EQ(log_.searches.back(), "_smb._tcp.");
    window.AddFoundHost(Host("Share", "192.0.2.5", 445), "RDV");
    window.DoubleClick(0);
    // The URL holds the address alone; port 445 is not put in it.
    EXPECT_EQ(mounts_, std::vector<std::string>{"smb://192.0.2.5/"});
    EXPECT_TRUE(quick_.empty());
}

TEST(NRendezvousKinds, TheKindToStartWith) {
    // With true the given tag 2 is passed over; with false a known tag such as 4 is kept.
    EXPECT_EQ(NRendezvous::StartTag(true, 2), kRdvBooksTag);
    EXPECT_EQ(NRendezvous::StartTag(false, 4), 4);
    EXPECT_EQ(NRendezvous::StartTag(false, 99), kRdvFtpTag) << "an unknown tag";
    EXPECT_EQ(NRendezvous::StartTag(false, std::nullopt), kRdvFtpTag);
}

}  // namespace
