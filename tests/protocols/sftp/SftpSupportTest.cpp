// The support routines: the buffer, argument lists, attributes and texts.
#include <gtest/gtest.h>

#include <cstring>

#include "SftpPeers.h"
#include "protocols/sftp/SCFtpClient.h"
#include "protocols/sftp/SftpArgs.h"
#include "protocols/sftp/SftpAttrib.h"
#include "protocols/sftp/SftpBuffer.h"
#include "support/Locale.h"

using namespace sftp;

TEST(SftpBuffer, EncodesBigEndianAndRestartsAtZeroWhenAllWasRead) {
    sftptest::RecordingSink sink;
    Buffer b(&sink);
    b.PutInt(0x01020304);
    b.PutInt64(0x05060708090a0b0cULL);
    b.PutCString("hi");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Ptr()), 4), std::string("\x01\x02\x03\x04"));
    EXPECT_EQ(b.GetInt(), 0x01020304u);
    EXPECT_EQ(b.GetInt64(), 0x05060708090a0b0cULL);
    std::string text;
    ASSERT_TRUE(b.GetString(&text));
    EXPECT_EQ(text, "hi");
    EXPECT_EQ(b.Length(), 0u);
    // All was read: the next append starts again at the beginning of the storage, which the
    // unread offset (18 bytes in) had left behind.
    const unsigned char* afterReading = b.Ptr();
    b.PutChar(7);
    EXPECT_EQ(b.Length(), 1u);
    EXPECT_EQ(b.Ptr(), afterReading - 18);
    EXPECT_EQ(b.GetChar(), 7);
    // Empty: a byte reads as 101 and the shortage is logged.
    EXPECT_EQ(b.GetChar(), kEmptyBufferChar);
    EXPECT_TRUE(sink.Logged("buffer_get: trying to get more bytes 1 than in buffer 0"));
}

TEST(SftpBuffer, RefusesOverLongStringsAndHugeAppends) {
    sftptest::RecordingSink sink;
    Buffer b(&sink);
    b.PutInt(kMaxStringLength + 1);
    EXPECT_FALSE(b.GetString(nullptr));
    EXPECT_TRUE(sink.Logged("bad string length 262145"));
    EXPECT_EQ(b.AppendSpace(kBufferMaxAppend + 1), nullptr);
    EXPECT_TRUE(sink.Logged("len 1048577 not supported"));
    b.PutCString(nullptr);
    EXPECT_TRUE(sink.Logged("buffer_put_cstring: s == NULL"));
}

TEST(SftpArgs, TheThirtyFirstArgumentDoublesTheSlots) {
    ArgList args;
    for (int i = 0; i < 30; ++i) args.Add("%d", i);
    EXPECT_EQ(args.Slots(), 32u);
    args.Add("x");
    EXPECT_EQ(args.Slots(), 64u);
    char* const* argv = args.Argv();
    EXPECT_STREQ(argv[30], "x");
    EXPECT_EQ(argv[31], nullptr);
}

TEST(SftpAttrib, StatusTextsAndLongLines) {
    EXPECT_STREQ(Fx2Txt(kFxEof), "End of file");
    EXPECT_STREQ(Fx2Txt(99), "Unknown status");
    struct stat st {};
    st.st_mode = S_IFDIR | 0755;
    st.st_nlink = 2;
    st.st_uid = 1000;
    st.st_gid = 100;
    st.st_size = 4096;
    const time_t now = 1700000000;
    st.st_mtime = now - 3600;
    const std::string recent = LsFile("dir", st, true, now);
    EXPECT_EQ(recent.substr(0, 41), "drwxr-xr-x   2 1000     100          4096");
    // Old or new, the line carries the date and the time of day to the second.
    for (const time_t age : {time_t{3600}, time_t{20000000}, time_t{400000000}}) {
        st.st_mtime = now - age;
        tm parts{};
        ASSERT_TRUE(localtime_r(&st.st_mtime, &parts));
        char expected[64];
        std::snprintf(expected, sizeof expected, " %04d-%02d-%02d %02d:%02d:%02d dir", parts.tm_year + 1900,
                      parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        EXPECT_NE(LsFile("dir", st, true, now).find(expected), std::string::npos) << LsFile("dir", st, true, now);
    }
}

// The long line is read by the listing parser: nothing in it depends on the user's language
// or time zone's names.
TEST(SftpAttrib, LongLinesAreTheSameWhateverTheLanguage) {
    struct stat st {};
    st.st_mode = S_IFREG | 0644;
    st.st_nlink = 1;
    st.st_size = 12;
    const time_t now = 1700000000;
    // Mid-March and mid-May 2023: old, and with month names that differ between languages.
    const time_t march = 1678881600;
    const time_t may = 1684152000;
    std::vector<std::string> english;
    for (const time_t when : {march, may}) {
        st.st_mtime = when;
        english.push_back(LsFile("f", st, true, now));
    }
    EXPECT_NE(english[0].find("2023-03-15 "), std::string::npos) << english[0];
    EXPECT_NE(english[1].find("2023-05-15 "), std::string::npos) << english[1];
    testsupport::CLocaleScope other(testsupport::kOtherLocales);
    OSTREL_REQUIRE_LOCALE(other);
    int i = 0;
    for (const time_t when : {march, may}) {
        st.st_mtime = when;
        EXPECT_EQ(LsFile("f", st, true, now), english[i++]) << other.Name();
    }
}

TEST(SftpClientSupport, PortsAndQuoting) {
    struct Case {
        const char* address;
        const char* host;
        unsigned short port;
    };
    const Case cases[] = {{"example.org", "example.org", 22},   {"example.org:2222", "example.org", 2222},
                          {"example.org:0", "example.org", 22}, {"example.org:65536", "example.org", 22},
                          {"[::1]:2200", "::1", 2200},          {"h:x", "h", 22}};
    for (const Case& c : cases) {
        std::string host;
        EXPECT_EQ(SCFtpClient::PortOf(c.address, &host), c.port) << c.address;
        EXPECT_EQ(host, c.host) << c.address;
    }
    EXPECT_EQ(SCFtpClient::QuoteSpecialCharacters("a[1]*.txt"), "a\\[1\\]\\*\\.txt");
    // The server check goes to the SSH port, also for an IPv6 address without one (not FTP's 21).
    EXPECT_EQ(SCFtpClient::SshAddress("[::1]"), "[::1]:22");
    EXPECT_EQ(SCFtpClient::SshAddress("[::1]:2200"), "[::1]:2200");
    EXPECT_EQ(SCFtpClient::SshAddress("example.org"), "example.org:22");
    EXPECT_EQ(SCFtpClient::SshAddress("example.org:2222"), "example.org:2222");
}

// The engine's line-end conversion as the SFTP client uses it: files travel
// as stored, so text on the way to the server gets LF line ends and received
// text keeps them.
TEST(SftpClientSupport, TextLineEnds) {
    struct Case {
        std::string in;
        std::string down;  // to local (LF)
        std::string up;    // to the server (LF)
    };
    const Case cases[] = {{"a\r\nb", "a\nb", "a\nb"}, {"a\rb\n", "a\nb\n", "a\nb\n"}, {"a\n\n", "a\n\n", "a\n\n"}};
    SCFtpClient c;
    c.AllocateUploadBuffer(ZIziClient::kUploadBufferSize);
    for (const Case& t : cases) {
        std::memcpy(c.fDataBuffer, t.in.data(), t.in.size());
        const int down = c.ConvertBufferFromText(static_cast<int>(t.in.size()));
        EXPECT_EQ(std::string(c.fDataBuffer, static_cast<std::size_t>(down)), t.down) << t.in;
        std::memcpy(c.fDataBuffer, t.in.data(), t.in.size());
        long up = static_cast<long>(t.in.size());
        c.ConvertBufferIntoText(up);
        EXPECT_EQ(std::string(c.fUploadBuffer.get(), static_cast<std::size_t>(up)), t.up) << t.in;
    }
    // A CR at the end of one block waits for the next: its LF there is the same line end.
    std::memcpy(c.fDataBuffer, "a\r", 2);
    EXPECT_EQ(c.ConvertBufferFromText(2), 1);
    EXPECT_TRUE(c.fPendingCR);
    std::memcpy(c.fDataBuffer, "a\r", 2);
    long up = 2;
    c.ConvertBufferIntoText(up);
    std::memcpy(c.fDataBuffer, "\nb", 2);
    long next = 2;
    c.ConvertBufferIntoText(next);
    EXPECT_EQ(std::string(c.fUploadBuffer.get(), static_cast<std::size_t>(next)), "b");
}
