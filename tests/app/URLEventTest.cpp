// The record and path a server URL hands to the program.
#include "app/URLEvent.h"

#include <gtest/gtest.h>

#include "core/MacFS.h"
#include "support/URLFolderCases.h"

namespace {

struct URLCase {
    const char* url;
    const char* addr;
    const char* user;
    const char* pass;
    std::int16_t protocol;
    bool folder;
    const char* path;
    const char* folderPart;
    const char* lastPart;
};

TEST(URLEvent, AURLBecomesAConnectionRecordAndAPath) {
    MakeSharedTextConverters();
    const URLCase cases[] = {
        {"ftp://host/dir/", "host", "anonymous", "anonymous@anonymous.com", 0, true, "/dir/", "/", "dir"},
        {"ftp://user:pw@127.0.0.1:2121/", "127.0.0.1:2121", "user", "pw", 0, true, "/", "/", "/"},
        {"sftp://me@host/a%20b/file.txt", "host", "me", "", 1, false, "", "/a b", "file.txt"},
        {"ftp://host", "host", "anonymous", "anonymous@anonymous.com", 0, true, "", "", ""},
        {"ftps://me:pw@host:990/x/", "host:990", "me", "pw", 2, true, "/x/", "/", "x"},
        {"ftp://host//abs/", "host", "anonymous", "anonymous@anonymous.com", 0, true, "/abs/", "/", "abs"},
        {"dav://u:p@127.0.0.1:8080/dav/", "http://127.0.0.1:8080/dav/", "u", "p", 4, true, "/dav/", "/", "dav"},
        {"DAVS://h/a%20b", "https://h/a%20b", "", "", 4, true, "/a b", "/", "a b"},
        {"dav://h:81", "http://h:81/", "", "", 4, true, "", "", ""},
        {"davs://u:p@[::1]:8443/d/", "https://[::1]:8443/d/", "u", "p", 4, true, "/d/", "/", "d"},
    };
    for (const auto& c : cases) {
        const PendingURL pending = RecordForURL(std::string(c.url));
        EXPECT_STREQ(pending.record.addr.c_str(), c.addr) << c.url;
        EXPECT_STREQ(pending.record.user.c_str(), c.user) << c.url;
        EXPECT_STREQ(pending.record.pass.c_str(), c.pass) << c.url;
        EXPECT_EQ(pending.record.protocol, c.protocol) << c.url;
        EXPECT_EQ(pending.isFolder, c.folder) << c.url;
        EXPECT_EQ(pending.path, c.path) << c.url;
        EXPECT_STREQ(pending.record.proxy.c_str(), c.folderPart) << c.url;
        EXPECT_STREQ(pending.record.acc.c_str(), c.lastPart) << c.url;
        EXPECT_TRUE(pending.record.passive) << c.url;
        EXPECT_TRUE(pending.record.percent) << c.url;
    }
}

// The window opens the folder of the one rule for a URL's path.
TEST(URLEvent, AFolderURLOpensThePathFromTheServersTop) {
    MakeSharedTextConverters();
    for (const testsupport::SURLFolderCase& c : testsupport::kURLFolderCases) {
        const PendingURL pending = RecordForURL(std::string(c.url));
        EXPECT_TRUE(pending.isFolder) << c.url;
        EXPECT_EQ(pending.path, c.folder) << c.url;
    }
}

// An escape is decoded once: "%2541" names "%41", never "A", and "%252F" is
// a "%2F" in a name, never a separator; a URL read leniently (it holds a
// blank) gets the same.
TEST(URLEvent, EscapesInThePathAreDecodedOnce) {
    MakeSharedTextConverters();
    const struct {
        const char* url;
        bool folder;
        const char* path;
        const char* folderPart;
        const char* lastPart;
    } cases[] = {
        {"ftp://host/dir/%2541.txt", false, "", "/dir", "%41.txt"},
        {"ftp://host/%252F/", true, "/%2F/", "/", "%2F"},
        {"ftp://host/a%20b/caf%C3%A9/", true, "/a b/caf\xC3\xA9/", "/a b", "caf\xC3\xA9"},
        {"ftp://host/a b/%2541/", true, "/a b/%41/", "/a b", "%41"},
        {"ftp://host/a b/%2525.txt", false, "", "/a b", "%25.txt"},
    };
    for (const auto& c : cases) {
        const PendingURL pending = RecordForURL(std::string(c.url));
        EXPECT_EQ(pending.isFolder, c.folder) << c.url;
        EXPECT_EQ(pending.path, c.path) << c.url;
        EXPECT_STREQ(pending.record.proxy.c_str(), c.folderPart) << c.url;
        EXPECT_STREQ(pending.record.acc.c_str(), c.lastPart) << c.url;
    }
}

TEST(URLEvent, WithoutAURLTheRecordKeepsItsDefaultsAsAFile) {
    const PendingURL pending = RecordForURL(std::nullopt);
    EXPECT_FALSE(pending.isFolder);
    EXPECT_TRUE(pending.record.addr.IsEmpty());
}

}  // namespace

namespace {

// Only the schemes the program speaks are server URLs; any other would be read as a host named
// after its scheme ("http" on port 21).
TEST(URLEvent, OnlyTheProgramsOwnSchemesAreServerURLs) {
    const struct {
        const char* url;
        bool server;
    } cases[] = {
        {"ftp://host/", true},        {"FTP://host/", true},      {"ftps://h/", true},
        {"FTPS://u:p@h:990/x/", true}, {"sftp://me@h/", true},    {"dav://h/dav/", true},
        {"DAVS://h/", true},          {"http://h/dav/", false},   {"https://h/", false},
        {"file:///tmp/a", false},     {"ftpx://h/", false},       {"s3://bucket/", false},
        {"host/ftp://x", false},      {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsServerURL(c.url), c.server) << c.url;
    const std::string said = NotAServerURLText("http://u:secret@h/");
    EXPECT_NE(said.find("\"http://\""), std::string::npos) << said;
    EXPECT_EQ(said.find("secret"), std::string::npos) << said;
}

// The command line: the usage, the URLs to open, and the addresses refused
// by the one rule of IsServerURL (an S3 address included: its servers open
// from the address book).
TEST(URLEvent, TheCommandLineOpensServerURLsAndRefusesEveryOtherAddress) {
    const std::string overlong = "ftp://h/" + std::string(5000, 'a');
    const struct {
        std::vector<std::string> arguments;
        bool help;
        std::vector<std::string> urls;
        std::size_t refused;
    } cases[] = {
        {{}, false, {}, 0},
        {{"--help"}, true, {}, 0},
        {{"-h", "ftp://h/"}, true, {"ftp://h/"}, 0},
        {{"ftp://h/", "SFTP://me@h/x/"}, false, {"ftp://h/", "SFTP://me@h/x/"}, 0},
        {{"http://x"}, false, {}, 1},
        {{"s3://bucket/key"}, false, {}, 1},
        {{"ftp://h/", "file:///tmp/a"}, false, {"ftp://h/"}, 1},
        {{overlong}, false, {}, 1},
        // The toolkit's own options stay its own.
        {{"-platform", "offscreen", "-style=fusion"}, false, {}, 0},
    };
    for (const auto& c : cases) {
        const CommandLine line = ReadCommandLine(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front().substr(0, 20);
        EXPECT_EQ(line.help, c.help) << label;
        EXPECT_EQ(line.urls, c.urls) << label;
        EXPECT_EQ(line.refused.size(), c.refused) << label;
    }
    EXPECT_NE(ReadCommandLine({"s3://k:secret@b/"}).refused.front().find("\"s3://\""), std::string::npos);
    EXPECT_EQ(ReadCommandLine({"s3://k:secret@b/"}).refused.front().find("secret"), std::string::npos);
    EXPECT_NE(UsageText().find("usage: ostrel"), std::string::npos);
}

// "FTPS://" is explicit TLS as "ftps://" is, not a host named "FTPS".
TEST(URLEvent, TheTlsSchemeIsReadInAnyCase) {
    MakeSharedTextConverters();
    const PendingURL pending = RecordForURL(std::string("FTPS://me:pw@host:990/x/"));
    EXPECT_STREQ(pending.record.addr.c_str(), "host:990");
    EXPECT_EQ(pending.record.protocol, RecordForURL(std::string("ftps://me:pw@host:990/x/")).record.protocol);
    EXPECT_TRUE(pending.isFolder);
}

}  // namespace
