// The published address book: the announcement text, the stream a publisher
// serves (never a password), the server's handling of clients that break the
// protocol, and the reader against scripted hostile publishers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "addressbook/PublishedBook.h"
#include "platform/PropertyListBytes.h"

namespace {

// Far above any wait the code under test makes; never reached by a passing test.
constexpr int kGenerousWaitMs = 30000;
// Idle times: a client that reads never idles this long, one that does not
// read is dropped after it.
constexpr double kShortClientSeconds = 1.0;
// Handed to the reader as its limit on waiting, so the cases with a silent publisher end when it
// has passed.
constexpr double kShortReadSeconds = 1.0;
// More than loopback's socket buffers hold, so a client that does not read
// keeps the server waiting on it.
constexpr std::size_t kHugeStreamBytes = 64u << 20;

// The steps are field and value pairs applied in order; text and port are what the record gives
// after the last one.
struct SRecordCase {
    const char* what;
    std::vector<std::pair<int, int>> steps;
    std::string text;
    std::uint16_t port;
};

void PrintTo(const SRecordCase& c, std::ostream* os) { *os << c.what; }

class RdvRecordCases : public ::testing::TestWithParam<SRecordCase> {};

TEST_P(RdvRecordCases, GiveTheTextAndThePort) {
    CRdvRecord record;
    for (const auto& [field, value] : GetParam().steps) record.SetRdvParam(field, value);
    EXPECT_EQ(record.Text(), GetParam().text);
    EXPECT_EQ(record.ServicePort(), GetParam().port);
    const plat::Data txt = record.TxtRecord();
    // One length byte, 15, and the 15 characters of the text. The text keeps this width whatever
    // has been set, so the size is the same in all cases.
    ASSERT_EQ(txt.size(), 16u);
    EXPECT_EQ(txt[0], 15);
    EXPECT_EQ(std::string(txt.begin() + 1, txt.end()), GetParam().text);
}

// After four dashes come two numbers, right-aligned in five columns, and one last character; what
// was never set stays as dashes. For {1, 4000}, {2, 0}, {3, 5} that is "----", " 4000", "    0"
// and "A", 15 characters in all. The port is 4000 where field 1 holds it, 2121 where field 2 alone
// has a value, and 3823 where neither is above zero.
INSTANTIATE_TEST_SUITE_P(
    Announcements, RdvRecordCases,
    ::testing::Values(SRecordCase{"nothing set", {}, "---------------", 3823},
                      SRecordCase{"publishing on 4000, no file server, a user", {{1, 4000}, {2, 0}, {3, 5}},
                                  "---- 4000    0A", 4000},
                      SRecordCase{"publishing off, a user", {{2, 0}, {3, 1}}, "---------    0A", 3823},
                      SRecordCase{"publishing off, no user", {{2, 0}, {3, 0}}, "---------    0 ", 3823},
                      SRecordCase{"publishing stopped", {{1, 4000}, {2, 0}, {3, 0}, {1, 0}}, "----    0    0 ", 3823},
                      SRecordCase{"file server port alone", {{2, 2121}}, "--------- 2121-", 2121}));

TEST(RdvRecord, AnswersWhetherTheTextChanged) {
    CRdvRecord record;
    EXPECT_TRUE(record.SetRdvParam(1, 4000));
    EXPECT_FALSE(record.SetRdvParam(1, 4000));
    EXPECT_TRUE(record.SetRdvParam(3, 1));
    // The text shows just whether field 3 is zero, so going from 1 to 7 leaves "A" in place and
    // counts as no change. Field 4 is unknown and changes nothing either.
    EXPECT_FALSE(record.SetRdvParam(3, 7));
    EXPECT_FALSE(record.SetRdvParam(4, 1));
}

TEST(RdvRecord, TheServiceNameIsTheComputerNameUpToItsLastDot) {
    // "my.home.mac" loses only ".mac"; a name without a dot is kept whole, and an empty one falls
    // back to "Ostrel".
    const std::pair<std::string, std::string> cases[] = {
        {"Office.local", "Office"}, {"my.home.mac", "my.home"}, {"desk", "desk"}, {"", "Ostrel"}};
    for (const auto& [machine, name] : cases) EXPECT_EQ(GetMyRdvName(machine), name) << machine;
}

// --- Records ---

CServerInfo Server(const std::string& name, const std::string& password) {
    // The record goes through the node and its conversion, so the tests publish what a stored
    // server would give. Three recognisable secrets are planted on the way (password, proxy
    // password and account) for the tests to search for.
    NServerNode1 node;
    node.setName(name);
    node.setAddress("ftp." + name + ".example");
    SServerAttributes& a = node.Attributes();
    a.user = "jo";
    EXPECT_TRUE(a.SetPlainPassword(password));
    EXPECT_TRUE(a.SetPlainProxyVal("proxy.example@pu:proxysecret"));
    a.proxySet = true;
    a.proxy = 1;
    a.encoding = 0x08000100;
    a.chmod = true;
    a.chmodVal = 0755;
    a.protC = false;
    a.osType = 1;
    a.rfolder = "/pub";
    SServerConversion converted = node.CServerInfo();
    EXPECT_TRUE(converted.CanConnect()) << converted.refusalKey;
    // Set on the converted record directly, since the node above was given no account.
    converted.record.acc = "account-text";
    return converted.record;
}

// Searches the encoded bytes without decoding them, so a text is found under whatever key it was
// stored.
bool Contains(const plat::Data& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Checks in two ways. The search in the raw bytes would catch a secret stored under an unexpected
// key, and the key counts would catch an expected key even if its value were empty.
TEST(PublishedRecord, CarriesNoPasswordAccountOrProxy) {
    const std::optional<plat::Data> bytes = PublishedRecord(Server("alpha", "topsecret"));
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(Contains(*bytes, "topsecret"));
    EXPECT_FALSE(Contains(*bytes, "proxysecret"));
    EXPECT_FALSE(Contains(*bytes, "account-text"));
    const std::optional<plat::Value> value = plat::ValueFromPropertyList(*bytes);
    // The existence check must come first: AsDictionary may be called only on a value that was
    // really decoded.
    ASSERT_TRUE(value && value->AsDictionary());
    const plat::Dictionary& d = *value->AsDictionary();
    EXPECT_EQ(d.count("pass"), 0u);
    EXPECT_EQ(d.count("acc"), 0u);
    EXPECT_EQ(d.count("proxy"), 0u);
    EXPECT_EQ(d.count("addr"), 1u);
}

// --- Sockets of the tests ---

int ConnectTo(std::uint16_t port) {
    // The caller owns the returned descriptor and closes it; -1 means no connection. A connection
    // succeeds as soon as the kernel has queued it, so success does not yet mean that the server
    // has accepted the client.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Everything until the end of the stream (or a reset); false on a reset.
bool ReadAll(int fd, plat::Data& out) {
    std::uint8_t chunk[65536];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        // A timeout gives 0 and an error gives -1, and both count as failure. What was read until
        // then stays in out, so callers may ignore the result and look at the size.
        if (::poll(&wait, 1, kGenerousWaitMs) != 1) return false;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got == 0) return true;
        if (got < 0) return false;
        out.insert(out.end(), chunk, chunk + got);
    }
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousWaitMs);
    // The condition is looked at before the clock, so one that already holds succeeds without
    // waiting.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

bool WaitReadable(int fd) {
    pollfd wait{fd, POLLIN, 0};
    // An ended or reset connection also counts as readable. A true result means that the next read
    // will not block, not that data has come.
    return ::poll(&wait, 1, kGenerousWaitMs) == 1;
}

// --- The server and the reader together ---

TEST(PublishedBookServer, ServesEveryRecordWithoutPasswordsAndClosesItsPortWhenStopped) {
    CPublishedBookServer server;
    server.SetStream(PublishedBookStream({Server("alpha", "pw1"), Server("beta", "pw2"), Server("gamma", "pw3")}));
    // Port 0 lets the system choose, which keeps tests running side by side from colliding. The
    // returned number is the one to connect to.
    const int port = server.StartPublishingAB(0);
    ASSERT_GT(port, 0);
    EXPECT_TRUE(server.Started());
    EXPECT_EQ(server.CurrentPABPort(), port);

    NServerNode1 host;
    host.setName("Office");
    for (int round = 0; round < 2; ++round) {  // every connection gets the whole book
        const SPublishedBookRead read = GetABFromServer("127.0.0.1", static_cast<std::uint16_t>(port), &host);
        EXPECT_TRUE(read.connected);
        // An empty key means the stream ended cleanly, between two records.
        EXPECT_EQ(read.problemKey, "");
        ASSERT_EQ(read.servers.size(), 3u);
        const char* names[] = {"alpha", "beta", "gamma"};
        for (std::size_t i = 0; i < 3; ++i) {
            const NServerNode1& node = read.servers[i];
            EXPECT_EQ(node.name(), names[i]);
            EXPECT_EQ(node.address(), std::string("ftp.") + names[i] + ".example");
            EXPECT_EQ(node.Attributes().user, "jo");
            // The "?" stands in when there is no readable password, so this passes only for a
            // password that is present and empty.
            EXPECT_EQ(node.Attributes().PlainPassword().value_or("?"), "") << "no password travels";
            EXPECT_EQ(node.Attributes().PlainProxyVal().value_or("?"), "");
            EXPECT_EQ(node.Attributes().encoding, 0x08000100);
            EXPECT_EQ(node.Attributes().chmodVal, 0755);
            EXPECT_FALSE(node.Attributes().protC);
            EXPECT_EQ(node.Attributes().rfolder, "/pub");
            // The nodes keep a pointer to host, not a copy, so host has to outlive the result.
            EXPECT_EQ(node.parent, &host);
        }
    }

    server.StopPublishingAB();
    // The server announces the end of its work with one '*' on this descriptor. Waiting for it
    // before looking at the state and the port keeps the checks below from running while the
    // server is still stopping.
    ASSERT_TRUE(WaitReadable(server.StoppedDescriptor()));
    char answer = 0;
    ASSERT_EQ(::read(server.StoppedDescriptor(), &answer, 1), 1);
    EXPECT_EQ(answer, '*');
    EXPECT_FALSE(server.Started());
    EXPECT_EQ(server.CurrentPABPort(), -1);
    EXPECT_EQ(ConnectTo(static_cast<std::uint16_t>(port)), -1) << "the port is closed";
    EXPECT_FALSE(GetABFromServer("127.0.0.1", static_cast<std::uint16_t>(port), &host).connected);
}

TEST(PublishedBookServer, ATakenPortGivesAnyFreeOne) {
    CPublishedBookServer first;
    const int port = first.StartPublishingAB(0);
    ASSERT_GT(port, 0);
    CPublishedBookServer second;
    // The first server still holds the port, so the second has to settle for another. Callers must
    // therefore use the returned port and not the one they asked for.
    const int other = second.StartPublishingAB(static_cast<std::uint16_t>(port));
    EXPECT_GT(other, 0);
    EXPECT_NE(other, port);
}

TEST(PublishedBookServer, DropsAClientThatSendsOrDoesNotReadAndKeepsServingOthers) {
    // One second of idling, three clients at once, thirty seconds in all. The three clients below
    // fit in together, and the silent one goes by the idle limit long before the total time runs
    // out.
    CPublishedBookServer server({kShortClientSeconds, 3, kGenerousWaitMs / 1000.0});
    plat::Data huge(kHugeStreamBytes, 0x55);
    server.SetStream(huge);
    const int port = server.StartPublishingAB(0);
    ASSERT_GT(port, 0);
    const auto p = static_cast<std::uint16_t>(port);

    // One that sends a length of 4 GiB, as if it were the publisher.
    const int sender = ConnectTo(p);
    ASSERT_GE(sender, 0);
    const std::uint8_t length[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // MSG_NOSIGNAL turns a send on a closed connection into an error; without it the signal would
    // end the whole test program.
    ASSERT_EQ(::send(sender, length, sizeof length, MSG_NOSIGNAL), 4);
    // One that sends a damaged property list.
    const int damaged = ConnectTo(p);
    ASSERT_GE(damaged, 0);
    // The literal is split because "\x08b" would be read as one longer hex escape. It holds a
    // length of 8 and the 8 characters "bplist0X". The size comes from sizeof, less the closing
    // zero, since a string function would stop at the first byte.
    const char junk[] = "\0\0\0\x08" "bplist0X";
    ASSERT_EQ(::send(damaged, junk, sizeof junk - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof junk - 1));
    // One that stays silent and never reads.
    const int silent = ConnectTo(p);
    ASSERT_GE(silent, 0);

    ASSERT_TRUE(WaitFor([&] { return server.DroppedClients() == 3; })) << server.DroppedClients();
    EXPECT_EQ(server.ServedClients(), 0);
    for (int fd : {sender, damaged, silent}) {
        plat::Data got;
        // The result is ignored because a drop may show as a reset or as a plain end. Some bytes
        // may have been in the socket buffers already, so the check asks for less than the whole
        // stream, not for nothing.
        ReadAll(fd, got);
        EXPECT_LT(got.size(), huge.size()) << "a client that breaks the protocol is not served";
        ::close(fd);
    }
    // The server is still serving: a client that reads gets the whole stream.
    const int reader = ConnectTo(p);
    ASSERT_GE(reader, 0);
    plat::Data got;
    EXPECT_TRUE(ReadAll(reader, got));
    EXPECT_EQ(got.size(), huge.size());
    EXPECT_EQ(server.ServedClients(), 1);
    ::close(reader);
}

TEST(PublishedBookServer, ServesAtMostItsClientsAtOnce) {
    // Room for one client, with both time limits far away, so the first client keeps its place for
    // the whole test.
    CPublishedBookServer server({kGenerousWaitMs / 1000.0, 1, kGenerousWaitMs / 1000.0});
    server.SetStream(plat::Data(kHugeStreamBytes, 0x11));
    const int port = server.StartPublishingAB(0);
    ASSERT_GT(port, 0);
    const int first = ConnectTo(static_cast<std::uint16_t>(port));
    ASSERT_GE(first, 0);
    // Bytes have arrived, so the first client is accepted and holds the one place. Without this
    // wait the second could be accepted first. As the first never reads, the large stream keeps it
    // there.
    ASSERT_TRUE(WaitReadable(first));  // being served
    const int second = ConnectTo(static_cast<std::uint16_t>(port));
    ASSERT_GE(second, 0);
    plat::Data got;
    ReadAll(second, got);
    EXPECT_TRUE(got.empty()) << "one over the limit is closed at once";
    EXPECT_EQ(server.DroppedClients(), 1);
    ::close(second);
    ::close(first);
}

TEST(PublishedBookServer, AClientStillConnectedAfterTheLongestTimeIsDropped) {
    // The idle limit is generous here, so just the total time can cause the drop, even though this
    // client does read.
    CPublishedBookServer server({kGenerousWaitMs / 1000.0, 4, 0.0});  // the longest time: none at all
    server.SetStream(plat::Data(kHugeStreamBytes, 0x22));
    const int port = server.StartPublishingAB(0);
    ASSERT_GT(port, 0);
    const int fd = ConnectTo(static_cast<std::uint16_t>(port));
    ASSERT_GE(fd, 0);
    plat::Data got;
    ReadAll(fd, got);
    EXPECT_LT(got.size(), kHugeStreamBytes);
    EXPECT_EQ(server.DroppedClients(), 1);
    EXPECT_EQ(server.ServedClients(), 0);
    ::close(fd);
}

// --- The reader against scripted publishers ---

class ScriptedPublisher {
public:
    // Takes one connection, runs the script on it and then waits for the other side to leave. The
    // socket listens before the constructor returns, so a reader may connect at once, even if the
    // thread has not reached accept yet.
    explicit ScriptedPublisher(std::function<void(int)> script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the zeroed address is 0, so the system picks one; getsockname then writes
        // the chosen number back into address.
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the listening socket is ready. The thread captures this, so the
        // object must stay where it is until the destructor has joined it.
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            // Reached when the destructor shuts the listener down before a client came.
            if (fd < 0) return;
            script(fd);
            // Holds the connection until the reader has gone.
            char byte;
            // Without this wait the socket would close right after the script, and the reader
            // would see an end of stream where a case means silence.
            while (::recv(fd, &byte, 1, 0) > 0) {
            }
            ::close(fd);
        });
    }
    // The order matters. The shutdown wakes a thread still waiting in accept, the join waits for
    // it to finish, and only then is the descriptor closed, so its number cannot be reused while
    // the thread may still touch it. A client that stays connected keeps the join waiting.
    ~ScriptedPublisher() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void SendBytes(int fd, const plat::Data& bytes) {
    // A failed ASSERT returns from this function alone; the script that called it carries on with
    // its next step.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Sized once and filled: push_back and then insert trip GCC 12's bounds
// warning at -O3.
plat::Data Framed(const plat::Data& payload) {
    // The header is the payload's size in four bytes, highest first, and does not count itself. A
    // payload of 300 bytes gets 00 00 01 2C, from shifts of 24, 16, 8 and 0.
    plat::Data out(4 + payload.size());
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// Servers is the number of records the reader must keep, and problemKey names what ended the
// reading, empty for a clean end.
struct SHostileCase {
    const char* what;
    std::function<void(int)> script;
    std::size_t servers;
    std::string problemKey;
};

void PrintTo(const SHostileCase& c, std::ostream* os) { *os << c.what; }

class ReaderAgainstPublishers : public ::testing::TestWithParam<SHostileCase> {};

TEST_P(ReaderAgainstPublishers, KeepsWhatCameBeforeAndSaysWhatEndedTheReading) {
    ScriptedPublisher publisher(GetParam().script);
    NServerNode1 host;
    const SPublishedBookRead read = GetABFromServer("127.0.0.1", publisher.port(), &host, kShortReadSeconds);
    // Stays true whatever goes wrong later: it tells that the publisher was reached, not that the
    // book was read to its end.
    EXPECT_TRUE(read.connected);
    EXPECT_EQ(read.servers.size(), GetParam().servers);
    EXPECT_EQ(read.problemKey, GetParam().problemKey);
}

plat::Data OneRecord() { return Framed(*PublishedRecord(Server("alpha", "x"))); }

INSTANTIATE_TEST_SUITE_P(
    Hostile, ReaderAgainstPublishers,
    ::testing::Values(
        SHostileCase{"a length of 4 GiB",
                     [](int fd) {
                         SendBytes(fd, OneRecord());
                         // Announces 4294967295 bytes and sends a single one. The reader must
                         // refuse on the length itself, without waiting for the rest, and keep the
                         // record it already has.
                         SendBytes(fd, {0xFF, 0xFF, 0xFF, 0xFF, 0x00});
                     },
                     1, kMsgPABTooLong},
        SHostileCase{"a damaged property list",
                     [](int fd) {
                         SendBytes(fd, OneRecord());
                         // The frame is right, with a length of 10 for 10 bytes, but the content
                         // is no property list. The good record sent after it is not read, which
                         // is why one server is expected and not two.
                         SendBytes(fd, Framed({'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xFF, 0xFF}));
                         SendBytes(fd, OneRecord());
                     },
                     1, kMsgPABDamaged},
        SHostileCase{"silence after one record",
                     [](int fd) { SendBytes(fd, OneRecord()); }, 1, kMsgPABSilent},
        SHostileCase{"silence inside a header", [](int fd) { SendBytes(fd, {0x00, 0x00}); }, 0, kMsgPABSilent},
        SHostileCase{"a header and a record split across sends, and an empty message",
                     [](int fd) {
                         const plat::Data one = OneRecord();
                         // The cuts fall after 2 bytes, inside the header, and after 9, five bytes
                         // into the payload, so the reader has to join partial reads in both
                         // places.
                         SendBytes(fd, plat::Data(one.begin(), one.begin() + 2));
                         SendBytes(fd, plat::Data(one.begin() + 2, one.begin() + 9));
                         SendBytes(fd, plat::Data(one.begin() + 9, one.end()));
                         // A length of zero is passed over: it adds no server and does not end the
                         // reading.
                         SendBytes(fd, {0, 0, 0, 0});
                         // The second full record, after which the sending side is closed. That
                         // makes a clean end, where the held connection would otherwise count as
                         // silence.
                         SendBytes(fd, one);
                         ::shutdown(fd, SHUT_WR);
                     },
                     2, ""}));

TEST(PublishedBookReader, ARefusedConnectionGivesNoServers) {
    std::uint16_t port = 0;
    {
        // Borrows a port that was free a moment ago and gives it up at the end of the block, so
        // nothing listens there when the reader tries it.
        ScriptedPublisher gone([](int) {});
        port = gone.port();
        const int fd = ConnectTo(port);  // lets the publisher end
        ::close(fd);
    }
    const SPublishedBookRead read = GetABFromServer("127.0.0.1", port, nullptr, kShortReadSeconds);
    EXPECT_FALSE(read.connected);
    EXPECT_TRUE(read.servers.empty());
}

TEST(PublishedBookReader, ALongAddressIsCutTo1023Bytes) {
    plat::Dictionary record;
    record["addr"] = plat::Value(plat::Data(2000, 'a'));
    // Two zero bytes stand for the number 0, below the smallest allowed OS type.
    record["OSType"] = plat::Value(plat::Data{0, 0});
    // The dictionary is handed over directly, without a socket, so this covers just the conversion
    // of a received record. There is no host, so the parent is null.
    const NServerNode1 node = ServerNodeWithPABValues(record, nullptr);
    EXPECT_EQ(node.address()->size(), 1023u);
    EXPECT_EQ(node.Attributes().osType, 1) << "an OS type below 1 becomes 1";
}

}  // namespace
