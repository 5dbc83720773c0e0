/*
 * Publishes a list of servers over TCP and reads such a list back. Each message is a four-byte
 * big-endian length and a property list of one server, and the close of the connection ends the
 * book. PublishedBookStream builds the bytes, SetStream hands them over, and a detached thread
 * sends them to every client it accepts, sharing its state with the owning object through SShared.
 * GetABFromServer takes the messages apart again and turns each record into a node. CRdvRecord
 * keeps the fixed-width text that announces the ports.
 */
#include "addressbook/PublishedBook.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/PropertyListBytes.h"

// --- The announcement ---

namespace {

// Counted from 0, the book port fills places 4 to 8, the server port places 9 to 13, and the user
// mark stands at place 14.
constexpr std::size_t kBookPortAt = 4;
constexpr std::size_t kServerPortAt = 9;
constexpr std::size_t kUserAt = 14;
constexpr std::size_t kPortWidth = 5;

// Numbers are set to the right: 21 becomes three spaces and 21, while 123456 becomes 23456. The
// result is five characters long in both cases.
std::string FivePlaces(std::int32_t value) {
    char field[16];
    std::snprintf(field, sizeof field, "%5d", static_cast<int>(value));
    // A number wider than the field keeps its last places, as the record
    // has room for no more.
    std::string text(field);
    return text.size() > kPortWidth ? text.substr(text.size() - kPortWidth) : text;
}

// strtol skips the padding spaces. A field still filled with dashes holds no number and reads as
// 0, which ServicePort passes over.
int FieldNumber(const std::string& text, std::size_t at) {
    return static_cast<int>(std::strtol(text.substr(at, kPortWidth).c_str(), nullptr, 10));
}

}  // namespace

CRdvRecord::CRdvRecord() : text_(kLength, '-') {}

// The result tells whether the places of the given field now read differently; an unknown field
// changes nothing.
bool CRdvRecord::SetRdvParam(int field, std::int32_t value) {
    const std::string before = text_;
    switch (field) {
        case 3:
            text_[kUserAt] = value != 0 ? 'A' : ' ';
            return text_[kUserAt] != before[kUserAt];
        case 2:
            text_.replace(kServerPortAt, kPortWidth, FivePlaces(value));
            // Setting the server port clears the user mark, so field 3 has to be set after field 2
            // to last.
            text_[kUserAt] = '-';
            return text_.compare(kServerPortAt, kPortWidth, before, kServerPortAt, kPortWidth) != 0;
        case 1:
            text_.replace(kBookPortAt, kPortWidth, FivePlaces(value));
            return text_.compare(kBookPortAt, kPortWidth, before, kBookPortAt, kPortWidth) != 0;
        default: return false;
    }
}

// The first port in range wins: with no book port and server port 21 the service is announced at
// 21, and with neither at the fallback port.
std::uint16_t CRdvRecord::ServicePort() const {
    if (const int book = FieldNumber(text_, kBookPortAt); book > 0 && book <= 0xFFFF)
        return static_cast<std::uint16_t>(book);
    if (const int server = FieldNumber(text_, kServerPortAt); server > 0 && server <= 0xFFFF)
        return static_cast<std::uint16_t>(server);
    return kRdvFallbackPort;
}

plat::Data CRdvRecord::TxtRecord() const {
    // Sized once and filled: a push_back followed by an insert trips GCC 12's
    // bounds warning at -O3.
    plat::Data txt(1 + text_.size());
    // TXT data is a row of strings, each led by its length, and this one holds a single string.
    // The length byte stays right because SetRdvParam swaps characters one for one and never
    // resizes the text.
    txt[0] = static_cast<std::uint8_t>(kLength);
    std::copy(text_.begin(), text_.end(), txt.begin() + 1);
    return txt;
}

std::string GetMyRdvName(const std::string& machineName) {
    if (machineName.empty()) return "Ostrel";
    // Only the part after the last dot goes: studio.office.local gives studio.office.
    const std::size_t dot = machineName.rfind('.');
    return dot == std::string::npos ? machineName : machineName.substr(0, dot);
}

// --- The stream ---

namespace {

// The keys a published record never carries: the password, the account, and
// the proxy, whose text holds the proxy's password.
constexpr const char* kWithheldKeys[] = {"pass", "acc", "proxy"};
constexpr std::size_t kHeaderBytes = 4;

void AppendBigEndian32(plat::Data& out, std::uint32_t value) {
    // The highest byte goes first: 300 is written as 0, 0, 1, 44.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a first byte of
    // 128 or more would be shifted into the sign.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

}  // namespace

std::optional<plat::Data> PublishedRecord(const CServerInfo& server) {
    std::optional<plat::Dictionary> description = server.Description();
    if (!description) return std::nullopt;
    for (const char* key : kWithheldKeys) description->erase(key);
    plat::Data bytes = plat::BinaryPropertyList(plat::Value(std::move(*description)));
    // The reader gives up on a book at the first length above this same limit, so an oversized
    // record is left out here rather than costing the reader all that follow it.
    if (bytes.empty() || bytes.size() > kPublishedRecordMaxBytes) return std::nullopt;
    return bytes;
}

// A server without a usable record is skipped together with its length, which keeps the messages
// aligned. No servers at all give an empty stream.
plat::Data PublishedBookStream(const std::vector<CServerInfo>& servers) {
    plat::Data stream;
    for (const CServerInfo& server : servers) {
        const std::optional<plat::Data> record = PublishedRecord(server);
        if (!record) continue;
        AppendBigEndian32(stream, static_cast<std::uint32_t>(record->size()));
        stream.insert(stream.end(), record->begin(), record->end());
    }
    return stream;
}

// --- The server ---

namespace {

using Clock = std::chrono::steady_clock;

// A client holds its own reference to the stream it was accepted with, so a later SetStream
// neither changes nor frees the bytes it is halfway through.
struct SClient {
    int fd = -1;
    std::shared_ptr<const plat::Data> stream;
    std::size_t sent = 0;
    Clock::time_point deadline;  // idle: moved on by every send that takes bytes
    Clock::time_point end;       // the longest a client stays
};

// Leaves -1 behind, which makes a second call harmless and marks the client for removal in
// ServeBook.
void CloseQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A socket bound to every local address at `port` (0: any); -1 when that
// fails. Writes the bound port back.
int CreateSocket(std::uint16_t& port) {
    // Non-blocking, so that accept4 returns at once when a connection seen by poll has gone by the
    // time it is accepted.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Allows the port to be bound again soon after a restart, while connections of the earlier run
    // are still winding down.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    // For port 0 the system picks the number, and getsockname is how it becomes known.
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// Owned jointly by the server object and its detached thread, so it lasts until the later of the
// two lets go. The stream pointer is guarded by the mutex and the counters are atomic; the two
// descriptors are plain because only the server object's own methods use them.
struct CPublishedBookServer::SShared {
    std::mutex mutex;
    std::shared_ptr<const plat::Data> stream = std::make_shared<const plat::Data>();
    std::atomic<bool> started{false};
    std::atomic<int> port{-1};
    std::atomic<int> dropped{0};
    std::atomic<int> served{0};
    // The current thread's pipes; the thread owns the read end of `stop` and
    // the write end of `stopped`.
    int stopWrite = -1;
    int stoppedRead = -1;

    std::shared_ptr<const plat::Data> Stream() {
        // The lock covers just the copy of the pointer. The bytes are const and are read without
        // it.
        std::lock_guard lock(mutex);
        return stream;
    }
};

namespace {

// The server thread: accepts, sends each client the stream without waiting on
// it, drops those that send, close or overstay, until the stop byte comes.
struct SServeState {
    std::atomic<bool>& started;
    std::atomic<int>& currentPort;
    std::atomic<int>& dropped;
    std::atomic<int>& served;
};

// Takes over the three descriptors and closes them before returning. The stream function is called
// once for each client admitted, so clients accepted at different times may get different books.
void ServeBook(int listener, int stopRead, int stoppedWrite, SPublishedBookLimits limits,
               const std::function<std::shared_ptr<const plat::Data>()>& stream, SServeState state) {
    std::vector<SClient> clients;
    const auto allowance = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(0.0, limits.clientSeconds)));
    const auto longest = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(0.0, limits.clientMaxSeconds)));
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({stopRead, POLLIN, 0});
        fds.push_back({listener, POLLIN, 0});
        // Client i sits at fds[i + 2], after the stop and listener entries.
        for (const SClient& client : clients) fds.push_back({client.fd, POLLIN | POLLOUT, 0});
        int timeoutMs = -1;
        const Clock::time_point now = Clock::now();
        for (const SClient& client : clients) {
            // Rounded up, because a remainder of 0.4 ms cut to 0 would make poll return at once,
            // over and over, until the deadline passed.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(std::min(client.deadline, client.end) - now).count();
            // The cap of a minute keeps the value within an int; waking early only works out the
            // wait anew.
            const int wait = static_cast<int>(std::clamp<long long>(left, 0, 60000));
            // A negative value means no client has been counted yet. With no clients it stays -1,
            // and poll waits until something happens.
            timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) break;
        // A hang-up counts as well as the byte, so closing the writing end is enough to stop the
        // thread.
        if (fds[0].revents != 0) break;
        if ((fds[1].revents & POLLIN) != 0) {
            // One connection is taken per pass. Others still queued make the next poll return
            // immediately.
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                // Counted before the close, which the client may see at once.
                if (static_cast<int>(clients.size()) >= limits.maxClients) {
                    ++state.dropped;
                    CloseQuietly(fd);
                } else {
                    const Clock::time_point accepted = Clock::now();
                    clients.push_back({fd, stream(), 0, accepted + allowance, accepted + longest});
                }
            }
        }
        const Clock::time_point after = Clock::now();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            SClient& client = clients[i];
            // A client accepted in this pass joined after fds was filled, so it has no entry
            // there, gets no events and is first served after the next poll.
            const short events = i + 2 < fds.size() && fds[i + 2].fd == client.fd ? fds[i + 2].revents : 0;
            // The protocol has the client send nothing: anything it sends,
            // its close or an error ends its connection.
            bool drop = (events & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0 || after >= client.deadline ||
                        after >= client.end;
            // Each client gets at most one send per pass, which keeps a fast reader from holding
            // up the rest.
            if (!drop && (events & POLLOUT) != 0) {
                const plat::Data& bytes = *client.stream;
                const ssize_t sent = ::send(client.fd, bytes.data() + client.sent, bytes.size() - client.sent,
                                            MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0) {
                    client.sent += static_cast<std::size_t>(sent);
                    // A slow but steady reader is kept this way, though only until `end`, which
                    // does not move.
                    client.deadline = Clock::now() + allowance;
                }
                else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) drop = true;
                // An empty stream is finished on the first writable event: nothing is sent, and 0
                // of 0 bytes counts as served.
                if (client.sent >= bytes.size()) {  // served: the end of the stream
                    ++state.served;
                    CloseQuietly(client.fd);
                }
            }
            // A client closed above as served already has -1 here and is not counted a second
            // time.
            if (drop && client.fd >= 0) {
                ++state.dropped;
                CloseQuietly(client.fd);
            }
        }
        // Removed only after the loop, since erasing inside it would shift the indexes that pair
        // clients with their fds entries.
        std::erase_if(clients, [](const SClient& client) { return client.fd < 0; });
    }
    // Clients cut off by a stop count neither as served nor as dropped.
    for (SClient& client : clients) CloseQuietly(client.fd);
    ::close(listener);
    char stopByte = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(stopRead, &stopByte, 1);
    ::close(stopRead);
    state.currentPort = -1;
    state.started = false;
    // Sent last, so whoever waits on StoppedDescriptor wakes to find the listener and all clients
    // closed.
    const char answer = '*';
    [[maybe_unused]] const ssize_t written = ::send(stoppedWrite, &answer, 1, MSG_NOSIGNAL);
    ::close(stoppedWrite);
}

}  // namespace

CPublishedBookServer::CPublishedBookServer(SPublishedBookLimits limits)
    : limits_(limits), shared_(std::make_shared<SShared>()) {}

// Does not wait for the thread, which finishes by itself on its own share of SShared. The answer
// descriptor is closed here and not on stopping, so that a caller can still wait on it after
// StopPublishingAB.
CPublishedBookServer::~CPublishedBookServer() {
    StopPublishingAB();
    if (shared_->stoppedRead >= 0) ::close(shared_->stoppedRead);
}

// Ends an earlier run first, then returns the port in use or -1. When the wanted port cannot be
// bound any free one is taken, so callers have to announce the returned number, not the one they
// asked for.
int CPublishedBookServer::StartPublishingAB(std::uint16_t port) {
    StopPublishingAB();
    std::uint16_t bound = port;
    int listener = CreateSocket(bound);
    if (listener < 0 && port > 0) {
        bound = 0;
        listener = CreateSocket(bound);
    }
    if (listener < 0) return -1;
    if (::listen(listener, limits_.maxClients) != 0) {
        ::close(listener);
        return -1;
    }
    int stop[2];
    int stopped[2];
    // Socket pairs rather than pipes: a byte sent after the other side has
    // gone (a restart, the destructor) must not raise SIGPIPE.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stop) != 0) {
        ::close(listener);
        return -1;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopped) != 0) {
        ::close(stop[0]);
        ::close(stop[1]);
        ::close(listener);
        return -1;
    }
    // The earlier run's answer descriptor is closed at this point; a caller that kept its number
    // must fetch the new one.
    if (shared_->stoppedRead >= 0) ::close(shared_->stoppedRead);
    shared_->stopWrite = stop[1];
    shared_->stoppedRead = stopped[0];
    shared_->port = bound;
    // Set before the thread exists, so that this run's own reset at its end cannot be overwritten.
    shared_->started = true;
    // The thread captures this share and a copy of the limits, never the object itself, which may
    // be destroyed while the thread is still finishing.
    std::shared_ptr<SShared> shared = shared_;
    std::thread([shared, listener, stopRead = stop[0], stoppedWrite = stopped[1], limits = limits_] {
        ServeBook(listener, stopRead, stoppedWrite, limits, [&shared] { return shared->Stream(); },
                  {shared->started, shared->port, shared->dropped, shared->served});
    }).detach();
    return bound;
}

// Only asks the thread to stop and returns at once; the byte on StoppedDescriptor tells when it is
// done. A repeated call finds -1 and does nothing.
void CPublishedBookServer::StopPublishingAB() {
    if (shared_->stopWrite < 0) return;
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::send(shared_->stopWrite, &stop, 1, MSG_NOSIGNAL);
    ::close(shared_->stopWrite);
    shared_->stopWrite = -1;
}

bool CPublishedBookServer::Started() const { return shared_->started; }
int CPublishedBookServer::CurrentPABPort() const { return shared_->port; }
int CPublishedBookServer::StoppedDescriptor() const { return shared_->stoppedRead; }
int CPublishedBookServer::DroppedClients() const { return shared_->dropped; }
int CPublishedBookServer::ServedClients() const { return shared_->served; }

// Reaches clients accepted from now on; those already connected finish with the book they began.
void CPublishedBookServer::SetStream(plat::Data stream) {
    auto bytes = std::make_shared<const plat::Data>(std::move(stream));
    std::lock_guard lock(shared_->mutex);
    shared_->stream = std::move(bytes);
}

// --- The reader ---

namespace {

// Holds one message of the greatest length, so whatever passes the length check fits.
constexpr std::size_t kReadBufferBytes = kHeaderBytes + kPublishedRecordMaxBytes;
constexpr std::size_t kMaxTextBytes = 1023;

// Splits 2.5 into 2 seconds and 500000 microseconds; negative waits count as 0.
timeval TimeValue(double seconds) {
    timeval value{};
    const double whole = std::floor(std::max(0.0, seconds));
    value.tv_sec = static_cast<time_t>(whole);
    value.tv_usec = static_cast<suseconds_t>((std::max(0.0, seconds) - whole) * 1e6);
    return value;
}

// Connects without blocking longer than `seconds`.
bool ConnectSense(int fd, const sockaddr_in& address, double seconds) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // EINPROGRESS is the usual answer of a non-blocking connect and means the outcome is still
        // to come.
        if (errno != EINPROGRESS) return false;
        pollfd wait{fd, POLLOUT, 0};
        const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
        if (::poll(&wait, 1, ms) != 1) return false;
        // A socket turns writable when connecting fails too, so SO_ERROR has to tell the two
        // outcomes apart.
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) return false;
    }
    // Blocking mode must return, or recv would answer EAGAIN at once and the reader would take a
    // publisher that is merely slow for a silent one.
    return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// These texts are expected as raw data, not as property list strings. An absent key, another kind
// of value or empty data gives nothing, and the caller then leaves its field alone.
std::optional<std::string> TextOf(const plat::Dictionary& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    const plat::Data* data = found->second.AsData();
    if (data == nullptr || data->empty()) return std::nullopt;
    const std::size_t take = std::min(data->size(), kMaxTextBytes);
    std::string text(reinterpret_cast<const char*>(data->data()), take);
    // Ends the text at the first zero byte; without one, find gives npos and the whole is kept.
    text = text.substr(0, text.find('\0'));
    // Read as ASCII: a byte above 127 cannot stand in the text.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }))
        return std::nullopt;
    return text;
}

std::optional<std::int64_t> NumberOf(const plat::Dictionary& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    const plat::Data* data = found->second.AsData();
    if (data == nullptr || data->empty()) return std::nullopt;
    // The lowest byte comes first: 0, 1, 0, 8 reads as 0x08000100. Shorter data works as well, a
    // single byte 21 giving 21, and bytes after the fourth are ignored.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(data->size(), 4); ++i)
        value |= std::uint32_t{(*data)[i]} << (8 * i);
    return value;
}

std::optional<std::string> StringOf(const plat::Dictionary& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    const plat::UString* text = found->second.AsString();
    if (text == nullptr) return std::nullopt;
    return text->ToUTF8();
}

}  // namespace

// Starts from a fresh node and overwrites only what the record carries in the expected form, so a
// missing key leaves the fresh node's value.
NServerNode1 ServerNodeWithPABValues(const plat::Dictionary& record, const NServerNode1* host) {
    NServerNode1 node;
    SServerAttributes& a = node.Attributes();
    if (std::optional<std::string> name = StringOf(record, "name")) node.setName(std::move(name));
    if (std::optional<std::string> remote = StringOf(record, "remote")) a.rfolder = std::move(remote);
    if (std::optional<std::string> local = StringOf(record, "local")) a.lfolder = std::move(local);
    if (std::optional<std::string> address = TextOf(record, "addr")) node.setAddress(std::move(address));
    if (std::optional<std::string> user = TextOf(record, "user")) a.user = std::move(user);
    if (std::optional<std::string> http = TextOf(record, "HttpUrl")) a.http = std::move(http);
    // A publisher of this program sends no password; an older one may.
    if (std::optional<std::string> pass = TextOf(record, "pass")) a.SetPlainPassword(*pass);
    // Each row points to either a number or a flag and leaves the other null; a flag is set by any
    // value but 0.
    const struct {
        const char* key;
        std::int64_t* number;
        bool* flag;
    } numbers[] = {
        {"OSType", &a.osType, nullptr},   {"alive", nullptr, &a.keepAlive}, {"keepsec", &a.keepAliveVal, nullptr},
        {"passive", nullptr, &a.passive}, {"percent", nullptr, &a.convertNN}, {"setperm", nullptr, &a.chmod},
        {"permval", &a.chmodVal, nullptr}, {"protc", nullptr, &a.protC},     {"protocol", &a.protocol, nullptr},
        {"unicode", &a.encoding, nullptr},
    };
    for (const auto& field : numbers) {
        const std::optional<std::int64_t> value = NumberOf(record, field.key);
        if (!value) continue;
        if (field.number != nullptr) *field.number = *value;
        if (field.flag != nullptr) *field.flag = *value != 0;
    }
    // The proxy is cleared whatever the record says, since a publisher leaves it out.
    a.proxy = 0;
    a.proxySet = false;
    a.proxyVal = plat::Data();
    if (a.osType < 1) a.osType = 1;
    // Only the pointer is kept, so the host has to outlive the node and stay at its address.
    node.parent = host;
    return node;
}

// A failure before the connection stands returns the result as it was created. A later one sets a
// problem key beside the servers already read, so callers may get part of a book.
SPublishedBookRead GetABFromServer(const std::string& address, std::uint16_t port, const NServerNode1* host,
                                   double waitSeconds) {
    SPublishedBookRead result;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    // Accepts dotted IPv4 text only; host names are not looked up.
    if (::inet_pton(AF_INET, address.c_str(), &destination.sin_addr) != 1) return result;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return result;
    const timeval receiveWait = TimeValue(waitSeconds);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receiveWait, sizeof receiveWait);
    if (!ConnectSense(fd, destination, waitSeconds)) {
        CloseQuietly(fd);
        return result;
    }
    result.connected = true;
    std::vector<std::uint8_t> buffer(kReadBufferBytes);
    std::size_t filled = 0;
    for (;;) {
        // Whole messages in the buffer first.
        if (filled >= kHeaderBytes) {
            const std::uint32_t length = BigEndian32(buffer.data());
            // Checked before anything is read or allocated for it.
            if (length > kPublishedRecordMaxBytes) {
                result.problemKey = kMsgPABTooLong;
                break;
            }
            // With a length of 300 the message takes 304 bytes, and nothing is parsed until all of
            // them are in the buffer.
            const std::size_t need = kHeaderBytes + length;
            if (filled >= need) {
                // A length of 0 is passed over as a message without a record.
                if (length > 0) {
                    const plat::Data payload(buffer.begin() + kHeaderBytes, buffer.begin() + need);
                    const std::optional<plat::Value> value = plat::ValueFromAnyPropertyList(payload);
                    const plat::Dictionary* record = value ? value->AsDictionary() : nullptr;
                    if (record == nullptr) {
                        result.problemKey = kMsgPABDamaged;
                        break;
                    }
                    result.servers.push_back(ServerNodeWithPABValues(*record, host));
                }
                // Brings the rest to the front, where the next header is expected: of 100 bytes
                // with a message of 60, the last 40 move to the start.
                std::move(buffer.begin() + need, buffer.begin() + filled, buffer.begin());
                filled -= need;
                // One recv may deliver several messages, so the buffer is emptied of whole ones
                // before waiting again.
                continue;
            }
        }
        // There is always room here, because a full buffer holds a whole message and was dealt
        // with above. A request for 0 bytes would return 0 and look like the end of the book.
        const ssize_t got = ::recv(fd, buffer.data() + filled, buffer.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // EAGAIN on this blocking socket means the receive wait ran out. A close with an empty
        // buffer falls between messages; it is the normal end and sets no key.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) result.problemKey = kMsgPABSilent;
        else if (filled > 0) result.problemKey = kMsgPABDamaged;  // cut short inside a message
        break;
    }
    CloseQuietly(fd);
    return result;
}
