// The wire form of the events: what goes in comes out, and every malformed
// or oversized frame is refused before anything is allocated for it.
#include "app/AppEvent.h"

#include <gtest/gtest.h>

namespace {

using appevent::Desc;

// Encodes events into frames and decodes them again, then feeds the decoder damaged input. A frame
// is a four-byte length header followed by the body: FrameLength judges the header, Decode takes
// the body without it. Sample supplies an event with a nested list, an empty text and a direct
// parameter, which both the round trip and the damaged bodies start from.
appevent::Event Sample() {
    appevent::Event event;
    event.eventClass = FourCC("Zvek");
    event.eventId = FourCC("TIms");
    event.params[FourCC("Finf")] =
        Desc::List({Desc::Long(210), Desc::Any("/base"), Desc::List({Desc::Text("host"), Desc::Text("")})});
    event.params[appevent::kDirectParameter] = Desc::Text("ftp://h/");
    return event;
}

std::string BodyOf(const std::string& frame) { return frame.substr(appevent::kFrameHeaderBytes); }

TEST(AppEvent, AnEventSurvivesTheWire) {
    const std::string frame = appevent::Encode(Sample());
    // The header counts the body alone, so its own four bytes are subtracted.
    ASSERT_EQ(appevent::FrameLength(frame), frame.size() - 4);
    appevent::Event back;
    std::string why;
    ASSERT_TRUE(appevent::Decode(BodyOf(frame), back, &why)) << why;
    EXPECT_EQ(back.eventId, FourCC("TIms"));
    const Desc* info = back.Param(FourCC("Finf"));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->items.size(), 3u);
    EXPECT_EQ(info->items[0].AsLong(), 210);
    EXPECT_EQ(info->items[1].bytes, "/base");
    EXPECT_EQ(info->items[2].items[0].bytes, "host");
    EXPECT_EQ(back.TextParam(appevent::kDirectParameter, 1000), "ftp://h/");
    // The text has eight bytes, so a limit of 3 yields no value rather than a shortened text.
    EXPECT_FALSE(back.TextParam(appevent::kDirectParameter, 3)) << "longer than allowed";
}

TEST(AppEvent, MalformedBodiesAreRefused) {
    const std::string body = BodyOf(appevent::Encode(Sample()));
    std::string announcesHugeList = BodyOf(appevent::Encode([] {
        appevent::Event event;
        event.eventClass = 1;
        event.params[1] = Desc::List({});
        return event;
    }()));
    // The encoding of an empty list ends with its item count. Overwriting those four bytes
    // announces 2147483647 items with no byte behind them, which must fail before room is made for
    // them.
    announcesHugeList.replace(announcesHugeList.size() - 4, 4, "\x7f\xff\xff\xff");
    Desc deep = Desc::Text("x");
    // Wraps the text in kMaxNesting + 1 lists, one more than the bound.
    for (int i = 0; i < appevent::kMaxNesting + 1; ++i) deep = Desc::List({deep});
    appevent::Event tooDeep;
    tooDeep.eventClass = 1;
    tooDeep.params[1] = deep;
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"cut off", body.substr(0, body.size() - 3)},
        {"trailing bytes", body + "x"},
        {"not an event", "XXXX" + body.substr(4)},
        {"empty", ""},
        {"a list announcing more items than bytes", announcesHugeList},
        {"lists nested too deep", BodyOf(appevent::Encode(tooDeep))},
    };
    for (const auto& c : cases) {
        appevent::Event event;
        EXPECT_FALSE(appevent::Decode(c.body, event)) << c.name;
    }
}

TEST(AppEvent, NumbersAndTextsAreReadOnlyFromTheirOwnTypeAndSize) {
    // Expected results of AsLong and AsText(6). A number needs exactly four bytes, highest first:
    // 0, 0, 1, 0 is 256, while two, none or eight bytes give nothing. The explicit length 4 keeps
    // the zero bytes, at which a plain C string would end.
    const struct {
        Desc desc;
        std::optional<std::int32_t> number;
        std::optional<std::string> text;
    } cases[] = {
        {Desc::Long(-2), -2, std::nullopt},
        {Desc::Any(std::string("\0\0\1\0", 4)), 256, std::nullopt},
        {Desc::Text("abcd"), std::nullopt, "abcd"},
        {Desc{appevent::kTypeLong, "ab", {}}, std::nullopt, std::nullopt},
        {Desc{appevent::kTypeLong, "", {}}, std::nullopt, std::nullopt},
        {Desc{appevent::kTypeLong, "abcdefgh", {}}, std::nullopt, std::nullopt},
        {Desc::Short(5), std::nullopt, std::nullopt},
        {Desc::List({Desc::Long(1)}), std::nullopt, std::nullopt},
        {Desc::Text("longer than six"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.desc.AsLong(), c.number) << c.desc.type << " " << c.desc.bytes;
        EXPECT_EQ(c.desc.AsText(6), c.text) << c.desc.type << " " << c.desc.bytes;
    }
    appevent::Event event;
    event.params[appevent::kDirectParameter] = Desc::Long(1);
    EXPECT_FALSE(event.TextParam(appevent::kDirectParameter, 100)) << "a number is no text";
}

TEST(AppEvent, AFrameAboveTheBoundIsRefusedByItsHeader) {
    // The header reads 0x00100001, or 1048577, one above the bound. The next line's 1048576 is the
    // bound itself and still passes.
    EXPECT_FALSE(appevent::FrameLength(std::string("\x00\x10\x00\x01", 4)));
    EXPECT_EQ(appevent::FrameLength(std::string("\x00\x10\x00\x00", 4)), appevent::kMaxFrameBytes);
    // Two bytes are too few for a header, so there is no length to report.
    EXPECT_FALSE(appevent::FrameLength("ab"));
}

}  // namespace
