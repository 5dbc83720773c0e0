// The record and path a server URL hands to the program.
#include "app/URLEvent.h"

#include <gtest/gtest.h>

#include "core/MacFS.h"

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

TEST(URLEvent, WithoutAURLTheRecordKeepsItsDefaultsAsAFile) {
    const PendingURL pending = RecordForURL(std::nullopt);
    EXPECT_FALSE(pending.isFolder);
    EXPECT_TRUE(pending.record.addr.IsEmpty());
}

}  // namespace
