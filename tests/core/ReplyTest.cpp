/*
 * Checks how a CReply turns the text of a server's answer into a code, a class, a multi-line flag
 * and a message. Text is decoded by the constructor, by assignment and by Decode, and a table of
 * inputs covers that step. The other tests take one object through several calls, because code,
 * flags and buffer carry over from one call to the next. Appending builds on the text that the
 * first decoded line left behind.
 */
#include "core/Reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct DecodeCase {
    const char* text;
    int code;
    // In these rows the class is the code divided by 100, or by 10 when the code is below 100: 220
    // gives 2, 50 gives 5, 2 gives 0 and 2200 gives 22.
    int replyClass;
    bool multiLine;
    const char* message;
};

// A dash after the code marks a multi-line reply, whose line end stays in the message; a
// single-line reply loses its line end.
const DecodeCase kDecodeCases[] = {
    {"220-Welcome", 220, 2, true, "Welcome"},
    {"331 Password required", 331, 3, false, "Password required"},
    {"50 x", 50, 5, false, "x"},
    {"226 Transfer complete\r\n", 226, 2, false, "Transfer complete"},
    {"220", 220, 2, false, ""},
    {"200\r\n", 200, 2, false, ""},
    {"220-Multi\r\n", 220, 2, true, "Multi\r\n"},
    {"530  two blanks", 530, 5, false, " two blanks"},
    {"421\tService closing", 421, 4, false, "Service closing"},
    // Without a leading code the whole text is kept and the token's number read.
    {"hello world", 0, 0, false, "hello world"},
    {"  220 late", 220, 2, false, "  220 late"},
    {"2x0 odd", 2, 0, false, "odd"},
    {"2200 long", 2200, 22, false, "long"},
    // Absurd numbers are capped instead of overflowing.
    {"99999999999999999999 big", 999999999, 9999999, false, "big"},
};

TEST(ReplyTest, DecodeReadsCodeClassFlagAndText) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.text);
        CReply reply(c.text, true);
        EXPECT_FALSE(reply.IsEmpty());
        EXPECT_EQ(reply.Code(), c.code);
        EXPECT_EQ(reply.Class(), c.replyClass);
        EXPECT_EQ(reply.IsMultiLine(), c.multiLine);
        EXPECT_STREQ(reply.Message(), c.message);
    }
}

TEST(ReplyTest, TextWithoutTokenSetsEmptyFlagAndKeepsCode) {
    for (const char* text : {"", "\r\n", "\n\n", static_cast<const char*>(nullptr)}) {
        CReply reply("550-Denied", true);
        reply.Decode(text);
        EXPECT_TRUE(reply.IsEmpty());
        EXPECT_EQ(reply.Code(), 550);
        EXPECT_EQ(reply.Class(), 5);
        EXPECT_FALSE(reply.IsMultiLine());
    }
}

TEST(ReplyTest, NextDecodeClearsMultiLineAndEmptyFlags) {
    CReply reply(true);
    reply = "220-first";
    EXPECT_TRUE(reply.IsMultiLine());
    reply = "";
    EXPECT_TRUE(reply.IsEmpty());
    reply = "220 last";
    EXPECT_FALSE(reply.IsMultiLine());
    EXPECT_FALSE(reply.IsEmpty());
    EXPECT_STREQ(reply.Message(), "last");
}

TEST(ReplyTest, LongTextIsCutToCapacity) {
    // The code and its blank do not count towards the capacity, so the x's alone fill it.
    std::string longLine = "250 " + std::string(3 * CReply::kMessageCapacity, 'x');
    CReply reply(longLine.c_str(), true);
    EXPECT_EQ(reply.Code(), 250);
    EXPECT_EQ(std::strlen(reply.Message()), CReply::kMessageCapacity);
    std::string noCode(2 * CReply::kMessageCapacity, 'y');
    reply = noCode.c_str();
    EXPECT_EQ(std::strlen(reply.Message()), CReply::kMessageCapacity);
}

TEST(ReplyTest, ReplyWithoutBufferKeepsNoTextButDecodes) {
    CReply reply("150 Opening", false);
    EXPECT_FALSE(reply.HasBuffer());
    EXPECT_EQ(reply.Code(), 150);
    EXPECT_STREQ(reply.Message(), "");
    // AppendToMessage edits the line it is given, so the line has to be a writable array and not a
    // literal.
    std::vector<char> line = {'1', '2', '3', ' ', 'x', '\r', '\n', '\0'};
    reply.AppendToMessage(line.data(), false);  // nothing to append to
    EXPECT_STREQ(reply.Message(), "");
}

TEST(ReplyTest, CopyTakesTextOnlyFromReplyWithBuffer) {
    CReply withText("226-Done", true);
    CReply copy(withText);
    EXPECT_EQ(copy.Code(), 226);
    EXPECT_TRUE(copy.IsMultiLine());
    EXPECT_STREQ(copy.Message(), "Done");
    withText = "200 changed";
    EXPECT_STREQ(copy.Message(), "Done");  // an own copy

    CReply noText("331 x", false);
    // The target had a buffer before; assignment from a reply without one takes it away.
    copy = noText;
    EXPECT_FALSE(copy.HasBuffer());
    EXPECT_EQ(copy.Code(), 331);
    CReply fromEmpty(noText);
    EXPECT_FALSE(fromEmpty.HasBuffer());
}

TEST(ReplyTest, AppendEndsEachLineWithOneLineFeed) {
    CReply reply("220-First\r\n", true);
    char second[] = "Second\r\nignored";
    reply.AppendToMessage(second, false);
    // The carriage return that decoding kept after First is gone too, and the text behind the
    // first line end of the appended line is dropped.
    EXPECT_STREQ(reply.Message(), "First\nSecond\n");
    EXPECT_STREQ(second, "Second\n");  // changed in place
    char zeroth[] = "Zeroth\r\n";
    reply.AppendToMessage(zeroth, true);
    EXPECT_STREQ(reply.Message(), "Zeroth\nFirst\nSecond\n");
}

TEST(ReplyTest, AppendStopsAtLimits) {
    // One character below the limit, so the first append is still accepted, and its 100 characters
    // run into the capacity.
    std::string nearlyFull = "220-" + std::string(CReply::kAppendLimit - 1, 'a');
    CReply reply(nearlyFull.c_str(), true);
    std::string tail(100, 'b');
    reply.AppendToMessage(tail.data(), false);
    EXPECT_EQ(std::strlen(reply.Message()), CReply::kAppendedCapacity);  // cut
    reply.AppendToMessage(tail.data(), false);
    EXPECT_EQ(std::strlen(reply.Message()), CReply::kAppendedCapacity);  // over the limit: unchanged
}

TEST(ReplyTest, ResetAndSetCode) {
    CReply reply("220-Hi", true);
    reply.Reset();
    EXPECT_EQ(reply.Code(), 0);
    EXPECT_EQ(reply.Class(), 0);
    EXPECT_FALSE(reply.IsMultiLine());
    EXPECT_STREQ(reply.Message(), "");
    reply.SetCode(421);
    EXPECT_EQ(reply.Class(), 4);
    // Class 4 again, but by the other division: 42 / 10 instead of 421 / 100.
    reply.SetCode(42);
    EXPECT_EQ(reply.Class(), 4);
}

}  // namespace
