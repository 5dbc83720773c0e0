// The Bonjour window: the hosts of the chosen kind listed with their icons,
// the kind kept for the next opening, and a double click on an FTP host
// opening quick connect for its address.
#include <QComboBox>
#include <QTest>
#include <QTreeWidget>

#include "BookFixture.h"
#include "addressbook/FakeServiceDiscovery.h"
#include "addressbook/ui/RendezvousWindow.h"

namespace {

using abui::Screenshot;
using abui::Settle;

// Drives a RendezvousWindow over a discovery fake, so hosts are handed to its controller directly
// and no network is used. The fixture builds a fresh controller for each window; the fake's log
// shows which service type was searched, and quick_ collects the addresses that quick connect was
// asked to open. The settings belong to the fixture, so two windows in one test share them.
SFoundHost Host(const std::string& name, const std::string& address) {
    SFoundHost host;
    host.name = name;
    host.doma = "local";
    host.addr = address;
    host.port = 21;
    return host;
}

class RendezvousWindowTest : public ::testing::Test {
protected:
    void SetUp() override { abui::App(); }
    // The callbacks capture this, so a controller must not outlive the fixture. The windows that
    // own one are locals of the test bodies, which keeps that order.
    std::unique_ptr<NRendezvous> Controller() {
        NRendezvous::Services services;
        services.makeBonjour = [this] { return std::make_unique<NBonjour>(std::make_unique<FakeServiceDiscovery>(log_)); };
        services.myAddress = "192.0.2.10";
        services.openQuickConnect = [this](const std::string& address) { quick_.push_back(address); };
        services.otherBookName = "Other computer…";
        services.anyAddress = "any address";
        return std::make_unique<NRendezvous>(std::move(services));
    }
    FakeServiceDiscovery::SLog log_;
    std::vector<std::string> quick_;
    seams::FakeSettings settings_;
};

TEST_F(RendezvousWindowTest, ListsFtpHostsAndADoubleClickOpensQuickConnect) {
    RendezvousWindow window(Controller(), settings_, seams::DefaultStrings(), false);
    window.show();
    EXPECT_EQ(window.Kinds()->currentData().toInt(), kRdvFtpTag);
    EXPECT_EQ(log_.searches.back(), "_ftp._tcp.");
    window.Controller().AddFoundHost(Host("Office files", "192.0.2.7"), "RDV");
    window.Controller().AddFoundHost(Host("Build mirror", "192.0.2.8"), "RDV");
    Settle();
    ASSERT_EQ(window.Outline()->topLevelItemCount(), 2);
    EXPECT_EQ(window.Outline()->topLevelItem(1)->text(2), "192.0.2.8");
    Screenshot(&window, "bonjour-window-ftp");
    QTreeWidgetItem* item = window.Outline()->topLevelItem(0);
    const QPoint centre = window.Outline()->visualItemRect(item).center();
    QTest::mouseClick(window.Outline()->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(window.Outline()->viewport(), Qt::LeftButton, {}, centre);
    // The whole list is compared, so the click and the double click together must open quick
    // connect once, for row 0.
    EXPECT_EQ(quick_, std::vector<std::string>{"192.0.2.7"});
}

TEST_F(RendezvousWindowTest, PublishedBooksShowThePlaceholderAndTheKindIsKeptForTheNextOpening) {
    {
        // The inner scope destroys this window before the next is built, so the kind can only be
        // carried over by settings_.
        RendezvousWindow window(Controller(), settings_, seams::DefaultStrings(), true);
        window.show();
        Settle();
        ASSERT_EQ(window.Outline()->topLevelItemCount(), 1);
        EXPECT_EQ(window.Outline()->topLevelItem(0)->text(0), "Other computer…");
        EXPECT_EQ(window.Outline()->topLevelItem(0)->text(1), "") << "the placeholder shows no domain";
        // Looks the kind up by its tag, not its position, so a new order in the box does not
        // matter.
        window.Kinds()->setCurrentIndex(window.Kinds()->findData(4));
        EXPECT_EQ(log_.searches.back(), "_printer._tcp.");
        EXPECT_EQ(window.Outline()->topLevelItemCount(), 0);
        Screenshot(&window, "bonjour-window-printers");
        window.close();
    }
    RendezvousWindow again(Controller(), settings_, seams::DefaultStrings(), false);
    // The same false gave kRdvFtpTag in the first test, where nothing was stored; here the stored
    // 4 wins.
    EXPECT_EQ(again.Kinds()->currentData().toInt(), 4);
}

}  // namespace
