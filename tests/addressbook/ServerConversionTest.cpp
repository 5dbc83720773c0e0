// A server of the address book as the engine's connection record, field by
// field, and back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "addressbook/NServerNode1.h"
#include "addressbook/ServerConversion.h"

using plat::UString;

namespace {

// The fixed date makes a case's starting point the same on every run; fields a case does not touch
// hold what a freshly inserted server has.
SServerAttributes NewServer() { return SServerAttributes::Inserted(plat::Date{1000}); }

std::string Text(const CString& text) { return text.ToUTF8(); }

// One row of the table: set changes a new server before the conversion, check looks at the record
// that comes out. The text in what also becomes the name of the test, so two rows must still
// differ once punctuation and spaces have turned into underscores.
struct SFieldCase {
    const char* what;
    std::function<void(SServerAttributes&)> set;
    std::function<void(const CServerInfo&)> check;
};

// Googletest finds this through the argument's namespace, so it has to stay beside the struct.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const SFieldCase& c, std::ostream* os) { *os << c.what; }

class ServerToRecord : public ::testing::TestWithParam<SFieldCase> {};

TEST_P(ServerToRecord, SetsTheField) {
    SServerAttributes server = NewServer();
    // An ASSERT that fails inside a row's lambda leaves that lambda and not the test, so the
    // conversion and the check below still run and may report follow-up failures.
    GetParam().set(server);
    const SServerConversion converted =
        ServerInfoFromAttributes(server, EServerNameRule::kStoredServer, ABObjectID{EABEntity::Server, 7});
    // This holds for rows that set no address too: an empty address is converted, not refused. On
    // failure the streamed key names the message the user would have seen.
    EXPECT_TRUE(converted.CanConnect()) << converted.refusalKey;
    GetParam().check(converted.record);
}

// The permission rows work on masks in octal. A new server's 022 takes those bits from 0777 and
// leaves 0755, while the stored 01363 loses its bit 01000 and arrives as 0363.
const SFieldCase kFieldCases[] = {
    {"name", [](auto& s) { s.name = "Work"; s.address = "ftp.example.org"; },
     [](const CServerInfo& r) { EXPECT_EQ(Text(r.name), "Work"); EXPECT_EQ(Text(r.shortname), "Work"); }},
    {"empty name gives the address as name and short name", [](auto& s) { s.name = ""; s.address = "ftp.example.org"; },
     [](const CServerInfo& r) {
         // Under the stored-server rule the address stands in for the missing name. A record made
         // through NServerNode1 keeps the empty name, as a test further down shows.
         EXPECT_EQ(Text(r.name), "ftp.example.org");
         EXPECT_EQ(Text(r.shortname), "ftp.example.org");
     }},
    {"addr", [](auto& s) { s.address = "192.0.2.7"; }, [](const CServerInfo& r) { EXPECT_EQ(r.addr.str(), "192.0.2.7"); }},
    {"non-ASCII addr as UTF-8", [](auto& s) { s.address = "b\xC3\xBC" "cher.example"; },
     [](const CServerInfo& r) { EXPECT_EQ(r.addr.str(), "b\xC3\xBC" "cher.example"); }},
    {"user as UTF-8", [](auto& s) { s.user = "j\xC3\xBCrgen"; },
     [](const CServerInfo& r) { EXPECT_EQ(r.user.str(), "j\xC3\xBCrgen"); }},
    {"pass unscrambled, as UTF-8", [](auto& s) { ASSERT_TRUE(s.SetPlainPassword("s3cr\xE2\x82\xACt")); },
     [](const CServerInfo& r) { EXPECT_EQ(r.pass.str(), "s3cr\xE2\x82\xACt"); }},
    {"local and localset", [](auto& s) { s.lfolder = "/tmp"; },
     [](const CServerInfo& r) { EXPECT_TRUE(r.localset); EXPECT_EQ(r.local.path, "/tmp"); }},
    {"a local folder that is gone leaves no local folder", [](auto& s) { s.lfolder = "/nonexistent/ostrel-test"; },
     [](const CServerInfo& r) { EXPECT_FALSE(r.localset); EXPECT_EQ(r.local, CServerInfo().local); }},
    {"empty lfolder leaves no local folder", [](auto& s) { s.lfolder = ""; },
     [](const CServerInfo& r) { EXPECT_FALSE(r.localset); EXPECT_EQ(r.local, CServerInfo().local); }},
    {"remote", [](auto& s) { s.rfolder = "/pub/files"; }, [](const CServerInfo& r) { EXPECT_EQ(Text(r.remote), "/pub/files"); }},
    {"passive", [](auto& s) { s.passive = false; }, [](const CServerInfo& r) { EXPECT_FALSE(r.passive); }},
    {"unicode", [](auto& s) { s.encoding = 0x0500; }, [](const CServerInfo& r) { EXPECT_EQ(r.unicode, 0x0500u); }},
    {"percent", [](auto& s) { s.convertNN = true; }, [](const CServerInfo& r) { EXPECT_TRUE(r.percent); }},
    {"alive", [](auto& s) { s.keepAlive = true; }, [](const CServerInfo& r) { EXPECT_TRUE(r.alive); }},
    {"keepsec", [](auto& s) { s.keepAliveVal = 30; }, [](const CServerInfo& r) { EXPECT_EQ(r.keepsec, 30); }},
    {"fire when proxySet", [](auto& s) { s.proxy = 3; s.proxySet = true; }, [](const CServerInfo& r) { EXPECT_EQ(r.fire, 3); }},
    {"no proxy gives fire 0, the proxy text all the same",
     [](auto& s) { s.proxy = 3; s.proxySet = false; ASSERT_TRUE(s.SetPlainProxyVal("gate@me:pw")); },
     [](const CServerInfo& r) { EXPECT_EQ(r.fire, 0); EXPECT_EQ(r.proxy.str(), "gate@me:pw"); }},
    {"getfile", [](auto& s) { s.getFilePath = "/pub/a.txt"; }, [](const CServerInfo& r) { EXPECT_EQ(Text(r.getfile), "/pub/a.txt"); }},
    {"protocol", [](auto& s) { s.protocol = 1; }, [](const CServerInfo& r) { EXPECT_EQ(r.protocol, 1); }},
    {"setperm", [](auto& s) { s.chmod = true; }, [](const CServerInfo& r) { EXPECT_TRUE(r.setperm); }},
    {"permval of a new server is the mask 022, which sets 755", [](auto&) {},
     [](const CServerInfo& r) { EXPECT_EQ(r.permval, 022); }},
    {"permval is the stored mask, its nine permission bits only", [](auto& s) { s.chmodVal = 01363; },
     [](const CServerInfo& r) { EXPECT_EQ(r.permval, 0363); }},
    {"a damaged proxy text of a proxy that is off is left out", [](auto& s) { s.proxyVal = plat::Data{'$', '#', '#'}; },
     [](const CServerInfo& r) { EXPECT_EQ(r.fire, 0); EXPECT_EQ(r.proxy.str(), ""); }},
    {"protc", [](auto& s) { s.protC = true; }, [](const CServerInfo& r) { EXPECT_TRUE(r.protc); }},
    {"HttpUrl", [](auto& s) { s.http = "https://files.example.org/"; },
     [](const CServerInfo& r) { EXPECT_EQ(r.HttpUrl.str(), "https://files.example.org/"); }},
    {"OSType", [](auto& s) { s.osType = 2; }, [](const CServerInfo& r) { EXPECT_EQ(r.OSType, 2); }},
    {"address-book object", [](auto&) {},
     [](const CServerInfo& r) { EXPECT_EQ(ABObjectOf(r), (ABObjectID{EABEntity::Server, 7})); }},
    {"unset texts become empty", [](auto&) {},
     [](const CServerInfo& r) {
         EXPECT_EQ(r.addr.str(), "");
         EXPECT_EQ(r.user.str(), "");
         EXPECT_EQ(r.pass.str(), "");
         EXPECT_EQ(r.proxy.str(), "");
         EXPECT_EQ(r.HttpUrl.str(), "");
         // An empty text must still be an object, so the pointer is checked before the content.
         // The ASSERT leaves the lambda on null, before the next line reads the text.
         ASSERT_NE(r.remote.Get(), nullptr);
         EXPECT_EQ(Text(r.remote), "");
         ASSERT_NE(r.getfile.Get(), nullptr);
         // No row sets an icon, so its presence is what counts here, not its content.
         ASSERT_NE(r.icon.Get(), nullptr);
     }},
    {"fields the address book has not keep their defaults", [](auto&) {},
     [](const CServerInfo& r) {
         // Compared with written-out values and not with a fresh CServerInfo, so a changed default
         // in the record itself fails here too.
         EXPECT_EQ(r.acc.str(), "");
         EXPECT_FALSE(r.remember);
         EXPECT_FALSE(r.listla);
         EXPECT_EQ(r.favorid, 0);
         EXPECT_EQ(r.index, 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(EveryField, ServerToRecord, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<SFieldCase>& info) {
                             // Googletest takes letters, digits and underscores in a parameter
                             // name. "non-ASCII addr as UTF-8" becomes "non_ASCII_addr_as_UTF_8".
                             std::string name;
                             // The cast to unsigned char matters: std::isalnum is undefined for a
                             // negative char.
                             for (const char* c = info.param.what; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Here what is used as the test name unchanged, so it must consist of letters, digits and
// underscores. The key is the message expected, and field names the attribute that is to blame.
struct SRefusalCase {
    const char* what;
    std::function<void(SServerAttributes&)> set;
    const char* key;
    const char* field;
};

void PrintTo(const SRefusalCase& c, std::ostream* os) { *os << c.what; }

class UnsendableServer : public ::testing::TestWithParam<SRefusalCase> {};

// A text the engine cannot send is refused with a message, never sent cut or empty.
TEST_P(UnsendableServer, IsRefusedWithAMessage) {
    SServerAttributes server = NewServer();
    // A usable address comes first, so the field the case spoils is the one reason for a refusal.
    // The address case writes over it.
    server.address = "ftp.example.org";
    GetParam().set(server);
    const SServerConversion converted = ServerInfoFromAttributes(server, EServerNameRule::kStoredServer, std::nullopt);
    EXPECT_FALSE(converted.CanConnect());
    EXPECT_EQ(converted.refusalKey, GetParam().key);
    EXPECT_EQ(converted.refusedField, GetParam().field);
}

// The explicit lengths matter: built from the bare literal, "ftp\0evil" would end at the null and
// be the harmless "ftp", while length 8 keeps the null and the four characters after it. The proxy
// row switches the proxy on, because the same damaged bytes are let through when it is off.
INSTANTIATE_TEST_SUITE_P(
    Fields, UnsendableServer,
    ::testing::Values(
        SRefusalCase{"address", [](auto& s) { s.address = std::string("ftp\0evil", 8); }, kMsgServerTextUnusable, "address"},
        SRefusalCase{"user", [](auto& s) { s.user = std::string("me\0", 3); }, kMsgServerTextUnusable, "user"},
        SRefusalCase{"password", [](auto& s) { s.password = plat::Data{'$', '!', '!', '!'}; }, kMsgServerSecretDamaged, "password"},
        SRefusalCase{"proxy", [](auto& s) { s.proxySet = true; s.proxyVal = plat::Data{'$', '#', '#'}; },
                     kMsgServerSecretDamaged, "proxy"}),
    [](const ::testing::TestParamInfo<SRefusalCase>& info) { return std::string(info.param.what); });

TEST(ServerConversion, RecordAsIsKeepsItsOwnNameAndHasNoObject) {
    NServerNode1 node;
    node.setName("");
    node.setAddress("192.0.2.9");
    const SServerConversion converted = node.CServerInfo();
    EXPECT_EQ(Text(converted.record.name), "");
    EXPECT_EQ(converted.record.addr.str(), "192.0.2.9");
    EXPECT_FALSE(ABObjectOf(converted.record).has_value());
}

// Every field set to something other than its default survives the way there and back.
TEST(ServerConversion, RoundTripsEveryField) {
    // Default attributes and not NewServer(), because at the end the attributes rebuilt from the
    // record have to equal these as a whole.
    SServerAttributes server;
    server.name = "N\xC3\xA4me";
    server.address = "ftp.example.org";
    server.user = "j\xC3\xBCrgen";
    ASSERT_TRUE(server.SetPlainPassword("pa\xC3\x9F"));
    server.rfolder = "/pub";
    // This folder has to exist on the machine: one that is gone is dropped on the way to the
    // record and could not come back.
    server.lfolder = "/tmp";
    server.protocol = 2;
    server.passive = true;
    server.protC = true;
    server.proxy = 4;
    // With the switch off the record would hold fire 0, and the proxy number 4 would be lost on
    // the way.
    server.proxySet = true;
    ASSERT_TRUE(server.SetPlainProxyVal("gate@me:pw"));
    server.keepAlive = true;
    server.keepAliveVal = 45;
    server.convertNN = true;
    server.chmod = true;
    server.chmodVal = 0133;  // the mask that sets 644
    server.osType = 3;
    server.http = "https://example.org/";
    server.encoding = 0x0201;
    server.getFilePath = "/pub/x";

    const CServerInfo record = ServerInfoFromAttributes(server, EServerNameRule::kStoredServer, std::nullopt).record;
    const SServerAttributes back = AttributesFromServerInfo(record);
    EXPECT_EQ(back.name, server.name);
    EXPECT_EQ(back.address, server.address);
    EXPECT_EQ(back.user, server.user);
    // The two secrets are compared unscrambled, as equal plain texts need not have equal stored
    // bytes.
    EXPECT_EQ(back.PlainPassword(), server.PlainPassword());
    EXPECT_EQ(back.PlainProxyVal(), server.PlainProxyVal());
    // The copy takes over the original's scrambled bytes, whose plain texts were compared above.
    // One comparison then covers the remaining fields, so a field added to the attributes but
    // forgotten in the conversion can show up here.
    SServerAttributes comparable = back;
    comparable.password = server.password;
    comparable.proxyVal = server.proxyVal;
    EXPECT_EQ(comparable, server);
}

TEST(ServerConversion, BytesThatAreNotUTF8ComeBackAsMacRomanText) {
    CServerInfo record;
    // A lone 0x8A is a continuation byte and so no valid UTF-8, which sends the text down the Mac
    // OS Roman path. The letter is U+00E4, in UTF-8 the two bytes C3 A4 expected below.
    record.user = "\x8A";  // Mac OS Roman a-umlaut
    EXPECT_EQ(AttributesFromServerInfo(record).user, "\xC3\xA4");
}

}  // namespace
