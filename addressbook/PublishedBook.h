// The address book as this computer publishes it on the local network, and
// the reading of another computer's published book.
//
// The announcement: one service "_ostrel._tcp." whose TXT record is the
// 15-character text of CRdvRecord as one length-prefixed string. The book:
// a TCP stream, server to client, of records each sent as a 4-byte
// big-endian length and a binary property list of the server's dictionary
// form, then the end of the stream. Published records never carry the
// password, the account or the proxy (its text holds a password): anyone on
// the network can read them.
//
// No Qt here: the server runs on a thread of its own, the reader on whatever
// worker calls it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/NServerNode1.h"
#include "core/ServerInfo.h"
#include "platform/Value.h"

inline constexpr const char* kPublishedBookType = "_ostrel._tcp.";
// The port the service is announced on while neither the book nor a file
// server has one.
inline constexpr std::uint16_t kRdvFallbackPort = 3823;

// The announcement text: "----", the book's port "%5d" ("-----" before
// publishing first started), the file server's port "%5d", and "A" when a
// file-server user is set (" " when not, "-" right after the file server's
// port was written). 15 "-" before anything is set.
class CRdvRecord {
public:
    static constexpr std::size_t kLength = 15;
    CRdvRecord();

    // Field 1 the book's port, 2 the file server's port, 3 whether a
    // file-server user is set. Answers whether the text changed.
    bool SetRdvParam(int field, std::int32_t value);
    const std::string& Text() const { return text_; }
    // The book's port, else the file server's, else the fallback.
    std::uint16_t ServicePort() const;
    // The TXT record's data: one length byte and the 15 characters.
    plat::Data TxtRecord() const;

private:
    std::string text_;
};

// The service name: the computer name up to its last "."; the whole name
// when it has none; "Ostrel" for no name.
std::string GetMyRdvName(const std::string& machineName);

// --- The stream ---

// Payloads above this end a reader's reading (its buffer is 2048 bytes with
// the header); the publisher leaves such records out.
inline constexpr std::uint32_t kPublishedRecordMaxBytes = 2044;

// The record as it is published (no password, account or proxy); nothing
// when it has no dictionary form or is too long to be read.
std::optional<plat::Data> PublishedRecord(const CServerInfo& server);
// The whole stream for these records, in their order.
plat::Data PublishedBookStream(const std::vector<CServerInfo>& servers);

// --- The server ---

// A client is sent the stream and closed: one that sends anything, takes
// nothing for the idle time (reads too slowly or not at all) or is still
// connected after the longest time, is dropped.
inline constexpr double kPublishedBookClientSeconds = 10.0;
inline constexpr double kPublishedBookClientMaxSeconds = 60.0;
inline constexpr int kPublishedBookMaxClients = 4;

struct SPublishedBookLimits {
    double clientSeconds = kPublishedBookClientSeconds;  // idle; shortened in tests
    int maxClients = kPublishedBookMaxClients;
    double clientMaxSeconds = kPublishedBookClientMaxSeconds;
};

class CPublishedBookServer {
public:
    explicit CPublishedBookServer(SPublishedBookLimits limits = {});
    // Stops the thread (without waiting for it).
    ~CPublishedBookServer();
    CPublishedBookServer(const CPublishedBookServer&) = delete;
    CPublishedBookServer& operator=(const CPublishedBookServer&) = delete;

    // Listens at `port` on every local address and serves on a thread of its
    // own; when that port cannot be had and it is above 0, any free port.
    // Answers the bound port, -1 when none (publishing stays off). A server
    // already running is stopped first.
    int StartPublishingAB(std::uint16_t port);
    // Tells the thread to close its socket and end; returns at once. The
    // stop descriptor becomes readable (one "*") when the thread has ended.
    void StopPublishingAB();
    bool Started() const;
    // The port listened at, -1 when not publishing.
    int CurrentPABPort() const;
    // The read end of the thread's answer socket of the last start; -1 before.
    int StoppedDescriptor() const;

    // Clients dropped for breaking the protocol or overstaying, and clients
    // served to the end, since construction (any thread).
    int DroppedClients() const;
    int ServedClients() const;

    // The stream served to the clients that connect from now on (any thread).
    void SetStream(plat::Data stream);

private:
    struct SShared;
    SPublishedBookLimits limits_;
    std::shared_ptr<SShared> shared_;
};

// --- The reader ---

inline constexpr double kPublishedBookWaitSeconds = 6.0;  // connect, and each receive

struct SPublishedBookRead {
    std::vector<NServerNode1> servers;
    // The string key of what ended the reading early; "" when the stream ended.
    std::string problemKey;
    bool connected = false;
};
inline constexpr const char* kMsgPABTooLong = "MsgPABTooLong";
inline constexpr const char* kMsgPABDamaged = "MsgPABDamaged";
inline constexpr const char* kMsgPABSilent = "MsgPABSilent";

// Connects to a published book (IPv4 dotted address) and reads every record;
// blocks for at most `waitSeconds` for the connection and for each receive.
// A length above the maximum ends the reading before anything is allocated;
// a damaged property list ends it with its message. Records keep the host as
// parent.
SPublishedBookRead GetABFromServer(const std::string& address, std::uint16_t port, const NServerNode1* host,
                                   double waitSeconds = kPublishedBookWaitSeconds);
// One record of a published book as an entry under `host`.
NServerNode1 ServerNodeWithPABValues(const plat::Dictionary& record, const NServerNode1* host);
