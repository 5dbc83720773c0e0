/*
 * Checks the server record and the two stored forms it is written to and read from: a dictionary
 * with a key for each value, and a binary run of length-prefixed entries. FullRecord supplies a
 * filled record, the small helpers write it out and read it back, and ExpectSameCarriedFields or
 * ExpectDefaults compares the result. The forms differ in details that stored data depends on,
 * such as unset names and the listla flag, so each has its own tests. The binary tests also cover
 * older, cut, damaged and random input. Both writers can refuse a record, which the helpers report
 * as a test failure.
 */
#include "core/ServerInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Codecs.h"
#include "core/MacFS.h"

namespace {

using plat::Data;
using plat::UString;

UString U(const char* utf8) {
    return UString::Lit(utf8);
}

// A folder that exists on every machine the tests run on.
constexpr const char* kLocalFolder = "/tmp";

// Every field away from its default; the golden binary file holds this record.
CServerInfo FullRecord() {
    // The expected bytes in the dictionary test and the golden file both follow from these values,
    // so a change here has to be made in both places too.
    CServerInfo r;
    r.name = U("B\xC3\xBCro \xF0\x9F\x97\x84");  // a letter outside ASCII and one outside the BMP
    r.addr = "ftp.example.org";
    r.user = "anna";
    r.pass = "s3cret:pass";
    r.acc = "acct-7";
    // The literal is split because a hex escape takes in as many hex digits as follow: without the
    // break, the b and e of "ber" would become part of the escape.
    r.remote = U("/pub/\xC3\x9C" "ber");
    EXPECT_TRUE(CMacFS::NSPathToSpec(U(kLocalFolder), r.local));
    r.passive = false;
    // Stores 0x03FF in fire: the method in the low byte and the extended method 3 in the high
    // byte. Only the low byte survives being stored.
    r.SetPxMethod(kProxyTryAll, 3);
    r.remember = true;
    r.unicode = 0x0201;  // ISO Latin-1
    r.percent = true;
    r.alive = true;
    r.keepsec = 300;
    r.listla = true;
    r.proxy = "proxy.example.org@puser:ppass";
    r.getfile = U("/home/anna/book.ab");
    r.icon = U("ftpIcon");
    // Four different bytes, so that a wrong byte order in a stored form shows up.
    r.index = 0x01020304;
    r.localset = true;
    r.protocol = kProtocolFTPS;
    r.setperm = true;
    // Octal: 027 is 23, which is stored as the bytes 0x17 0x00.
    r.permval = 027;
    r.shortname = U("B\xC3\xBCro");
    r.protc = true;
    r.HttpUrl = "https://files.example.org/";
    r.OSType = kSrvTypeDOS;
    return r;
}

// Writes the binary form and checks that the length reported separately agrees with the bytes. A
// refused record fails the test here, so tests that expect a refusal call BinaryDescription
// themselves.
Data Binary(const CServerInfo& record) {
    Data bytes;
    unsigned short length = 0;
    EXPECT_TRUE(record.BinaryDescription(bytes, length));
    EXPECT_EQ(length, bytes.size());
    return bytes;
}

// The constructor gives no sign of damaged input; ReadsCleanly is there for tests that need to
// know.
CServerInfo FromBinary(const Data& bytes) {
    return CServerInfo(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

// Tells whether the reader accepts the bytes as a whole; the record it fills is thrown away.
bool ReadsCleanly(const Data& bytes) {
    CServerInfo record;
    return record.ReadBinaryDescription(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<unsigned>(bytes.size()));
}

// On failure this notes the error and goes on with an empty dictionary, so the caller's own checks
// still run.
plat::Dictionary Dictionary(const CServerInfo& record) {
    std::optional<plat::Dictionary> d = record.Description();
    EXPECT_TRUE(d.has_value());
    return d.value_or(plat::Dictionary{});
}

// End offsets of each entry of a binary record, first entry first.
std::vector<std::size_t> EntryEnds(const Data& bytes) {
    // Each entry is a four-byte count, lowest byte first, followed by that many bytes. A record
    // starting 03 00 00 00 with three bytes after it has its first end at 7. The count is not
    // checked against the size, so for a damaged record the last offset can lie beyond the buffer.
    std::vector<std::size_t> ends;
    std::size_t position = 0;
    while (position + 4 <= bytes.size()) {
        const std::size_t count = bytes[position] | bytes[position + 1] << 8 | bytes[position + 2] << 16 |
                                  static_cast<std::size_t>(bytes[position + 3]) << 24;
        // The fourth byte is widened before its shift, because shifting a value of 0x80 or more by
        // 24 would not fit in an int.
        position += 4 + count;
        ends.push_back(position);
    }
    return ends;
}

// The length must not exceed the size of the bytes, or the end iterator would lie outside them.
Data Cut(const Data& bytes, std::size_t length) {
    return Data(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

// The fields both forms carry back unchanged (not listla, favorid or the
// extended proxy method).
void ExpectSameCarriedFields(const CServerInfo& a, const CServerInfo& b) {
    EXPECT_TRUE(a.name == b.name);
    EXPECT_EQ(a.addr, b.addr);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.pass, b.pass);
    EXPECT_EQ(a.acc, b.acc);
    EXPECT_TRUE(a.remote == b.remote);
    // Only the path is compared, not the volume number.
    EXPECT_EQ(a.local.path, b.local.path);
    EXPECT_EQ(a.passive, b.passive);
    // The high byte holds the extended proxy method, which neither stored form carries, so it is
    // masked out on both sides.
    EXPECT_EQ(a.fire & 0xFF, b.fire & 0xFF);
    EXPECT_EQ(a.remember, b.remember);
    EXPECT_EQ(a.unicode, b.unicode);
    EXPECT_EQ(a.percent, b.percent);
    EXPECT_EQ(a.alive, b.alive);
    EXPECT_EQ(a.keepsec, b.keepsec);
    EXPECT_EQ(a.proxy, b.proxy);
    EXPECT_TRUE(a.getfile == b.getfile);
    EXPECT_TRUE(a.icon == b.icon);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.localset, b.localset);
    EXPECT_EQ(a.protocol, b.protocol);
    EXPECT_EQ(a.setperm, b.setperm);
    EXPECT_EQ(a.permval, b.permval);
    EXPECT_TRUE(a.shortname == b.shortname);
    EXPECT_EQ(a.protc, b.protc);
    EXPECT_EQ(a.HttpUrl, b.HttpUrl);
    EXPECT_EQ(a.OSType, b.OSType);
}

void ExpectDefaults(const CServerInfo& r) {
    EXPECT_EQ(r.ABObject(), nullptr);
    // A null Get means the name was never set. That differs from an empty string, which is the
    // default of remote, getfile and icon, and the dictionary form depends on the difference.
    EXPECT_EQ(r.name.Get(), nullptr);
    EXPECT_EQ(r.addr, "");
    EXPECT_EQ(r.user, "");
    EXPECT_EQ(r.pass, "");
    EXPECT_EQ(r.acc, "");
    EXPECT_TRUE(r.remote == U(""));
    EXPECT_EQ(r.local.volume, 0);
    EXPECT_TRUE(r.passive);
    EXPECT_EQ(r.fire, 0);
    EXPECT_FALSE(r.remember);
    EXPECT_EQ(r.unicode, 0x08000100u);
    EXPECT_FALSE(r.percent);
    EXPECT_FALSE(r.alive);
    EXPECT_EQ(r.keepsec, 90);
    EXPECT_FALSE(r.listla);
    EXPECT_EQ(r.proxy, "");
    EXPECT_EQ(r.favorid, 0);
    EXPECT_TRUE(r.getfile == U(""));
    EXPECT_TRUE(r.icon == U(""));
    EXPECT_EQ(r.index, 0);
    EXPECT_FALSE(r.localset);
    EXPECT_EQ(r.protocol, 0);
    EXPECT_FALSE(r.setperm);
    // 18 is octal 022.
    EXPECT_EQ(r.permval, 18);
    EXPECT_EQ(r.shortname.Get(), nullptr);
    EXPECT_FALSE(r.protc);
    EXPECT_EQ(r.HttpUrl, "");
    EXPECT_EQ(r.OSType, 1);
}

// A file that cannot be opened gives empty data and no error, so the caller has to check for that.
Data ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// --- Defaults, copies, proxy fields ---

TEST(ServerInfo, FreshRecordHoldsTheDefaults) {
    ExpectDefaults(CServerInfo());
    // Init has to undo a record whose fields were filled, not just leave a fresh one alone.
    CServerInfo changed = FullRecord();
    changed.Init();
    ExpectDefaults(changed);
}

TEST(ServerInfo, CopiesShareTheAddressBookObjectButNotFavorid) {
    auto entry = std::make_shared<int>(7);
    CServerInfo original = FullRecord();
    original.SetABObject(entry);
    original.favorid = 99;
    {
        CServerInfo copy(original);
        EXPECT_EQ(copy.ABObject(), entry.get());
        // The three owners are entry itself, original and copy; assigned adds the fourth below.
        EXPECT_EQ(entry.use_count(), 3);
        // The copy constructor starts favorid at 0, while assignment leaves the target's own
        // value, here 5, in place.
        EXPECT_EQ(copy.favorid, 0);
        ExpectSameCarriedFields(copy, original);
        EXPECT_EQ(copy.fire, original.fire);
        EXPECT_EQ(copy.listla, original.listla);

        CServerInfo assigned;
        assigned.favorid = 5;
        assigned = original;
        EXPECT_EQ(assigned.favorid, 5);
        EXPECT_EQ(entry.use_count(), 4);
        assigned = CServerInfo();  // releases the reference it replaces
        EXPECT_EQ(entry.use_count(), 3);
    }
    // Both copies have gone out of scope, leaving entry and original.
    EXPECT_EQ(entry.use_count(), 2);
    original.SetABObject(nullptr);
    EXPECT_EQ(entry.use_count(), 1);
}

// The host ends at the first "@" and the user at the first ":" after it, so further signs belong
// to the password: "px@u:pa:ss@x" gives the password "pa:ss@x".
TEST(ServerInfo, SplitsTheProxyText) {
    struct Case {
        const char* proxy;
        bool ok;
        const char* host;
        const char* user;
        const char* password;
    };
    const std::vector<Case> cases = {
        {"proxy.example.org@puser:ppass", true, "proxy.example.org", "puser", "ppass"},
        {"h@u:p", true, "", "u", "p"},              // one character is no host
        {"px@:secret", true, "px", "", "secret"},   // nothing between "@" and ":"
        {"px@u:pa:ss@x", true, "px", "u", "pa:ss@x"},
        {"no-at-sign:here", false, "<old>", "<old>", "<old>"},
        {"px@no-colon", false, "px", "<old>", "<old>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy);
        CServerInfo r;
        r.proxy = c.proxy;
        // The outputs are filled beforehand to show which ones a failed split touches. Without an
        // "@" none is written; without a ":" the host has already been set when the call returns
        // false.
        XString host("<old>"), user("<old>"), password("<old>");
        EXPECT_EQ(r.GetProxyInfo(host, user, password), c.ok);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
    }
}

TEST(ServerInfo, SetProxyInfoJoinsTheParts) {
    CServerInfo r;
    EXPECT_TRUE(r.SetProxyInfo("gate.example.org", "me", "pw"));
    EXPECT_EQ(r.proxy, "gate.example.org@me:pw");
    // Null parts count as empty, but both separators are still written.
    EXPECT_TRUE(r.SetProxyInfo(nullptr, nullptr, nullptr));
    EXPECT_EQ(r.proxy, "@:");
}

TEST(ServerInfo, ProxyMethodKeepsTheExtendedMethodInTheHighByte) {
    CServerInfo r;
    r.SetPxMethod(kProxyTryAll, 3);
    // 3 << 8 gives 0x0300, and kProxyTryAll fills the low byte with 0xFF.
    EXPECT_EQ(r.fire, 0x03FF);
    EXPECT_EQ(CServerInfo::ConvertPxMethod(kProxyTryAll, 3), 0x03FF);
    unsigned extended = 0;
    EXPECT_EQ(r.GetPxMethod(&extended), kProxyTryAll);
    EXPECT_EQ(extended, 3u);
    EXPECT_EQ(r.GetPxMethod(nullptr), kProxyTryAll);

    r.SetPxMethod(static_cast<std::uint16_t>(0x0402));  // extended part ignored below 255
    extended = 77;
    // The low byte of 0x0402 is method 2. Since that is not kProxyTryAll, the high byte 4 is not
    // reported and the caller's 77 stays.
    EXPECT_EQ(r.GetPxMethod(&extended), 2u);
    EXPECT_EQ(extended, 77u);
}

// --- Dictionary form ---

TEST(ServerInfoDictionary, FreshRecordLeavesUnsetNamesOut) {
    const plat::Dictionary d = Dictionary(CServerInfo());
    // Two fewer than the 28 keys of a full record, because the unset name and shortname get no
    // key. Empty strings that count as set do get one.
    EXPECT_EQ(d.size(), 26u);
    EXPECT_EQ(d.count("name"), 0u);
    EXPECT_EQ(d.count("shortname"), 0u);
    for (const char* key : {"getfile", "icon", "remote", "local"}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(d.count(key), 1u);
        ASSERT_NE(d.at(key).AsString(), nullptr);
        EXPECT_TRUE(d.at(key).AsString()->Empty());
    }
}

TEST(ServerInfoDictionary, WritesEachValueWithItsWidth) {
    const plat::Dictionary d = Dictionary(FullRecord());
    // The expected account is scrambled with the same codec the record uses, so the row checks
    // that the scrambling is applied, not what it yields.
    XString scrambledAccount("acct-7");
    ASSERT_TRUE(EncodePass(scrambledAccount));
    struct Row {
        const char* key;
        Data bytes;
    };
    // Numbers are stored lowest byte first in the width of their field: keepsec 300 is 0x012C and
    // becomes 2C 01. The method loses its high byte, so 0x03FF is stored as the single byte FF.
    const std::vector<Row> rows = {
        {"addr", Data{'f', 't', 'p', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'o', 'r', 'g'}},
        {"pass", XString("s3cret:pass").Description()},
        {"acc", scrambledAccount.Description()},
        {"passive", Data{0}},
        {"fire", Data{0xFF}},
        {"remember", Data{1}},
        {"unicode", Data{0x01, 0x02, 0x00, 0x00}},
        {"keepsec", Data{0x2C, 0x01}},
        {"listla", Data{1}},
        {"favorid", Data(8, 0)},
        {"index", Data{0x04, 0x03, 0x02, 0x01}},
        {"protocol", Data{0x02, 0x00}},
        {"permval", Data{0x17, 0x00}},
        {"protc", Data{1}},
        {"OSType", Data{0x02, 0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_EQ(d.count(row.key), 1u);
        ASSERT_NE(d.at(row.key).AsData(), nullptr);
        EXPECT_EQ(*d.at(row.key).AsData(), row.bytes);
    }
    EXPECT_EQ(d.size(), 28u);
    // Names and paths are stored as strings rather than data, so the loop above cannot check them.
    EXPECT_EQ(*d.at("name").AsString(), U("B\xC3\xBCro \xF0\x9F\x97\x84"));
    EXPECT_EQ(*d.at("local").AsString(), U(kLocalFolder));
}

TEST(ServerInfoDictionary, RoundTripsTheRecord) {
    const CServerInfo original = FullRecord();
    const CServerInfo back(Dictionary(original));
    ExpectSameCarriedFields(back, original);
    EXPECT_EQ(back.fire, kProxyTryAll);  // the extended method does not travel
    EXPECT_FALSE(back.listla);           // written but never applied
    EXPECT_EQ(back.favorid, 0);
    EXPECT_EQ(back.ABObject(), nullptr);
}

// The account is scrambled for the output only. If writing changed the record itself, the second
// pass would scramble the scrambled text and the two dictionaries would differ.
TEST(ServerInfoDictionary, WritingTwiceGivesTheSameAndKeepsThePlainAccount) {
    const CServerInfo r = FullRecord();
    EXPECT_TRUE(Dictionary(r) == Dictionary(r));
    EXPECT_EQ(r.acc, "acct-7");
}

// A value of the wrong kind is treated like a missing key: it is ignored, and the rest of the
// record is still read.
TEST(ServerInfoDictionary, WrongKindsAndMissingKeysKeepDefaults) {
    plat::Dictionary d;
    d["name"] = Data{'x'};                  // data where a string belongs
    d["addr"] = U("host");                  // string where data belongs
    d["passive"] = U("0");
    d["unicode"] = 5;                       // a number, not data
    d["local"] = Data{'/'};
    ExpectDefaults(CServerInfo(plat::Value(d)));
    ExpectDefaults(CServerInfo(plat::Value(U("not a dictionary"))));
    ExpectDefaults(CServerInfo(plat::Value()));
}

TEST(ServerInfoDictionary, ShortNumbersReplaceOnlyTheLowBytes) {
    plat::Dictionary d;
    d["unicode"] = Data{0x01};
    d["keepsec"] = Data{0x05};
    d["index"] = Data{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};  // longer than the field
    d["passive"] = Data{};
    const CServerInfo r{plat::Value(d)};
    // Only the lowest byte of the default 0x08000100 is replaced, by 0x01. In the same way keepsec
    // goes from 0x005A to 0x0005.
    EXPECT_EQ(r.unicode, 0x08000101u);
    EXPECT_EQ(r.keepsec, 5);
    // The first four bytes fill the field, lowest first; 05 and 06 are ignored.
    EXPECT_EQ(r.index, 0x04030201);
    // Empty data replaces nothing, so the default true remains.
    EXPECT_TRUE(r.passive);
}

TEST(ServerInfoDictionary, ReadsTheOlderAccountForms) {
    plat::Dictionary d;
    // A leading star marks text whose bytes are each combined with 0x6B by exclusive or; doing it
    // again gives back "se". Text without a mark is taken as it stands.
    d["acc"] = Data{'*', 's' ^ 0x6B, 'e' ^ 0x6B};
    EXPECT_EQ(CServerInfo(plat::Value(d)).acc, "se");
    d["acc"] = Data{'p', 'l', 'a', 'i', 'n'};
    EXPECT_EQ(CServerInfo(plat::Value(d)).acc, "plain");
}

TEST(ServerInfoDictionary, MissingFolderLeavesLocalAtDefault) {
    plat::Dictionary d = Dictionary(FullRecord());
    d["local"] = U("/no/such/folder/for/this/test");
    const CServerInfo r{plat::Value(d)};
    EXPECT_EQ(r.local.volume, 0);
    EXPECT_TRUE(r.localset);  // travels as its own value
}

TEST(ServerInfoDictionary, RefusesAnAccountTooLongToScramble) {
    CServerInfo r;
    r.acc = std::string(kMaxPassLength + 1, 'a').c_str();
    EXPECT_FALSE(r.Description().has_value());
    // Both outputs start with leftovers, to show that a refusal clears them and does not hand back
    // stale bytes.
    Data bytes{1, 2, 3};
    unsigned short length = 9;
    EXPECT_FALSE(r.BinaryDescription(bytes, length));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(length, 0);
}

// --- Binary form ---

TEST(ServerInfoBinary, MatchesTheGoldenFile) {
    const Data golden = ReadFile(std::string(OSTREL_TEST_DATA_DIR) + "/serverinfo.bin");
    ASSERT_FALSE(golden.empty());
    // A round trip alone would not notice the writer and the reader changing together; stored
    // records depend on these exact bytes.
    EXPECT_EQ(Binary(FullRecord()), golden);
    EXPECT_EQ(EntryEnds(golden).size(), 28u);
    EXPECT_EQ(EntryEnds(golden).back(), golden.size());
}

TEST(ServerInfoBinary, RoundTripsTheRecord) {
    const CServerInfo original = FullRecord();
    const Data bytes = Binary(original);
    ASSERT_TRUE(ReadsCleanly(bytes));
    const CServerInfo back = FromBinary(bytes);
    ExpectSameCarriedFields(back, original);
    EXPECT_EQ(back.fire, kProxyTryAll);
    EXPECT_TRUE(back.listla);  // unlike the dictionary form
    EXPECT_EQ(back.favorid, 0);
    // Writing the record that was read gives the same bytes, so nothing in the binary form is lost
    // by loading and saving it.
    EXPECT_EQ(Binary(back), bytes);
    EXPECT_EQ(original.acc, "acct-7");
}

TEST(ServerInfoBinary, FreshRecordHasAnEmptyNameEntry) {
    const Data bytes = Binary(CServerInfo());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Data(bytes.begin(), bytes.begin() + 4), (Data{0, 0, 0, 0}));
    const CServerInfo back = FromBinary(bytes);
    // A count of zero is all the binary form has for a name, so unset and empty look alike and
    // both come back as empty.
    ASSERT_NE(back.name.Get(), nullptr);  // read back as set, not unset
    EXPECT_TRUE(back.name.Get()->Empty());
}

// The first 25 entries are required. Entries 26 to 28, which hold protc, HttpUrl and OSType, may
// be missing from the end, and their fields then keep the defaults. A new entry can therefore only
// go at the end, or older records would be misread.
TEST(ServerInfoBinary, OlderRecordsReadWithDefaults) {
    const Data full = Binary(FullRecord());
    const std::vector<std::size_t> ends = EntryEnds(full);
    ASSERT_EQ(ends.size(), 28u);
    struct Case {
        std::size_t entries;
        bool protc;
        const char* httpUrl;
        std::int16_t osType;
    };
    const std::vector<Case> cases = {
        {25, false, "", kSrvTypeUnix},
        {26, true, "", kSrvTypeUnix},
        {27, true, "https://files.example.org/", kSrvTypeUnix},
        {28, true, "https://files.example.org/", kSrvTypeDOS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        // Entries count from 1 and the offsets from 0, hence the minus one.
        const Data cut = Cut(full, ends[c.entries - 1]);
        EXPECT_TRUE(ReadsCleanly(cut));
        const CServerInfo r = FromBinary(cut);
        EXPECT_EQ(r.protc, c.protc);
        EXPECT_EQ(r.HttpUrl, c.httpUrl);
        EXPECT_EQ(r.OSType, c.osType);
        EXPECT_TRUE(r.shortname == U("B\xC3\xBCro"));
    }
}

TEST(ServerInfoBinary, RecordsCutElsewhereAreDamaged) {
    const Data full = Binary(FullRecord());
    const std::vector<std::size_t> ends = EntryEnds(full);
    for (std::size_t length = 0; length < full.size(); ++length) {
        // Offset 24 is the end of the 25th entry. The full length is not tried in this loop, so
        // exactly three cuts are accepted: after entries 25, 26 and 27.
        const bool atLateEntryEnd = std::find(ends.begin() + 24, ends.end(), length) != ends.end();
        EXPECT_EQ(ReadsCleanly(Cut(full, length)), atLateEntryEnd) << length;
    }
}

TEST(ServerInfoBinary, CountRunningPastTheEndIsDamaged) {
    Data bytes = Binary(CServerInfo());
    bytes[1] = 0x01;  // entry 1 now claims 256 bytes
    EXPECT_FALSE(ReadsCleanly(bytes));
    // The first change is taken back so that the next one tests the highest count byte alone. A
    // count that large must not wrap around when it is added to the read position.
    bytes[1] = 0;
    bytes[3] = 0xFF;  // claims about 4 GB
    EXPECT_FALSE(ReadsCleanly(bytes));
    CServerInfo r;
    EXPECT_FALSE(r.ReadBinaryDescription(nullptr, 100));
}

TEST(ServerInfoBinary, OversizedEntriesFillOnlyTheirField) {
    // Entry 21 (localset) of 3 bytes, entry 11 (unicode) of 6 bytes and an odd
    // UTF-16 entry 1.
    Data record;
    // Appends one entry: the count as four bytes, lowest first, then the bytes themselves.
    auto entry = [&record](Data bytes) {
        const auto count = static_cast<std::uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i) record.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
        record.insert(record.end(), bytes.begin(), bytes.end());
    };
    // 25 entries are the fewest the reader accepts. Those not under test are left empty.
    for (int i = 1; i <= 25; ++i) {
        if (i == 1) entry({'A', 0, 'B'});
        else if (i == 11) entry({1, 2, 3, 4, 5, 6});
        else if (i == 21) entry({1, 9, 9});
        else entry({});
    }
    ASSERT_TRUE(ReadsCleanly(record));
    const CServerInfo r = FromBinary(record);
    // 'A', 0 is one UTF-16 unit with its low byte first; the odd third byte has no partner and is
    // dropped.
    EXPECT_TRUE(r.name == U("A"));
    EXPECT_EQ(r.unicode, 0x04030201u);
    // Only the first byte counts, and the two 9s must not spill into neighbouring fields.
    EXPECT_TRUE(r.localset);
    EXPECT_EQ(r.keepsec, 90);  // an empty entry leaves the default
}

TEST(ServerInfoBinary, WriterRefusesRecordsOverTheLengthLimit) {
    CServerInfo r;
    const std::size_t base = Binary(r).size();
    // An empty HttpUrl already has its count in base, and each character adds one byte, so this
    // fill brings the record exactly to the limit. One more "u" below must be refused.
    const std::string fill(kMaxBinaryRecordLength - base, 'u');
    r.HttpUrl = fill.c_str();
    Data bytes;
    unsigned short length = 0;
    ASSERT_TRUE(r.BinaryDescription(bytes, length));
    EXPECT_EQ(length, kMaxBinaryRecordLength);
    EXPECT_EQ(FromBinary(bytes).HttpUrl, r.HttpUrl);

    r.HttpUrl += "u";
    EXPECT_FALSE(r.BinaryDescription(bytes, length));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(length, 0);
}

TEST(ServerInfoBinary, MissingFolderLeavesLocalAtDefault) {
    CServerInfo r;
    r.local = plat::FSSpec{1, "/no/such/folder/for/this/test"};
    const Data bytes = Binary(r);
    // The path cannot be formed: entry 7 is empty.
    const std::vector<std::size_t> ends = EntryEnds(bytes);
    // Four bytes between the two ends is the count alone, with no path behind it.
    EXPECT_EQ(ends[6] - ends[5], 4u);
    EXPECT_EQ(FromBinary(bytes).local.volume, 0);
}

// Random, cut and mutated records: the reader stays inside its buffer (the
// address-sanitizer build checks that), and whatever it reads writes back to
// a record that reads back the same.
TEST(ServerInfoBinary, SurvivesRandomAndMutatedInput) {
    // The seed is fixed, so a failing round number can be run again with the same input.
    std::mt19937 random(0x5e41f0);
    const Data full = Binary(FullRecord());
    std::uniform_int_distribution<int> byte(0, 255);
    auto randomIndex = [&random](std::size_t size) {
        // The size must not be zero, because size - 1 would wrap around to a huge upper bound.
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    for (int round = 0; round < 4000; ++round) {
        Data input;
        switch (round % 4) {
            case 0:  // random bytes
                input.resize(randomIndex(400));
                for (auto& b : input) b = static_cast<std::uint8_t>(byte(random));
                break;
            case 1:  // a cut record
                // The extra one lets the whole record come up as well as its cuts.
                input = Cut(full, randomIndex(full.size() + 1));
                break;
            case 2:  // a record with a few bytes changed
                input = full;
                // Between one and seven bytes are changed; a hit on a count shifts the reading of
                // what follows.
                for (int i = 0; i < 1 + round % 7; ++i) input[randomIndex(input.size())] = static_cast<std::uint8_t>(byte(random));
                break;
            default:  // small counts followed by random bytes
                for (int i = 0; i < 28 && input.size() < 300; ++i) {
                    // Counts from 0 to 11 keep the entries plausible, so that the reader gets past
                    // the first ones more often than with purely random bytes.
                    const auto count = static_cast<std::uint8_t>(byte(random) % 12);
                    input.insert(input.end(), {count, 0, 0, 0});
                    for (int j = 0; j < count; ++j) input.push_back(static_cast<std::uint8_t>(byte(random)));
                }
                break;
        }
        // Copy into an exactly sized heap block so any overread is caught.
        std::unique_ptr<char[]> block(new char[input.size()]);
        std::copy(input.begin(), input.end(), block.get());
        CServerInfo first;
        // Damaged input still leaves a record to write back.
        (void)first.ReadBinaryDescription(block.get(), static_cast<unsigned>(input.size()));

        Data written;
        unsigned short length = 0;
        if (!first.BinaryDescription(written, length)) continue;  // account too long
        // The input itself is not compared, since bytes beyond a field's width and damaged parts
        // do not come back. After one pass through the writer the form has to be stable.
        const CServerInfo second = FromBinary(written);
        Data rewritten;
        ASSERT_TRUE(second.BinaryDescription(rewritten, length)) << round;
        ASSERT_EQ(rewritten, written) << round;
    }
}
