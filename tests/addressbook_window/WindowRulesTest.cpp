// The address-book window's rules, as tables: order, names of copies,
// removal wording, drop rules, drag payloads and the server editor.
#include <QCoreApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include "addressbook/NodeAttributes.h"
#include "addressbook/window/ABDragPayload.h"
#include "addressbook/window/ABEntryRules.h"
#include "addressbook/window/ABSortRules.h"
#include "addressbook/window/ServerDetailsRules.h"

namespace {

using Field = SSortKey::EField;

TEST(SortRules, ServersSortByTheSelectedGroupsKind) {
    ABSortState sort;
    struct Case {
        std::int64_t group;
        SortKeys keys;
    };
    const Case cases[] = {
        {kGroupRecent, {{Field::kDate, false}}},           // newest first at the start
        {kGroupQuickConnect, {{Field::kDate, false}}},
        {kGroupLocalFavorites, {{Field::kEncoding, true}}},
        {kGroupMyServers, {{Field::kName, true, true}, {Field::kDate, true}}},
        {0, {{Field::kName, true, true}, {Field::kDate, true}}},  // nothing selected
    };
    for (const Case& c : cases) EXPECT_EQ(sort.ServerSortDescriptors(c.group), c.keys) << c.group;
    EXPECT_EQ(ABSortState::PathSortDescriptors(), (SortKeys{{Field::kDate, true}, {Field::kName, true}}));
    EXPECT_EQ(sort.GroupSortDescriptors(), (SortKeys{{Field::kSortIndex, true}, {Field::kName, true}}));
}

TEST(SortRules, EachHeaderClickOnRecentTogglesTheDateOrder) {
    ABSortState sort;
    const std::vector<SSortRow> rows{{0, "b", 300}, {0, "a", 100}, {0, "c", 200}};
    using Order = std::vector<std::size_t>;
    EXPECT_EQ(SortedOrder(rows, sort.ServerSortDescriptors(kGroupRecent)), (Order{0, 2, 1}));
    sort.SetServerSortDescriptors();
    EXPECT_EQ(SortedOrder(rows, sort.ServerSortDescriptors(kGroupRecent)), (Order{1, 2, 0}));
    sort.SetServerSortDescriptors();
    EXPECT_EQ(SortedOrder(rows, sort.ServerSortDescriptors(kGroupRecent)), (Order{0, 2, 1}));
    // Names without regard to case, then date.
    const std::vector<SSortRow> named{{0, "beta", 2}, {0, "Alpha", 5}, {0, "alpha", 1}};
    EXPECT_EQ(SortedOrder(named, sort.ServerSortDescriptors(kGroupMyServers)), (Order{2, 1, 0}));
    // Groups: special ones first by role, then by name; a click flips the names.
    const std::vector<SSortRow> groups{{50, "Zeta"}, {30, "Recent"}, {50, "Alpha"}, {10, "Local Network"}};
    EXPECT_EQ(SortedOrder(groups, sort.GroupSortDescriptors()), (Order{3, 1, 2, 0}));
    sort.SetGroupSortDescriptors(sort.GroupSortDescriptors());
    EXPECT_EQ(SortedOrder(groups, sort.GroupSortDescriptors()), (Order{3, 1, 0, 2}));
}

TEST(EntryRules, DuplicatesTakeTheFirstFreeNumberedSuffix) {
    struct Case {
        std::vector<std::string> shown;
        std::size_t groups;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {{"srv"}, 1, "srv.1"},
        {{"srv", "srv.1", "srv.2"}, 1, "srv.3"},
        {{"srv", "srv.2"}, 1, "srv.1"},
        {{"srv"}, 0, std::nullopt},
        {{"srv"}, 2, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NextUniqueNameFrom("srv", c.shown, c.groups), c.name);
}

TEST(EntryRules, RemovalWordingBySelection) {
    struct Case {
        bool group;
        std::int64_t protocol;
        std::size_t count;
        SRemoveWording wording;
    };
    const Case cases[] = {
        {false, 0, 1, {"DelSrv", "MsgRemove1", false}},
        {false, 1, 3, {"DelSrvs", "MsgRemove3", false}},
        {true, 0, 1, {"DelSrv", "MsgRemove1", false}},
        {true, 0, 2, {"DelSrvs", "MsgRemove3", false}},
        {false, kProtocolLocalFavorite, 1, {"DelFavors", "MsgRemove4", true}},
        {false, kProtocolLocalFavorite, 2, {"DelFavors", "MsgRemove4", true}},
        // A group never counts as a favourite, whatever its number says.
        {true, kProtocolLocalFavorite, 1, {"DelSrv", "MsgRemove1", false}},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoveWording(c.group, c.protocol, c.count), c.wording) << c.count;
}

TEST(EntryRules, DropsOnGroups) {
    using Op = EABDropOperation;
    struct Case {
        const char* what;
        SABDropProposal proposal;
        Op expected;
    };
    const auto on = [](std::int64_t sortIndex) {
        SABDropProposal p;
        p.targetSortIndex = sortIndex;
        p.items = 1;
        return p;
    };
    SABDropProposal copy = on(kGroupMyServers);
    copy.copyHeld = true;
    SABDropProposal servers = on(kGroupMyServers);
    servers.onGroupsTable = false;
    SABDropProposal between = on(kGroupMyServers);
    between.betweenRows = true;
    SABDropProposal own = on(kGroupMyServers);
    own.firstItemFromTarget = true;
    SABDropProposal none = on(kGroupMyServers);
    none.items = 0;
    const Case cases[] = {
        {"Local Network", on(kGroupLocalNetwork), Op::kNone},
        {"Bonjour", on(kGroupBonjour), Op::kNone},
        {"Recent", on(kGroupRecent), Op::kNone},
        {"Quick Connect", on(kGroupQuickConnect), Op::kMove},
        {"Local Favorites", on(kGroupLocalFavorites), Op::kNone},
        {"separator", on(kGroupSeparator), Op::kNone},
        {"My Servers", on(kGroupMyServers), Op::kMove},
        {"a user group", on(kGroupUser + 3), Op::kMove},
        {"Ctrl held", copy, Op::kCopy},
        {"on the servers table", servers, Op::kNone},
        {"between rows", between, Op::kNone},
        {"its own group", own, Op::kNone},
        {"no entries", none, Op::kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidateGroupDrop(c.proposal), c.expected) << c.what;
}

TEST(DragPayload, FormatsTextAndAURLOnlyForOneEntry) {
    const plat::Dictionary first{{"uri", plat::Value(plat::UString::FromUTF8("x-ostrel://Bookmarks/Server/3").value())}};
    const plat::Dictionary second{{"name", plat::Value(plat::UString::FromUTF8("box").value())}, {"protocol", plat::Value(1)}};
    const std::unique_ptr<QMimeData> one = MakeABDrag({first}, ServerDragURL(0, "files.example:2121"));
    EXPECT_TRUE(one->hasFormat(kABDragInfoType));
    EXPECT_TRUE(one->hasFormat(kABDragMarkType));
    EXPECT_TRUE(one->data(kABDragMarkType).isEmpty()) << "the mark carries no bytes";
    EXPECT_EQ(one->text(), "abc");
    ASSERT_EQ(one->urls().size(), 1);
    EXPECT_EQ(one->urls().front().toString(), "ftp://files.example:2121");
    ASSERT_EQ(ReadABDrag(*one).size(), 1u);
    EXPECT_EQ(ReadABDrag(*one).front(), first);

    const std::unique_ptr<QMimeData> two = MakeABDrag({first, second}, ServerDragURL(0, "files.example"));
    EXPECT_FALSE(two->hasUrls());
    EXPECT_EQ(two->text(), "abc");
    const std::vector<plat::Dictionary> read = ReadABDrag(*two);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1], second);

    // No user name or password travels in the URL.
    EXPECT_EQ(ServerDragURL(1, "sftp://me:secret@host.example")->toString(), "sftp://host.example");
    EXPECT_FALSE(ServerDragURL(0, "").has_value());
    QMimeData foreign;
    foreign.setData(kABDragInfoType, "not a property list");
    EXPECT_TRUE(ReadABDrag(foreign).empty());
}

TEST(ServerEditor, ControlsEachProtocolAllows) {
    // Rows: tag; columns: protocols 0, 1, 2, 4, 10, 11, 12.
    const std::int64_t protocols[] = {0, 1, 2, 4, 10, 11, 12};
    struct Row {
        int tag;
        bool enabled[7];
    };
    const Row rows[] = {
        {1, {1, 0, 1, 0, 0, 0, 0}},  {2, {1, 1, 1, 0, 0, 0, 0}},  {3, {0, 0, 1, 0, 0, 0, 0}},
        {4, {1, 1, 1, 0, 0, 1, 1}},  {5, {1, 1, 1, 0, 0, 0, 0}},  {6, {1, 1, 1, 0, 0, 0, 0}},
        {7, {1, 0, 1, 0, 0, 0, 0}},  {8, {1, 0, 1, 0, 0, 0, 0}},  {9, {0, 1, 0, 0, 0, 0, 0}},
        {10, {1, 1, 1, 1, 1, 1, 1}}, {11, {1, 1, 1, 0, 0, 0, 0}}, {12, {0, 1, 0, 0, 0, 0, 0}},
        {13, {1, 1, 1, 1, 1, 1, 1}}, {14, {1, 1, 1, 0, 0, 0, 0}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(DetailControlEnabled(row.tag, protocols[i]), row.enabled[i])
                << "tag " << row.tag << " protocol " << protocols[i];
    for (std::int64_t p : protocols) EXPECT_EQ(DetailControlSwitchedOff(kTagProxy, p), p == 4 || p == 10) << p;
    EXPECT_STREQ(DetailLabels(11).user, "UserS3Label");
    EXPECT_STREQ(DetailLabels(11).remote, "BucketS3Label");
    EXPECT_STREQ(DetailLabels(0).password, "PasswordLabel");
    EXPECT_STREQ(DetailLabels(4).remote, "RemoteS3Label");
}

TEST(ServerEditor, SwitchingProtocolsGivesTheTypedAddressBack) {
    SProtocolFields f{"files.example", "", ""};
    f = ProtocolChosen(11, f);
    EXPECT_EQ(f.address, kS3ServiceHost);
    EXPECT_EQ(f.http, std::string("http://") + kS3ServiceHost);
    EXPECT_EQ(f.lastAddress, "files.example");
    // From one preset to another: the user's address stays remembered.
    f = ProtocolChosen(10, f);
    EXPECT_EQ(f.address, kStorageWebDAVHost);
    EXPECT_EQ(f.lastAddress, "files.example");
    f = ProtocolChosen(12, f);
    EXPECT_EQ(f.address, kYouTubeServiceBase);
    EXPECT_EQ(f.http, kYouTubeHomePage);
    f = ProtocolChosen(0, f);
    EXPECT_EQ(f.address, "files.example");
    // An address of the user's own is left alone by protocols without a preset.
    EXPECT_EQ(ProtocolChosen(1, {"other.example", "", "files.example"}).address, "other.example");
    EXPECT_EQ(RememberedAddress("mine", kS3ServiceHost), "mine");
}

}  // namespace
