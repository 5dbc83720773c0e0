// 'TIms': records and items read from the event, and the reply.
#include "app/TransferItemsEvent.h"

#include <gtest/gtest.h>

namespace {

using appevent::Desc;

// Builds the flat list an event carries: seven items a record, eight when `named` adds a name at
// the end. Two unnamed records make 14 items, two named ones 16. The values depend on `r`, so a
// reader that steps by the wrong count picks up visibly wrong fields.
std::vector<Desc> RecordItems(int records, bool named) {
    std::vector<Desc> items;
    for (int r = 0; r < records; ++r) {
        const std::string n = std::to_string(r);
        items.push_back(Desc::Text("host" + n));
        items.push_back(Desc::Text("user" + n));
        // Record 0 carries the marker and later records a real password, so one list of two covers
        // both cases.
        items.push_back(Desc::Text(r == 0 ? "HF_Value_Not_Set" : "secret"));
        items.push_back(Desc::Text("/remote" + n));
        // Position 4 is read as the protocol code: record 0 gets 0 and record 1 gets 1.
        items.push_back(Desc::Long(r));
        items.push_back(Desc::Long(1));
        items.push_back(Desc::Long(100 + r));
        if (named) items.push_back(Desc::Text("Name " + n));
    }
    return items;
}

// Wraps the records and items as 'TIms' parameters. The version, when given, goes in front of the
// base folder, so `items[0]` of 'Finf' is the base folder without a version and the version with
// one. The tests below that damage `items[0]` rely on this.
appevent::Event Event(std::optional<int> version, std::vector<Desc> records, std::vector<Desc> items = {}) {
    appevent::Event event;
    event.eventClass = FourCC("Zvek");
    event.eventId = FourCC("TIms");
    std::vector<Desc> info;
    if (version) info.push_back(Desc::Long(*version));
    info.push_back(Desc::Any("/base"));
    info.push_back(Desc::List(std::move(records)));
    event.params[FourCC("Finf")] = Desc::List(std::move(info));
    event.params[FourCC("Ftms")] = Desc::List(std::move(items));
    return event;
}

TEST(TransferItemsEvent, FourteenItemsWithoutVersionAreTwoRecords) {
    const TransferItems items = ReadTransferItems(Event(std::nullopt, RecordItems(2, false)));
    EXPECT_EQ(items.result, TransferItems::kAccepted);
    ASSERT_EQ(items.records.size(), 2u);
    EXPECT_STREQ(items.records[1].addr.c_str(), "host1");
    EXPECT_EQ(items.records[1].name.ToUTF8(), "host1") << "the address names the record";
    EXPECT_TRUE(items.records[0].pass.IsEmpty()) << "the not-set marker leaves the field";
    EXPECT_STREQ(items.records[1].pass.c_str(), "secret");
    EXPECT_EQ(items.records[1].protocol, 1);
    // The index comes from position 6 of the second record, 100 + 1.
    EXPECT_EQ(items.records[1].index, 101);
}

TEST(TransferItemsEvent, Version210RecordsCarryTheirNames) {
    const TransferItems items = ReadTransferItems(Event(210, RecordItems(2, true)));
    ASSERT_EQ(items.records.size(), 2u);
    EXPECT_EQ(items.records[0].name.ToUTF8(), "Name 0");
    EXPECT_EQ(items.records[1].name.ToUTF8(), "Name 1");
}

TEST(TransferItemsEvent, RefusedEventsAnswerTwo) {
    // Without a version the base folder sits at `items[0]`, so these edits damage the folder and
    // nothing else.
    appevent::Event wrongBase = Event(std::nullopt, RecordItems(1, false));
    wrongBase.params[FourCC("Finf")].items[0].type = appevent::kTypeText;
    appevent::Event emptyBase = Event(std::nullopt, RecordItems(1, false));
    emptyBase.params[FourCC("Finf")].items[0].bytes.clear();
    const struct {
        const char* name;
        appevent::Event event;
    } cases[] = {
        {"no parameter", appevent::Event{}},
        {"base folder of the wrong type", wrongBase},
        {"empty base folder", emptyBase},
        {"a record list of one item", Event(std::nullopt, {Desc::Text("x")})},
    };
    for (const auto& c : cases) {
        const TransferItems items = ReadTransferItems(c.event);
        EXPECT_EQ(items.result, TransferItems::kRefused) << c.name;
        // The length is passed because the text starts with a zero byte and would otherwise end
        // there; the two bytes are the number 2, high byte first.
        EXPECT_EQ(ReplyToCN(items).Param(FourCC("errn"))->bytes, std::string("\x00\x02", 2)) << c.name;
    }
}

// Items of the wrong type or size are never read as what they should be: a
// version that is not four bytes refuses the event, a record field or item
// number of another type stays unread.
TEST(TransferItemsEvent, EveryItemIsCheckedForItsTypeAndSize) {
    // Lengths of 0, 2 and 8 bytes. The two-byte case spells 210 (0x00d2), so even the right number
    // in the wrong size is refused.
    for (const std::string& bytes : {std::string(), std::string("\x00\xd2", 2), std::string(8, '\1')}) {
        appevent::Event event = Event(210, RecordItems(2, true));
        event.params[FourCC("Finf")].items[0].bytes = bytes;
        const TransferItems items = ReadTransferItems(event);
        EXPECT_EQ(items.result, TransferItems::kRefused) << bytes.size() << " bytes of version";
    }
    std::vector<Desc> records = RecordItems(1, false);
    records[0] = Desc::Long(7);             // an address that is a number
    // These bytes spell 1, high byte first, so only the type tells them from a number.
    records[4] = Desc::Text(std::string("\0\0\0\1", 4));  // a protocol code that is text
    records[6] = Desc::Short(3);            // an index of two bytes
    // Of the three pairs, the first has its number as text and the second has a number for its
    // name; only "b" with 9 is well formed.
    const TransferItems items = ReadTransferItems(
        Event(std::nullopt, records,
              {Desc::List({Desc::Text("a"), Desc::Text(std::string("\0\0\0\7", 4))}), Desc::List({Desc::Long(1), Desc::Long(8)}),
               Desc::List({Desc::Text("b"), Desc::Long(9)})}));
    ASSERT_EQ(items.result, TransferItems::kAccepted);
    ASSERT_EQ(items.records.size(), 1u);
    EXPECT_TRUE(items.records[0].addr.IsEmpty());
    // Compared with a fresh record, so the test holds whatever the default is.
    EXPECT_EQ(items.records[0].protocol, CServerInfo().protocol);
    EXPECT_EQ(items.records[0].index, CServerInfo().index);
    EXPECT_EQ(items.acceptedItems, std::vector<std::int32_t>{9});
}

// A pair without a number is left out and does not refuse the event: three pairs go in, 7 and 9
// come out in their order.
TEST(TransferItemsEvent, TheReplyListsTheAcceptedItemNumbers) {
    const TransferItems items = ReadTransferItems(Event(
        std::nullopt, RecordItems(1, false),
        {Desc::List({Desc::Text("a.txt"), Desc::Long(7)}), Desc::List({Desc::Text("b"), Desc::Long(9)}),
         Desc::List({Desc::Text("no number")})}));
    EXPECT_EQ(items.acceptedItems, (std::vector<std::int32_t>{7, 9}));
    const appevent::Event reply = ReplyToCN(items);
    const Desc* accepted = reply.Param(FourCC("Crep"));
    ASSERT_TRUE(accepted);
    // Stops here on a wrong count, since the lines below index the second entry.
    ASSERT_EQ(accepted->items.size(), 2u);
    EXPECT_EQ(accepted->items[1].type, appevent::kTypeAny);
    EXPECT_EQ(accepted->items[1].AsLong(), 9);
}

}  // namespace
