// Version 3 of the file-transfer protocol over the two descriptors of the ssh
// child's standard input and output: packets, request ids, handles and one
// function per request. Every call blocks on the stream, runs on the thread of
// the command that owns the connection and reports through the connection's
// sink (transcript, log lines, end of stream).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ListingBudget.h"
#include "protocols/sftp/SftpAttrib.h"
#include "protocols/sftp/SftpBuffer.h"
#include "protocols/sftp/SftpLog.h"

namespace sftp {

enum EPacketType : unsigned char {
    kFxpInit = 1,
    kFxpVersion = 2,
    kFxpOpen = 3,
    kFxpClose = 4,
    kFxpRead = 5,
    kFxpWrite = 6,
    kFxpLstat = 7,
    kFxpFstat = 8,
    kFxpSetstat = 9,
    kFxpFsetstat = 10,
    kFxpOpendir = 11,
    kFxpReaddir = 12,
    kFxpRemove = 13,
    kFxpMkdir = 14,
    kFxpRmdir = 15,
    kFxpRealpath = 16,
    kFxpStat = 17,
    kFxpRename = 18,
    kFxpReadlink = 19,
    kFxpSymlink = 20,
    kFxpStatus = 101,
    kFxpHandle = 102,
    kFxpData = 103,
    kFxpName = 104,
    kFxpAttrs = 105,
    kFxpExtended = 200,
    kFxpExtendedReply = 201,
};

enum EOpenFlags : std::uint32_t {
    kOpenRead = 0x01,
    kOpenWrite = 0x02,
    kOpenCreate = 0x08,
    kOpenTruncate = 0x10,
};
inline constexpr std::uint32_t kOpenForUpload = kOpenWrite | kOpenCreate | kOpenTruncate;  // 26
inline constexpr std::uint32_t kOpenToContinue = kOpenWrite | kOpenCreate;

inline constexpr std::uint32_t kProtocolVersion = 3;
// The longest packet accepted from the server.
inline constexpr std::uint32_t kMaxMessageLength = 262144;
// A version-0 server takes at most this many bytes per READ or WRITE.
inline constexpr std::uint32_t kVersion0TransferLength = 20480;
// The block length of a server that tells no limits: every server takes 32 KiB.
inline constexpr std::uint32_t kDefaultTransferLength = 32768;
// The longest block asked for or sent whatever a server's limits allow: a DATA
// reply of that many bytes, with its header, stays within kMaxMessageLength.
inline constexpr std::uint32_t kMaxTransferLength = kMaxMessageLength - 1024;
// READs or WRITEs kept in flight beyond the first. With the server's own block lengths,
// 32 kept a 1 GiB download from OpenSSH as fast as its own client where 16 fell behind;
// 64 gained nothing more.
inline constexpr std::uint32_t kDefaultRequests = 32;
// What a WRITE packet holds besides its bytes, with room for any handle a server
// gives: the write length is kept this far below a server's packet limit.
inline constexpr std::uint32_t kWriteHeaderRoom = 1024;
// The extension by which a server tells its packet, read and write limits.
inline constexpr const char* kLimitsExtension = "limits@openssh.com";
// A server that offers this rename, which replaces a taken name, keeps its
// plain RENAME from doing so.
inline constexpr const char* kPosixRenameExtension = "posix-rename@openssh.com";
// After a cut wait, the most late replies read past.
inline constexpr std::uint32_t kMaxStaleReplies = 64;

struct SftpConn {
    int in = -1;   // from the server
    int out = -1;  // to the server
    // The bytes one READ asks for and one WRITE carries: the server's limits
    // when it tells them, else the length the connection was made with.
    std::uint32_t readLength = kDefaultTransferLength;
    std::uint32_t writeLength = kDefaultTransferLength;
    std::uint32_t numRequests = kDefaultRequests;
    std::uint32_t version = 0;
    // The plain RENAME refuses a taken name (kPosixRenameExtension offered).
    bool renameKeepsTakenName = false;
    std::uint32_t msgId = 1;
    SftpSink* sink = nullptr;
    // Bytes read from the stream ahead of the packet being taken: one read
    // serves several packets.
    std::vector<unsigned char> input;
    std::size_t inputStart = 0;
    std::size_t inputEnd = 0;
    // The packet being built for sending, kept for the next one (made on first use).
    std::unique_ptr<Buffer> outgoing;
    // A wait was cut (a stop): replies to requests older than `staleBelow`
    // may still come and are read past, at most `staleLeft` of them.
    std::uint32_t staleBelow = 0;
    std::uint32_t staleLeft = 0;
    // The stream timed out or failed: nothing more is sent or read.
    bool dead = false;
    // A folder read ends with an error once what it holds outgrows this many bytes (see
    // CListingBudget): a server that lists without end never fills the memory.
    std::size_t listingBudget = CListingBudget::kBytes;
    // While a HeldSends lives: the packets it gathers for one write.
    bool holding = false;
    std::vector<unsigned char> held;
};

// The connection's packet buffer, empty and ready for a new request.
Buffer& OutgoingPacket(SftpConn& conn);

// The read-ahead of the stream: several of the longest replies, so that the
// part of one left at the end is seldom moved to the front.
inline constexpr std::size_t kInputCapacity = 1024 * 1024;

struct Dirent {
    std::string filename;
    std::string longname;
    Attrib a;
};

// ---- Packets

// The transcript name of a packet ("SSH2_FXP_OPEN\r", "SSH2_FX_EOF\r") and
// its style: 4 a request, 3 a reply, 7 a STATUS with a non-zero code.
std::string MessageName(const unsigned char* packet, std::uint32_t length, ERTFFormat* style);
// Whether a whole packet stands in the read-ahead already: GetMsg would not wait for it.
bool PacketWaiting(const SftpConn& conn);
// Length prefix and the whole packet; false (stream closed) on failure.
bool SendMsg(SftpConn& conn, Buffer& packet);
// The same with `tail` sent after the packet's bytes as part of it (no copy).
bool SendMsg(SftpConn& conn, Buffer& packet, const void* tail, std::uint32_t tailLength);
// Requests sent while one lives go out together in one write when it ends (or
// at Flush): the ssh child, and the server behind it, wake once for them
// instead of once each. Nothing is read meanwhile: a reply can only come after.
class HeldSends {
public:
    explicit HeldSends(SftpConn& conn);
    ~HeldSends() { (void)Flush(); }
    HeldSends(const HeldSends&) = delete;
    HeldSends& operator=(const HeldSends&) = delete;
    // Writes what was gathered; false when it could not all go, and then the
    // stream ends (nothing more is sent or read), as after a half-sent packet.
    bool Flush();

private:
    SftpConn& fConn;
};

// Starts holding without a scope: what is sent from now on goes out with the
// next read of the stream (a reply can only come after its request), or at
// FlushHeld.
void HoldSends(SftpConn& conn);
// Writes what is held and stops holding; false as HeldSends::Flush.
bool FlushHeld(SftpConn& conn);

// One packet into `packet` (cleared first); false with an empty buffer when
// the stream ended, a read failed, the length is refused or a wait was cut
// (the sink hears which). Late replies to requests abandoned by a cut wait
// are read past.
bool GetMsg(SftpConn& conn, Buffer& packet);

// ---- Requests

// INIT and VERSION, and the server's limits when it offers kLimitsExtension
// (`transferLength` is the block length without them); none when the reply is
// missing or of another type. The two halves serve a caller that must wait
// for the server in between.
std::unique_ptr<SftpConn> DoInit(int in, int out, std::uint32_t transferLength, std::uint32_t requests,
                                 SftpSink* sink);
bool SendInit(int out, SftpSink* sink);
std::unique_ptr<SftpConn> ReceiveVersion(int in, int out, std::uint32_t transferLength, std::uint32_t requests,
                                         SftpSink* sink);

std::uint32_t GetStatus(SftpConn& conn, std::uint32_t id);
std::optional<std::string> GetHandle(SftpConn& conn, std::uint32_t id);
std::uint32_t DoClose(SftpConn& conn, const std::string& handle);
// DoClose in two halves, for a CLOSE sent behind requests whose replies come
// first: the request's id (0 when it could not be sent), then its status.
std::uint32_t SendCloseRequest(SftpConn& conn, const std::string& handle);
std::uint32_t CloseStatus(SftpConn& conn, std::uint32_t id);
// CLOSE without waiting for its status (the caller lets it be read past).
bool SendClose(SftpConn& conn, const std::string& handle);
std::optional<std::string> DoRealpath(SftpConn& conn, const std::string& path);
std::optional<Attrib> DoStat(SftpConn& conn, const std::string& path, bool quiet);
std::optional<Attrib> DoLstat(SftpConn& conn, const std::string& path, bool quiet);
std::uint32_t DoMkdir(SftpConn& conn, const std::string& path, const Attrib& a);
std::uint32_t DoRmdir(SftpConn& conn, const std::string& path);
std::uint32_t DoRm(SftpConn& conn, const std::string& path);
std::uint32_t DoSetstat(SftpConn& conn, const std::string& path, const Attrib& a);
std::uint32_t DoRename(SftpConn& conn, const std::string& oldPath, const std::string& newPath);
// DoRename in two halves, for a RENAME sent behind other requests: the request's
// id (0 when it could not be sent), then its status, logged at `failureLevel`.
std::uint32_t SendRename(SftpConn& conn, const std::string& oldPath, const std::string& newPath);
std::uint32_t RenameStatus(SftpConn& conn, std::uint32_t id, const std::string& oldPath, const std::string& newPath,
                           ELogLevel failureLevel);
// OPENDIR, READDIR to "End of file", CLOSE; false on another status.
bool DoReaddir(SftpConn& conn, const std::string& path, std::vector<Dirent>* entries);
// OPEN with the flags and attributes; the handle.
std::optional<std::string> DoOpen(SftpConn& conn, const std::string& path, std::uint32_t flags, const Attrib& a);
// The two halves of STAT and OPEN, for a caller that keeps several requests
// in flight: the request's id (0 when it could not be sent), then its reply.
std::uint32_t SendStat(SftpConn& conn, const std::string& path);
// What ReadAttrs gives as the status when no status packet came (the connection failed).
inline constexpr std::uint32_t kNoStatus = 0xFFFFFFFFu;
// `status`, when given, receives the server's status code of a refusal (kNoStatus when none came).
std::optional<Attrib> ReadAttrs(SftpConn& conn, std::uint32_t id, bool quiet, std::uint32_t* status = nullptr);
std::uint32_t SendOpen(SftpConn& conn, const std::string& path, std::uint32_t flags, const Attrib& a);

// A name that begins with "/" stays; otherwise folder + "/" + name ("/" + name under "/").
std::string MakeAbsolute(const std::string& name, const std::string& folder);
// Backslashes before the characters the remote glob treats specially, so that
// the pattern matches the one name it spells.
std::string QuoteForGlob(const std::string& name);

// ---- Folder operations of the client (relative names against `folder`)

// The stepped listing: REALPATH and STAT of the path, then OPENDIR.
std::optional<std::string> KwelLs(SftpConn& conn, const std::string& path);
// One READDIR: the number of names (their entries stay in `reply`), 0 at the
// end, -1 on a failure (the handle is closed then).
int KwelLsStep(SftpConn& conn, Buffer& reply, const std::string& handle);
// The next entry of a READDIR reply as a long listing line (numeric owners).
bool GetStringFromBuffer(Buffer& reply, std::string* line, std::string* name, time_t now);
// "." becomes the REALPATH of "." (stays "." when that fails).
bool KwelPwd(SftpConn& conn, std::string& folder);
bool KwelCwd(SftpConn& conn, const std::string& path, std::string& folder);
bool KwelMkdir(SftpConn& conn, const std::string& name, const std::string& folder);
bool KwelRename(SftpConn& conn, const std::string& oldName, const std::string& newName,
                const std::string& folder);
bool KwelRmd(SftpConn& conn, const std::string& name, const std::string& folder);
// REMOVE of every match of the pattern (the pattern itself when none).
bool KwelDele(SftpConn& conn, const std::string& pattern, const std::string& folder);
// "644 name": SETSTAT of the mode on every match.
bool KwelChmod(SftpConn& conn, const std::string& text, const std::string& folder);
// The size of the one file the pattern names; -1 when none, -2 several.
long long KwelSize(SftpConn& conn, const std::string& pattern, const std::string& folder);

// ---- Transfers

struct SFileOpen {
    std::string handle;
    std::uint64_t size = 0;
};
// Match, STAT (no folders), OPEN for reading; none when any step fails.
std::optional<SFileOpen> KwelGet(SftpConn& conn, const std::string& pattern, const std::string& folder);
// OPEN for writing (create, truncate; without truncating when `keepContent`,
// to go on at an offset) with the local file's permission bits (and its
// times when `keepTimes`).
std::optional<SFileOpen> KwelPut(SftpConn& conn, const std::string& name, const std::string& folder,
                                 const char* localPath, bool keepTimes, bool keepContent = false);
// OPEN for writing (create, truncate) with the server's default modes: bytes
// that come from another server bring no local file's.
std::optional<SFileOpen> KwelCreate(SftpConn& conn, const std::string& name, const std::string& folder,
                                    std::uint64_t size);
// OPEN for writing on at the end of what the server holds, with its modes as they are: a
// resumed copy of another server's bytes.
std::optional<SFileOpen> KwelContinue(SftpConn& conn, const std::string& name, const std::string& folder);

struct SReadRequest {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::uint64_t offset = 0;
};

// The state of a download kept between steps.
struct DownloadState {
    std::vector<SReadRequest> queue;
    // Blocks answered ahead of their turn and held by the caller: they count
    // against the allowed number, so what is held stays bounded.
    int held = 0;
    int allowed = 1;
    std::uint64_t nextOffset = 0;
    std::uint32_t blockLength = kDefaultTransferLength;
    bool readError = false;
    std::uint64_t expectedSize = 0;
    int InFlight() const { return static_cast<int>(queue.size()); }
};

// The shortest block length a short reply may set for new requests.
inline constexpr std::uint32_t kMinBlockLength = 512;

// One download step: sends READs up to the allowed number, reads one reply.
// `data` shows the data block (inside `reply`, valid until its next use)
// with its file offset. Returns its length, 0
// after a STATUS, -1 for a protocol error, -2 for a reply to no request.
int GetStep(SftpConn& conn, Buffer& reply, const std::string& handle, DownloadState& state,
            std::string_view* data, std::uint64_t* offset);

struct SWriteRequest {
    std::uint32_t id = 0;
    std::uint32_t length = 0;
    std::uint64_t offset = 0;
};

struct UploadState {
    std::vector<SWriteRequest> queue;
    std::uint32_t lastId = 0;
    std::uint32_t firstId = 0;
    std::uint32_t acknowledged = 0;
    std::uint64_t offset = 0;
};

// Starts the WRITE ids after the OPEN request's id.
void StartUpload(const SftpConn& conn, UploadState& state);
// One upload step; no data drains one acknowledgement. The length sent, 1
// when all are acknowledged, -1 when the server refused a write, -2 for a
// protocol error.
int PutStep(SftpConn& conn, Buffer& reply, const std::string& handle, const std::string& remoteName,
            const char* data, std::uint32_t length, UploadState& state);

}  // namespace sftp
