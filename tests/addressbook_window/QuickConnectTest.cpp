// The quick-connect sheet's controller over a real store in a private folder:
// the protocol presets, the servers kept in "Quick Connect", the last choice,
// Bonjour hosts, and that Cancel leaves the store as it was.
#include <gtest/gtest.h>

#include "CoreApp.h"

#include "addressbook/TempHome.h"
#include "addressbook/window/ABIcons.h"
#include "addressbook/window/NQuickConn.h"
#include "addressbook/window/QuickConnectRules.h"
#include "addressbook/window/ServerDetailsRules.h"
#include "seams/FakeSettings.h"

namespace {

class QuickConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        SAddressBookServices services;
        services.now = [this] { return plat::Date{clock_ += 10}; };
        db_ = std::make_unique<CAddressBookDB>(services);
        ASSERT_TRUE(db_->OpenStore());
        db_->PrepareDB();
    }

    std::unique_ptr<NQuickConn> Sheet() {
        auto sheet = std::make_unique<NQuickConn>(
            NQuickConn::Services{*db_, settings_, {}, [this] { return plat::Date{clock_ += 10}; }});
        sheet->InitControllers();
        return sheet;
    }

    std::vector<SServerAttributes> Stored() {
        std::vector<SServerAttributes> servers;
        for (const ABObjectID& id : db_->Store().ServersOf(*db_->GetEntryFromTable(kGroupQuickConnect)))
            servers.push_back(*db_->Store().ReadServer(id));
        return servers;
    }

    TempHome home_;
    double clock_ = 1000;
    seams::FakeSettings settings_;
    std::unique_ptr<CAddressBookDB> db_;
};

TEST(QuickConnectRules, LongNamesAndControlsPerProtocol) {
    struct Row {
        std::int64_t protocol;
        const char* name;
        bool passive;
        bool proxy;
        const char* remoteLabel;
    };
    const Row rows[] = {
        {0, "File Transfer Protocol", true, true, "RemoteS3Label"},
        {1, "Secure File Transfer", false, true, "RemoteS3Label"},
        {2, "FTP with TLS/SSL", true, true, "RemoteS3Label"},
        {4, "Web Distributed Authoring and Versioning", false, false, "RemoteS3Label"},
        {10, "Apple iCloud Server", false, false, "RemoteS3Label"},
        {11, "Amazon Simple Storage Service", false, false, "BucketS3Label"},
        {3, "", false, true, "RemoteS3Label"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.protocol);
        EXPECT_EQ(QuickProtocolLongName(row.protocol), row.name);
        const SQuickControls controls = QuickControlsFor(row.protocol);
        EXPECT_EQ(controls.passiveEnabled, row.passive);
        EXPECT_EQ(controls.proxyEnabled, row.proxy);
        EXPECT_STREQ(controls.remoteLabel, row.remoteLabel);
    }
    // Every protocol offered has a title and a long name.
    for (const std::int64_t code : QuickConnectProtocols()) {
        EXPECT_STRNE(QuickProtocolTitleKey(code), "");
        EXPECT_FALSE(QuickProtocolLongName(code).empty());
    }
}

// The book's codes are wider than a record's: one that only shares a protocol's low bits is no
// protocol of it.
TEST(ServerIcons, EachProtocolShowsItsOwnIconAndOtherCodesThePlainServer) {
    const struct {
        std::int64_t code;
        const char* icon;
    } cases[] = {
        {0, "ftp"},          {1, "sftp"},           {2, "ssl"},           {4, "StdWebDavIcn"},
        {10, "StdiDiskIcn"}, {11, "StdAmazonS3Icn"}, {12, "StdYouTubeIcn"}, {20, "PABServer"},
        {3, "StdSrvIcn"},    {34, "StdSrvIcn"},     {65536, "StdSrvIcn"},  {65537, "StdSrvIcn"},
    };
    for (const auto& c : cases) EXPECT_STREQ(IconForProtocol(c.code), c.icon) << c.code;
    EXPECT_STREQ(QuickProtocolTitleKey(65537), "");
}

TEST_F(QuickConnectTest, ATypedServerIsKeptInQuickConnectAndItsRecordLeftOnOK) {
    auto sheet = Sheet();
    ASSERT_EQ(sheet->Rows().size(), 1u);  // an empty server to type into
    sheet->SetAddress("127.0.0.1:2121");
    sheet->SetUser("me");
    sheet->SetPassword("secret");
    sheet->SetRemoteFolder("/pub");
    ASSERT_TRUE(sheet->ButtonPressed(true, false));
    EXPECT_TRUE(sheet->OK());
    EXPECT_FALSE(sheet->NewTab());
    EXPECT_EQ(sheet->ServerInfo().addr.str(), "127.0.0.1:2121");
    EXPECT_EQ(sheet->ServerInfo().user.str(), "me");
    EXPECT_EQ(sheet->ServerInfo().pass.str(), "secret");
    // The record names its stored server, so favourites can be filed under it.
    EXPECT_NE(sheet->ServerInfo().abObject, nullptr);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].address, "127.0.0.1:2121");
    EXPECT_EQ(stored[0].PlainPassword(), "secret");
    EXPECT_EQ(settings_.integerValue(kQuickSelectionKey, -1), 0);

    // The next sheet offers it again, chosen.
    auto again = Sheet();
    ASSERT_EQ(again->Rows().size(), 1u);
    ASSERT_NE(again->Selected(), nullptr);
    EXPECT_EQ(again->Selected()->server.address, "127.0.0.1:2121");
    EXPECT_EQ(again->Selected()->password, "secret");
}

TEST_F(QuickConnectTest, CancelWritesNothing) {
    auto sheet = Sheet();
    sheet->SetAddress("example.org");
    sheet->NewServer("other.org");
    ASSERT_TRUE(sheet->ButtonPressed(false, true));
    EXPECT_FALSE(sheet->OK());
    EXPECT_FALSE(sheet->NewTab());
    EXPECT_TRUE(sheet->ServerInfo().addr.IsEmpty());
    EXPECT_TRUE(Stored().empty());
}

TEST_F(QuickConnectTest, OKWithCtrlAsksForANewTab) {
    auto sheet = Sheet();
    sheet->SetAddress("example.org");
    sheet->ButtonPressed(true, true);
    EXPECT_TRUE(sheet->NewTab());
}

TEST_F(QuickConnectTest, TheLastChoiceIsChosenAgainWhileItExists) {
    auto sheet = Sheet();
    sheet->SetAddress("first.org");
    sheet->NewServer("second.org");
    sheet->ButtonPressed(true, false);
    EXPECT_EQ(settings_.integerValue(kQuickSelectionKey, -1), 1);
    EXPECT_EQ(Sheet()->Selected()->server.address, "second.org");
    // An index past the servers falls back to the first.
    settings_.setValue(kQuickSelectionKey, plat::Value(std::int64_t{7}));
    EXPECT_EQ(Sheet()->Selected()->server.address, "first.org");
}

TEST_F(QuickConnectTest, OKRewritesOnlyTheChosenStoredServer) {
    {
        auto sheet = Sheet();
        sheet->SetAddress("first.org");
        sheet->SetUser("ann");
        sheet->NewServer("second.org");
        sheet->SetUser("bob");
        ASSERT_TRUE(sheet->ButtonPressed(true, false));
    }
    auto sheet = Sheet();
    ASSERT_EQ(sheet->Rows().size(), 2u);
    // Edited, then left for another server: the edit is not kept.
    sheet->Select(0);
    sheet->SetUser("typed-over");
    sheet->Select(1);
    sheet->SetUser("bea");
    ASSERT_TRUE(sheet->ButtonPressed(true, false));
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    for (const SServerAttributes& server : stored)
        EXPECT_EQ(server.user, server.address == "first.org" ? "ann" : "bea") << server.address.value_or("");
}

TEST_F(QuickConnectTest, AServicePresetReplacesTheAddressAndLeavingItGivesItBack) {
    auto sheet = Sheet();
    sheet->SetAddress("my.host");
    sheet->ProtocolSet(kProtocolS3);
    EXPECT_EQ(sheet->Selected()->server.address, kS3ServiceHost);
    EXPECT_EQ(sheet->LastAddress(), "my.host");
    // From one preset to another the typed address is still the one remembered.
    sheet->ProtocolSet(kProtocolWebDAVStorage);
    EXPECT_EQ(sheet->Selected()->server.address, kStorageWebDAVHost);
    EXPECT_EQ(sheet->LastAddress(), "my.host");
    sheet->ProtocolSet(kProtocolFTP);
    EXPECT_EQ(sheet->Selected()->server.address, "my.host");
    EXPECT_EQ(sheet->Selected()->server.protocol, kProtocolFTP);
}

TEST_F(QuickConnectTest, ABonjourHostBecomesANewFTPServerAndLeavesTheOthersAlone) {
    auto sheet = Sheet();
    sheet->SetAddress("kept.org");
    sheet->ProtocolSet(kProtocolSFTP);
    sheet->AddFoundHost({"nas", "local.", "", std::string("192.168.1.9"), 21}, kBonjourHostsUserData);
    sheet->AddFoundHost({"printer", "local.", "", std::string("192.168.1.7"), 21}, kBonjourHostsUserData);
    ASSERT_EQ(sheet->RdvItems().size(), 2u);
    EXPECT_EQ(sheet->RdvItems()[0].title, "nas@192.168.1.9");
    // A removal of a name not shown changes nothing; one shown goes.
    sheet->AddFoundHost({"gone", "local.", kRemovedHostSpec, std::nullopt, std::nullopt}, kBonjourHostsUserData);
    EXPECT_EQ(sheet->RdvItems().size(), 2u);
    sheet->AddFoundHost({"printer", "local.", kRemovedHostSpec, std::nullopt, std::nullopt}, kBonjourHostsUserData);
    ASSERT_EQ(sheet->RdvItems().size(), 1u);

    sheet->RdvChosen(0);
    ASSERT_EQ(sheet->Rows().size(), 2u);
    EXPECT_EQ(sheet->Selected()->server.address, "192.168.1.9");
    EXPECT_EQ(sheet->Selected()->server.protocol, kProtocolFTP);
    EXPECT_EQ(sheet->Rows()[0].server.address, "kept.org");
    EXPECT_EQ(sheet->Rows()[0].server.protocol, kProtocolSFTP);
}

TEST_F(QuickConnectTest, AProxyFromItsSheetGoesIntoTheRecordAndAWebDAVServerHasNone) {
    auto sheet = Sheet();
    sheet->SetAddress("behind.proxy");
    ASSERT_TRUE(sheet->ApplyProxy("gate.example", "pu", "pp", 1));
    EXPECT_TRUE(sheet->Selected()->server.proxySet);
    sheet->ButtonPressed(true, false);
    EXPECT_EQ(sheet->ServerInfo().proxy.str(), "gate.example@pu:pp");
    EXPECT_EQ(sheet->ServerInfo().GetPxMethod(nullptr), 1u);
    EXPECT_TRUE(Stored().front().proxySet);

    auto again = Sheet();
    again->ProtocolSet(kProtocolWebDAV);
    EXPECT_FALSE(again->Selected()->server.proxySet);
}

TEST_F(QuickConnectTest, OKWithoutAnAddressLeavesAnEmptyRecord) {
    auto sheet = Sheet();
    sheet->ButtonPressed(true, false);
    EXPECT_TRUE(sheet->ServerInfo().addr.IsEmpty());
    // Nor is a server without an address kept.
    EXPECT_TRUE(Stored().empty());
}

}  // namespace
