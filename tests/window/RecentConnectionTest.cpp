// The address book hears of every connection a pane begins: once per
// connect, with the record as the pane holds it (its address-book entry
// kept), and of no other command.
#include "WindowFixture.h"

namespace {

using namespace windowtest;
using window::SCommandParam;

class RecentConnection : public WindowFixture {
protected:
    RecentConnection() {
        layer->ForgetPane(left.get());
        layer->ForgetPane(right.get());
        window::MainWndFtp::Environment environment = services.For(face, clock, factory, strings, settings);
        environment.storeRecentConnection = [this](const CServerInfo& record) { told.push_back(record); };
        layer = std::make_unique<window::MainWndFtp>(std::move(environment));
        layer->SetPanes(left.get(), right.get());
    }
    std::vector<CServerInfo> told;
};

TEST_F(RecentConnection, EachConnectTellsItsRecordOnceAndOtherCommandsTellNothing) {
    CServerInfo record = Record();
    const auto entry = std::make_shared<int>(7);
    record.SetABObject(entry);
    ASSERT_TRUE(ConnectAndList(record));
    ASSERT_EQ(told.size(), 1u) << "connect, log-in and listing tell it once";
    EXPECT_EQ(told[0].ABObject(), entry.get());
    EXPECT_EQ(told[0].addr.str(), "ftp.example.invalid:21");
    EXPECT_EQ(told[0].user.str(), "joe");

    ASSERT_TRUE(layer->BeginAsyncCommand(cmdList, SCommandParam::None(), right.get()));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(told.size(), 1u) << "a new listing is no new connection";

    // A typed address has no entry: it is told all the same, and the
    // address book leaves it out.
    CServerInfo typed = Record();
    typed.addr = "other.example.invalid:21";
    ASSERT_TRUE(ConnectAndList(typed));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].ABObject(), nullptr);
    EXPECT_EQ(told[1].addr.str(), "other.example.invalid:21");
}

}  // namespace
