// The in-memory server record: equality by name, the display text and the
// keyed archive.
#include <gtest/gtest.h>

#include <unordered_set>

#include "addressbook/NServerNode1.h"

namespace {

NServerNode1 Record(const char* name, const char* address) {
    NServerNode1 node;
    node.setName(name);
    node.setAddress(address);
    return node;
}

TEST(NServerNode1, RecordsWithTheSameNameAreEqualWhateverTheirAddress) {
    const NServerNode1 first = Record("office", "192.0.2.1");
    const NServerNode1 second = Record("office", "192.0.2.2");
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first == Record("home", "192.0.2.1"));
    std::unordered_set<NServerNode1, NServerNode1Hash> set{first};
    set.insert(second);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->address(), "192.0.2.1");
}

TEST(NServerNode1, ANewRecordIsDatedAndHasNothingElse) {
    const NServerNode1 node;
    EXPECT_TRUE(node.Attributes().date.has_value());
    // Works on a copy, because the node is const, and drops the date so that the rest can be
    // compared with default attributes in one step.
    SServerAttributes undated = node.Attributes();
    undated.date.reset();
    EXPECT_EQ(undated, SServerAttributes());
}

TEST(NServerNode1, DisplayTextShowsTheAddressWhenTheNameIsEmpty) {
    EXPECT_EQ(Record("office", "192.0.2.1").nameAddress(), "office\n192.0.2.1");
    EXPECT_EQ(Record("", "192.0.2.1").nameAddress(), "192.0.2.1\n192.0.2.1");
    // With neither name nor address, both halves are empty and just the separating line break is
    // left.
    NServerNode1 nothing;
    EXPECT_EQ(nothing.nameAddress(), "\n");
}

TEST(NServerNode1, EntriesWithFixedMenuTagsCannotBeRemoved) {
    NServerNode1 node;
    // The two values sit on either side of the limit: 899 may still be removed, 900 may not.
    node.Attributes().proxy = 899;
    EXPECT_TRUE(node.canRemove());
    node.Attributes().proxy = 900;
    EXPECT_FALSE(node.canRemove());
}

TEST(NServerNode1, ArchiveRoundTripsEveryAttribute) {
    // The name holds a two-byte UTF-8 character, so the round trip covers text beyond ASCII as
    // well.
    NServerNode1 node = Record("N\xC3\xA4me", "ftp.example.org");
    SServerAttributes& a = node.Attributes();
    a.user = "me";
    ASSERT_TRUE(a.SetPlainPassword("secret"));
    a.rfolder = "/pub";
    a.lfolder = "/tmp";
    a.protocol = 34;
    a.passive = true;
    a.proxy = 1001;
    a.proxySet = true;
    ASSERT_TRUE(a.SetPlainProxyVal("h@u:p"));
    a.keepAlive = true;
    a.keepAliveVal = 60;
    a.convertNN = true;
    a.chmod = true;
    a.chmodVal = 700;
    a.osType = 2;
    a.http = "http://example.org/";
    a.encoding = 3;
    a.getFilePath = "/x";
    a.protC = true;
    a.date = plat::Date{12345.5};
    // Children and parent are set so that the test can show they stay out of the archive: the
    // decoded node has neither.
    node.children.emplace();
    NServerNode1 parent;
    node.parent = &parent;

    const plat::Dictionary archive = node.Encode();
    for (const char* key : {"address", "name", "user", "password", "rfolder", "lfolder", "protocol", "passive",
                            "proxy", "proxySet", "proxyVal", "keepAlive", "keepAliveVal", "convertNN", "chmod",
                            "chmodVal", "osType", "http", "encoding", "getFilePath", "protC", "date"})
        EXPECT_EQ(archive.count(key), 1u) << key;
    // Together with the loop over the 22 keys, this count proves that nothing else is written.
    EXPECT_EQ(archive.size(), 22u);

    const NServerNode1 read = NServerNode1::Decode(archive);
    EXPECT_EQ(read.Attributes(), node.Attributes());
    EXPECT_FALSE(read.children.has_value());
    EXPECT_EQ(read.parent, nullptr);
}

// A value of the wrong kind is skipped without failing the whole decode: a number as name, text as
// protocol, plain text as password. The flag is more lenient, as the number 1 is read as true.
TEST(NServerNode1, ArchiveValuesOfAnotherKindAreLeftUnset) {
    const plat::Dictionary archive{{"name", plat::Value(7)}, {"protocol", plat::Value("one")},
                                   {"password", plat::Value("plain")}, {"passive", plat::Value(1)}};
    const NServerNode1 read = NServerNode1::Decode(archive);
    EXPECT_FALSE(read.name().has_value());
    EXPECT_EQ(read.Attributes().protocol, 0);
    EXPECT_FALSE(read.Attributes().password.has_value());
    EXPECT_TRUE(read.Attributes().passive);
}

}  // namespace
