/*
 * Builds the table of protocol rows that parameterized tests run over, and the session that runs
 * one row against its local test server. A row brings the client's factory, the functions that
 * turn a test folder into a path or URL, the limits of its protocol, and scripted peers that send
 * a short, endless or hung file or a tree without end. ProtocolSession finds the row's server,
 * then makes the harness and a remote folder; only after that succeeds can Open connect and enter
 * the folder. Disk-backed folders and S3 buckets share one interface, and the row decides which of
 * the two casts, DiskOf or BucketOf, is valid.
 */
#include "ProtocolTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "engine/FtpSession.h"
#include "engine/TlsLayer.h"
#include "protocols/s3/S3Harness.h"
#include "protocols/s3/S3Hostile.h"
#include "protocols/sftp/SCFtpClient.h"
#include "protocols/webdav/WebDav.h"
#include "sftp/SftpPeers.h"
#include "sftp/SshdHarness.h"
#include "support/CommandParams.h"
#include "support/ScriptedFtpPeer.h"
#include "webdav/DavPeer.h"

namespace rules {

namespace {

using retrievetest::DownloadHarness;
using namespace sftptest;

constexpr const char* kHostileFolder = "/top";
constexpr const char* kHostileName = "data.bin";
// The hostile FTP server sends this much when it sends "more": the client stops long before,
// and the rest fits the socket buffers, so the server goes on to read the abort.
constexpr std::size_t kEndlessFtpBytes = 64 * 1024;
// A hung server keeps its transfer open this long.
constexpr ScriptedFtpPeer::Millis kHangMillis{20000};

// ---- The test's folder

std::map<std::string, std::string> DiskTree(const std::filesystem::path& root) {
    // Maps each path below the root to the file's bytes, or to "<folder>". A folder "a" with a
    // file "b" holding "x" gives {"a": "<folder>", "a/b": "x"}.
    std::map<std::string, std::string> tree;
    // With an error code a root that can't be opened gives an empty map instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        tree[relative] = entry.is_directory() ? std::string("<folder>") : retrievetest::ReadFile(entry.path().string());
    }
    return tree;
}

// A folder the server shows from the local disk. Its checks read that disk directly, not through
// the protocol, so a wrong listing by the client can't hide what really arrived.
class DiskFolder : public RemoteFolder {
public:
    DiskFolder(const testsupport::TestServer& server, std::string_view label) : fFolder(server, label) {}
    bool ok() const override { return fFolder.ok(); }
    const std::string& error() const override { return fFolder.error(); }
    bool writeFile(std::string_view relative, std::string_view bytes) override { return fFolder.writeFile(relative, bytes); }
    bool makeFolder(std::string_view relative) override { return fFolder.makeFolder(relative); }
    bool exists(std::string_view relative) override { return std::filesystem::exists(fFolder.local(relative)); }
    std::map<std::string, std::string> tree(std::string_view relative) override { return DiskTree(fFolder.local(relative)); }
    std::string local(std::string_view relative) const override { return fFolder.local(relative); }
    bool copyPrepared(const std::vector<std::string>& items) override { return fFolder.copyPrepared(items); }
    testsupport::ServerFolder fFolder;
};

// A bucket of the test's own: the S3 emulator keeps no plain files.
class BucketFolder : public RemoteFolder {
public:
    BucketFolder(const testsupport::TestServer& server, std::string_view label) : fBucket(server, label) {}
    bool ok() const override { return fBucket.ok(); }
    const std::string& error() const override { return fBucket.error(); }
    bool writeFile(std::string_view relative, std::string_view bytes) override {
        return fBucket.Put(std::string(relative), bytes);
    }
    // S3 has no folders: an empty object whose key ends in "/" stands for one.
    bool makeFolder(std::string_view relative) override { return fBucket.Put(std::string(relative) + "/", ""); }
    bool exists(std::string_view relative) override {
        const std::string key(relative);
        // A name exists as an object or as the start of a longer path. With only "a/b.txt" stored,
        // "a" exists; with only "ab.txt" it doesn't, because the comparison includes the slash.
        for (const std::string& listed : fBucket.Keys(key))
            if (listed == key || listed.compare(0, key.size() + 1, key + "/") == 0) return true;
        return false;
    }
    std::map<std::string, std::string> tree(std::string_view relative) override { return fBucket.Tree(std::string(relative)); }
    // There is no disk path behind a bucket, so callers get an empty string, and copyPrepared
    // reports false.
    std::string local(std::string_view) const override { return {}; }
    bool copyPrepared(const std::vector<std::string>&) override { return false; }
    s3test::CTestBucket fBucket;
};

// The cast is unchecked: pass only a folder made by the s3 row's remoteFolder.
const s3test::CTestBucket& BucketOf(const RemoteFolder& folder) { return static_cast<const BucketFolder&>(folder).fBucket; }

// ---- FTP

class FtpHostile : public HostilePeer {
public:
    // Starting happens here, so the peer's script has to be complete before it is handed over.
    explicit FtpHostile(std::unique_ptr<ScriptedFtpPeer> peer) : fPeer(std::move(peer)) { fPeer->Start(); }
    bool Open(DownloadHarness& h) override { return h.Open(fPeer->Port()); }

private:
    std::unique_ptr<ScriptedFtpPeer> fPeer;
};

// The log-in dialogue that comes before a scripted transfer. The Expect calls fix the order of the
// client's commands, and the PWD answer must name the same folder as kHostileFolder.
void FtpGreeting(ScriptedFtpPeer& peer) {
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 UNIX Type: L8").Expect("PWD").Send("257 \"/top\" is current");
}

std::unique_ptr<HostilePeer> FtpHostileFile(EHostileFile kind) {
    auto peer = std::make_unique<ScriptedFtpPeer>();
    FtpGreeting(*peer);
    // The endless file announces kSentBytes and then goes past it; the other two announce
    // kAnnouncedSize and send only kSentBytes.
    const unsigned long long announced = kind == EHostileFile::kEndless ? kSentBytes : kAnnouncedSize;
    peer->Expect("TYPE I").Send("200 binary");
    peer->Expect(std::string("SIZE ") + kHostileName).Send("213 " + std::to_string(announced));
    peer->Expect("PASV").OpenPasv().Expect(std::string("RETR ") + kHostileName).Send("150 opening");
    switch (kind) {
        // The data connection closes normally and 226 reports success, so the announced size is
        // the only sign that bytes are missing.
        case EHostileFile::kShort: peer->SendData(HostileBytes(kSentBytes)).CloseData().Send("226 done"); break;
        case EHostileFile::kEndless:
            // Far more than announced, then the abort a real server answers.
            peer->SendData(HostileBytes(kEndlessFtpBytes)).ReadUrgent().Expect("ABOR").CloseData();
            // An abort gets two replies: 426 ends the transfer and 226 answers ABOR itself.
            peer->Send("426 aborted").Send("226 abort done");
            break;
        // Neither CloseData nor a final reply follows, so the client sees a transfer that is still
        // open but brings nothing more.
        case EHostileFile::kHung: peer->SendData(HostileBytes(kSentBytes)).Delay(kHangMillis); break;
    }
    return std::make_unique<FtpHostile>(std::move(peer));
}

std::unique_ptr<HostilePeer> FtpEndlessTree() {
    auto peer = std::make_unique<ScriptedFtpPeer>();
    // After the greeting the peer's own tree server takes over the dialogue, so FtpGreeting isn't
    // used here.
    peer->Send("220 ready").ServeEndlessTree("a");
    return std::make_unique<FtpHostile>(std::move(peer));
}

// ---- SFTP

class SftpHostile : public HostilePeer {
public:
    explicit SftpHostile(ScriptedPeer::Script script) : fPeer(std::move(script)) {}
    bool Open(DownloadHarness& h) override {
        bool attached = false;
        // The peer is reached over a ready stream instead of a port, which needs the SFTP client
        // itself, hence the cast: the harness must hold an SCFtpClient. dup gives the client a
        // descriptor of its own, so closing it leaves the peer's open.
        h.Run([&] { attached = static_cast<SCFtpClient&>(*h.client).AttachStream(dup(fPeer.Stream())); });
        return attached;
    }

private:
    ScriptedPeer fPeer;
};

std::uint64_t ReadOffset(const std::string& r) {
    // READ: type, id, handle (length 1 here), offset, length.
    std::uint64_t offset = 0;
    // The offset starts at byte 10: one for the type, four for the id, four for the handle's
    // length, one for the handle "f". A longer handle would shift it. The number is big-endian,
    // and without the unsigned cast a byte of 0x80 or more could be sign-extended and overwrite
    // the higher bits.
    for (int i = 0; i < 8; ++i) offset = (offset << 8) | static_cast<unsigned char>(r[10 + i]);
    return offset;
}
std::uint32_t ReadLength(const std::string& r) {
    std::uint32_t length = 0;
    // The length follows the eight bytes of the offset, so it starts at 18, again only with a
    // one-byte handle.
    for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(r[18 + i]);
    return length;
}

// The path of a request that carries one (REALPATH, STAT, OPEN, OPENDIR...).
std::string RequestPath(const std::string& r) {
    // Nine bytes are the type, the id and the string's length; anything shorter carries no string.
    // A length larger than the rest is cut by substr. A READDIR's handle sits in the same place,
    // so SftpEndlessTree reads it with this function too.
    if (r.size() < 9) return {};
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(r[5 + i]);
    return r.substr(9, length);
}

// "/a/b/../c/." as "/a/c".
std::string Normalized(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Takes one part between slashes per round. For "/a/b/../c/." the parts are empty, a, b, "..",
    // c and ".": the ".." removes b, and the empty part and "." are dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        // The last part has no slash behind it; ending it at the path's size puts `start` beyond
        // the size and stops the loop.
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." at the top has nothing to remove and stays at the top, so "/.." becomes "/".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string joined;
    for (const std::string& part : parts) joined += "/" + part;
    return joined.empty() ? "/" : joined;
}

std::unique_ptr<HostilePeer> SftpHostileFile(EHostileFile kind) {
    const unsigned long long announced = kind == EHostileFile::kEndless ? kSentBytes : kAnnouncedSize;
    // Called with one request, whose first byte is its type; returns the packets to answer with.
    // Replies carry the request's id, by which the client matches them.
    auto script = [kind, announced](const std::string& r) -> std::vector<std::string> {
        const std::string file = std::string(kHostileFolder) + "/" + kHostileName;
        switch (static_cast<unsigned char>(r[0])) {
            case sftp::kFxpInit: return {Version(3)};
            // Any path resolves to the hostile folder, so the client starts there whatever it asks
            // for.
            case sftp::kFxpRealpath: return {Names(IdOf(r), {kHostileFolder})};
            case sftp::kFxpStat: case sftp::kFxpLstat:
                // Only the one file is a regular file; every other path passes for a folder.
                if (RequestPath(r) == file) return {Attrs(IdOf(r), S_IFREG | 0644, announced)};
                return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
            case sftp::kFxpOpen: return {Handle(IdOf(r), "f")};
            case sftp::kFxpRead: {
                const std::uint64_t offset = ReadOffset(r);
                // The offset is ignored and the asked length is filled each time, so no read ever
                // reports the end of the file.
                if (kind == EHostileFile::kEndless) return {Data(IdOf(r), HostileBytes(ReadLength(r)))};
                // The short file ends here with a plain end-of-file status, while the hung one
                // leaves the read unanswered.
                if (offset >= kSentBytes) return {kind == EHostileFile::kHung ? kSilence : Status(IdOf(r), sftp::kFxEof)};
                // The check above keeps the offset below kSentBytes, so substr stays within the
                // string.
                return {Data(IdOf(r), HostileBytes(kSentBytes).substr(offset))};
            }
            default: return {Status(IdOf(r), sftp::kFxOk)};
        }
    };
    return std::make_unique<SftpHostile>(script);
}

std::unique_ptr<HostilePeer> SftpEndlessTree() {
    // The script can't change its own captures, as its call operator is const; the shared map
    // holds the state between requests, and copies of the script use the same one.
    auto listed = std::make_shared<std::map<std::string, bool>>();  // handle -> listed once
    auto script = [listed](const std::string& r) -> std::vector<std::string> {
        switch (static_cast<unsigned char>(r[0])) {
            case sftp::kFxpInit: return {Version(3)};
            case sftp::kFxpRealpath: {
                std::string path = RequestPath(r);
                // A relative path counts from the hostile folder: "a" becomes "/top/a", and "."
                // becomes "/top/." and then "/top".
                if (path.empty() || path[0] != '/') path = std::string(kHostileFolder) + "/" + path;
                return {Names(IdOf(r), {Normalized(path)})};
            }
            case sftp::kFxpStat: case sftp::kFxpLstat: return {Attrs(IdOf(r), S_IFDIR | 0755, 0)};
            case sftp::kFxpOpendir: {
                // The handle is built from the request's id, so folders opened by different
                // requests keep separate flags: id 5 gives "d5".
                const std::string handle = "d" + std::to_string(IdOf(r));
                (*listed)[handle] = false;
                return {Handle(IdOf(r), handle)};
            }
            case sftp::kFxpReaddir: {
                const std::string handle = RequestPath(r);
                // The first READDIR on a handle brings the one entry, the second the end of the
                // listing. Without the flag a single folder would never finish, and the walk
                // couldn't go deeper.
                if ((*listed)[handle]) return {Status(IdOf(r), sftp::kFxEof)};
                (*listed)[handle] = true;
                // A NAME reply by hand: type, id, a count of 1, the short and long name, then
                // attributes with only the permissions set. Their S_IFDIR bit makes "a" a folder,
                // and as every path answers alike, the tree has no bottom.
                const std::string body = std::string(1, static_cast<char>(sftp::kFxpName)) + U32(IdOf(r)) + U32(1) +
                                         Str("a") + Str("a") + U32(sftp::kAttrPermissions) + U32(S_IFDIR | 0755);
                return {body};
            }
            default: return {Status(IdOf(r), sftp::kFxOk)};
        }
    };
    return std::make_unique<SftpHostile>(script);
}

// ---- WebDAV

class DavHostile : public HostilePeer {
public:
    DavHostile(davtest::ScriptedDavPeer::Script script, std::string folder)
        : fPeer(std::move(script)), fFolder(std::move(folder)) {}
    bool Open(DownloadHarness& h) override { return h.Open(fPeer.Address() + fFolder); }

private:
    davtest::ScriptedDavPeer fPeer;
    std::string fFolder;
};

std::unique_ptr<HostilePeer> DavHostileFile(EHostileFile kind) {
    const unsigned long long announced = kind == EHostileFile::kEndless ? kSentBytes : kAnnouncedSize;
    auto script = [kind, announced](const davtest::SRequest& r) {
        const std::string file = std::string(kHostileFolder) + "/" + kHostileName;
        davtest::SAnswer answer;
        // Each PROPFIND gets a single entry, the target itself, shown as a folder unless it is the
        // hostile file.
        if (r.method == "PROPFIND") return davtest::MultistatusAnswer({{r.target, r.target != file, announced}});
        if (r.method != "GET" || r.target != file) return answer;
        switch (kind) {
            case EHostileFile::kShort:
                // No Content-Length is set here, so the size the client can compare with is the
                // one from the PROPFIND.
                answer.body = HostileBytes(kSentBytes);
                answer.mode = davtest::SAnswer::EBody::kUntilClose;
                break;
            case EHostileFile::kEndless: answer.mode = davtest::SAnswer::EBody::kEndless; break;
            case EHostileFile::kHung:
                // The header promises the announced size, the body holds only kSentBytes, and
                // kHang keeps the client waiting for the rest.
                answer.headers = {{"Content-Length", std::to_string(announced)}};
                answer.body = HostileBytes(kSentBytes);
                answer.mode = davtest::SAnswer::EBody::kHang;
                break;
        }
        return answer;
    };
    return std::make_unique<DavHostile>(script, std::string(kHostileFolder) + "/");
}

std::unique_ptr<HostilePeer> DavEndlessTree() {
    auto script = [](const davtest::SRequest& r) {
        if (r.method != "PROPFIND") return davtest::SAnswer();
        std::string folder = r.target;
        // The child's address is made by appending "a/", so the folder needs its closing slash:
        // "/a" becomes "/a/" and its child "/a/a/".
        if (folder.back() != '/') folder += '/';
        // Depth 0 asks about the folder alone. Other depths also get the child, which is a folder
        // again, so a walk goes one level deeper with each listing.
        if (r.Header("Depth") == "0") return davtest::MultistatusAnswer({{folder, true, 0}});
        return davtest::MultistatusAnswer({{folder, true, 0}, {folder + "a/", true, 0}});
    };
    return std::make_unique<DavHostile>(script, "/");
}

// A row of a WebDAV test server: `scheme` dav or davs.
SProtocolRow DavRow(const char* name, const char* server, const char* scheme) {
    // `scheme` is captured below as a bare pointer and must outlive the row, which the literals in
    // MakeRows do. The server's name is copied into a string instead.
    SProtocolRow row;
    row.name = name;
    row.server = server;
    row.makeClient = [] { return std::make_shared<WebDav>(); };
    row.stopError = FtpUserErr;
    row.resumesUploads = false;
    // The server shows its folder below its URL folder ("/dav/", or "/").
    const std::string serverName = server;
    row.path = [serverName](const RemoteFolder& folder, const std::string& relative) {
        // The server is looked up when the function is called, not when the table is built, so the
        // table can exist without running servers. The result is used unchecked: ProtocolSession
        // refuses a row whose server isn't found.
        const testsupport::TestServer s = *testsupport::FindTestServer(serverName);
        std::string top = s.path;
        // The folder's remote path is appended directly, so the closing slash goes: "/dav/"
        // becomes "/dav", and "/" becomes empty.
        if (!top.empty() && top.back() == '/') top.pop_back();
        return top + DiskOf(folder).remote(relative);
    };
    row.url = [serverName, scheme](const RemoteFolder& folder) {
        const testsupport::TestServer s = *testsupport::FindTestServer(serverName);
        std::string top = s.path;
        if (!top.empty() && top.back() == '/') top.pop_back();
        return std::string(scheme) + "://" + s.user + ":" + s.password + "@127.0.0.1:" + std::to_string(s.port) + top +
               DiskOf(folder).remote();
    };
    row.open = [scheme](DownloadHarness& h, const testsupport::TestServer& s) {
        // The client is opened with an http or https address, while the row's URL uses dav or
        // davs. The scheme is turned into a string first because == on two char pointers would
        // compare addresses.
        const std::string address =
            std::string(std::string(scheme) == "davs" ? "https" : "http") + "://127.0.0.1:" + std::to_string(s.port) + s.path;
        return h.Open(address, s.user, s.password);
    };
    row.hostileFile = DavHostileFile;
    row.endlessTree = DavEndlessTree;
    // Apache leaves links out of its listings; the npm server lists what they lead to.
    row.links = false;
    return row;
}

// ---- S3

class S3Hostile : public HostilePeer {
public:
    explicit S3Hostile(std::unique_ptr<s3test::CS3Peer> peer) : fPeer(std::move(peer)) {}
    bool Open(DownloadHarness& h) override {
        // Connecting alone leaves the client outside the hostile folder, so Open succeeds only if
        // the Cwd to it does too. This applies to the endless tree as well.
        if (!s3test::OpenS3(h, fPeer->Address(), "u", "p")) return false;
        bool entered = false;
        h.Run([&] { entered = h.client->Cwd(kHostileFolder); });
        return entered;
    }

private:
    std::unique_ptr<s3test::CS3Peer> fPeer;
};

std::unique_ptr<HostilePeer> S3HostileFile(EHostileFile kind) {
    const s3test::EHostileObject object = kind == EHostileFile::kShort     ? s3test::EHostileObject::kShort
                                          : kind == EHostileFile::kEndless ? s3test::EHostileObject::kEndless
                                                                           : s3test::EHostileObject::kHung;
    return std::make_unique<S3Hostile>(s3test::HostileObjectPeer(object, kAnnouncedSize, HostileBytes(kSentBytes)));
}

std::vector<SProtocolRow> MakeRows() {
    // The ftp row has to stay first: ProtocolsAndFtpServers copies the front row for its other FTP
    // servers.
    std::vector<SProtocolRow> rows;
    SProtocolRow ftp;
    ftp.name = "ftp";
    ftp.server = "vsftpd";
    ftp.makeClient = [] { return std::make_shared<CFtpSession>(); };
    // vsftpd shows its user's home as "/".
    ftp.path = [](const RemoteFolder& folder, const std::string& relative) { return DiskOf(folder).remote(relative); };
    ftp.url = [](const RemoteFolder& folder) {
        const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
        return "ftp://" + server.user + ":" + server.password + "@127.0.0.1:" + std::to_string(server.port) +
               DiskOf(folder).remote();
    };
    ftp.hostileFile = FtpHostileFile;
    ftp.endlessTree = FtpEndlessTree;
    rows.push_back(ftp);

    SProtocolRow sftp;
    sftp.name = "sftp";
    sftp.server = "sshd";
    sftp.makeClient = [] { return std::make_shared<SCFtpClient>(); };
    // sshd shows the disk as it is.
    sftp.path = [](const RemoteFolder& folder, const std::string& relative) { return DiskOf(folder).local(relative); };
    sftp.url = [](const RemoteFolder& folder) {
        // The URL uses the key port and has no password, to fit the key log-in that
        // ProtocolSession sets up.
        const SshdServer sshd = *FindSshd();
        // A URL's path is the folder's path from the server's top, here the disk's own.
        return "sftp://" + sshd.server.user + "@127.0.0.1:" + std::to_string(sshd.keyPort) + DiskOf(folder).local();
    };
    sftp.hostileFile = SftpHostileFile;
    sftp.endlessTree = SftpEndlessTree;
    rows.push_back(sftp);

    SProtocolRow s3;
    s3.name = "s3";
    s3.server = "s3rver";
    s3.makeClient = [] { return std::make_shared<CAmazonS3>(); };
    // Of the rows here only this one makes its own folder; the others get a DiskFolder. The path
    // and url functions of a row must therefore use the matching cast, here BucketOf.
    s3.remoteFolder = [](const testsupport::TestServer& server) { return std::make_unique<BucketFolder>(server, "rules"); };
    s3.path = [](const RemoteFolder& folder, const std::string& relative) { return BucketOf(folder).path(relative); };
    s3.url = [](const RemoteFolder& folder) { return BucketOf(folder).url(); };
    s3.open = [](DownloadHarness& h, const testsupport::TestServer& server) {
        return s3test::OpenS3(h, "http://127.0.0.1:" + std::to_string(server.port), server.user, server.password);
    };
    s3.hostileFile = S3HostileFile;
    s3.endlessTree = [] { return std::unique_ptr<HostilePeer>(new S3Hostile(s3test::EndlessTreePeer())); };
    // Objects are bytes with the server's own date: no links, no modes, no dates set from outside.
    s3.links = false;
    s3.modes = false;
    s3.settableTimes = false;
    s3.stopError = FtpUserErr;
    s3.resumesUploads = false;
    rows.push_back(s3);

    rows.push_back(DavRow("davbasic", "davbasic", "dav"));
    rows.push_back(DavRow("davdigest", "davdigest", "dav"));
    rows.push_back(DavRow("davs", "davs", "davs"));
    rows.push_back(DavRow("davnode", "davnode", "dav"));
    return rows;
}

}  // namespace

std::string HostileBytes(std::size_t count) { return retrievetest::Pattern(count, 7); }

// Unchecked like BucketOf: valid only for rows that leave remoteFolder unset, which excludes s3.
const testsupport::ServerFolder& DiskOf(const RemoteFolder& folder) { return static_cast<const DiskFolder&>(folder).fFolder; }

const std::vector<SProtocolRow>& Protocols() {
    // Built on the first call, so other static initializers, such as gtest's suite registration,
    // can ask for the rows without depending on the order of initialization.
    static const std::vector<SProtocolRow> rows = MakeRows();
    return rows;
}

const std::vector<SProtocolRow>& ProtocolsAndFtpServers() {
    static const std::vector<SProtocolRow> rows = [] {
        std::vector<SProtocolRow> all = Protocols();
        // A copy, not a reference: push_back below may move the vector's elements and would leave
        // a reference dangling.
        const SProtocolRow ftp = all.front();
        for (const char* server : {"pureftpd", "proftpd"}) {
            // The client, path function and hostile peers carry over unchanged. The url has to be
            // replaced, because the copied one looks up vsftpd by name.
            SProtocolRow row = ftp;
            row.name = std::string("ftp_") + server;
            row.server = server;
            // Each shows its user's home as "/", as vsftpd does.
            row.url = [server = std::string(server)](const RemoteFolder& folder) {
                const testsupport::TestServer s = *testsupport::FindTestServer(server.c_str());
                return "ftp://" + s.user + ":" + s.password + "@127.0.0.1:" + std::to_string(s.port) +
                       DiskOf(folder).remote();
            };
            all.push_back(row);
        }
        return all;
    }();
    return rows;
}

// gtest makes this part of the test's name, so row names must be unique and free of spaces and
// punctuation; hence "ftp_pureftpd".
std::string RowName(const ::testing::TestParamInfo<SProtocolRow>& info) { return info.param.name; }

// gtest finds this by its argument's namespace and prints the name in messages, instead of the
// bytes of the row.
void PrintTo(const SProtocolRow& row, std::ostream* out) { *out << row.name; }

// A constructor can't return a failure, so each early return leaves its reason in fError and never
// reaches the line that sets fOk. Check that before calling Open or a transfer: when the server is
// missing, fHarness is still null.
ProtocolSession::ProtocolSession(const SProtocolRow& row) : fRow(row) {
    const std::optional<testsupport::TestServer> server = testsupport::FindTestServer(row.server.c_str());
    if (!server) {
        fError = "no " + row.server + " server";
        return;
    }
    fServer = *server;
    fPort = fServer.port;
    if (row.server == "sshd") {
        const std::optional<SshdServer> sshd = FindSshd();
        if (!sshd) {
            fError = "no sshd entry";
            return;
        }
        // The key log-in: ssh finds the key and the known host in a configuration of the test's own.
        fSetup = std::make_shared<SshConfig>(*sshd, true);
        fPort = sshd->keyPort;
        // Emptied so that Open can't hand the client a password, and the key has to do the log-in.
        fServer.password = "";
    }
    // The https servers' certificates come from the test CA.
    if (fServer.tls && !testsupport::TestCaFile().empty()) (void)TlsAddTrustedCAFile(testsupport::TestCaFile());
    fHarness = std::make_unique<DownloadHarness>(row.makeClient());
    fToLocal = plat::TextConverter::Make(plat::kEncodingUTF8, plat::kEncodingUTF16);
    fToServer = plat::TextConverter::Make(plat::kEncodingUTF16, plat::kEncodingUTF8);
    // File names cross between the server's UTF-8 and UTF-16 on the client's side, one converter
    // for each direction. They are set before Open, so the first listing already uses them.
    fHarness->client->SetRemoteConverter(fToLocal);
    fHarness->client->SetLocalConverter(fToServer);
    // The harness exists by now, but nothing is connected: the folder is made on the server's disk
    // or in a bucket of its own, apart from the client under test.
    if (row.remoteFolder) fFolder = row.remoteFolder(fServer);
    else fFolder = std::make_unique<DiskFolder>(fServer, "rules");
    if (!fFolder->ok()) {
        fError = fFolder->error();
        return;
    }
    fOk = true;
}

ProtocolSession::~ProtocolSession() {
    // fHarness is null if the constructor gave up early. The disconnect goes through Run like the
    // other client calls, and needs the harness alive.
    if (fHarness && fHarness->client->Connected().Get()) fHarness->Run([&] { fHarness->client->Disconnect(); });
    // The resets fix the order whatever the order of the members: first the client, then the
    // folder it worked in, and last the ssh configuration its connection was set up with.
    fHarness.reset();
    fFolder.reset();
    fSetup.reset();
}

bool ProtocolSession::Open() {
    // Rows with their own open need an address instead of a bare port. Either way the result is
    // true only if the log-in and the change into the test folder both succeed.
    if (fRow.open) return fRow.open(*fHarness, fServer) && Enter();
    return fHarness->Open(static_cast<std::uint16_t>(fPort), fServer.user, fServer.password) && Enter();
}

bool ProtocolSession::Enter(const std::string& relative) {
    bool entered = false;
    // The path is a temporary string, but it lives until the Cwd call has returned, so the pointer
    // stays valid.
    fHarness->Run([&] { entered = fHarness->client->Cwd(Path(relative).c_str()); });
    return entered;
}

// Lists the client's current folder, so Open or Enter decides where it looks. A failed listing and
// a missing name both give nullopt; a test can't tell them apart here.
std::optional<FileInfoClass> ProtocolSession::Listed(const std::string& name) {
    CFileInfoList listing;
    bool listed = false;
    fHarness->Run([&] {
        listed = fHarness->client->DoList(&listing, kSwitchOn, kSwitchOn, kSwitchOff, nullptr, false);
    });
    const FileInfoClass* entry = listed ? listing.FileExist(name.c_str()) : nullptr;
    if (!entry) return std::nullopt;
    // Returned as a copy, because `entry` points into the local listing, which is gone after the
    // return.
    return FileInfoClass(*entry);
}

bool ProtocolSession::Get(const std::vector<FileInfoClass>& entries, std::uint32_t headerBits) {
    return fHarness->Get(entries, 2, false, headerBits);
}

bool ProtocolSession::Put(const std::vector<std::string>& localPaths, const std::string& remote,
                          std::uint32_t headerBits, bool rerun) {
    constexpr std::uint32_t kWholeFolder = 0x100;
    constexpr std::uint64_t kSelectBinary = 2;
    CFileInfoList list;
    // The first item of the list is no file but the header of the job: its name is the remote
    // target, its attributes hold the flags, and its size field carries the transfer mode. The
    // files must come after it.
    auto* header = new FileInfoClass();
    header->name = remote.c_str();
    header->attributes = kWholeFolder | headerBits;
    header->size = kSelectBinary;
    list.Add(header);
    for (const std::string& path : localPaths) {
        const plat::FSSpec spec{1, path};
        auto* entry = new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
        XString name;
        if (!entry->ResolveFSSpec(&name, kSizeDataLogical)) {
            // Not yet added to the list, so it has to be deleted here. One path that doesn't
            // resolve ends the whole Put before anything is sent.
            delete entry;
            return false;
        }
        entry->name = name;
        // The display name is UTF-16; a name that isn't valid UTF-8 leaves it empty instead of
        // failing the upload.
        entry->displayName = CString(plat::UString::FromUTF8(name.str()).value_or(plat::UString()));
        list.Add(entry);
    }
    bool sent = false;
    fHarness->Run([&] {
        // The list has to be loaded before PutFiles, which gets no list of its own. Both run in
        // one Run call, and `list` is captured by reference, so it must live until that call
        // returns.
        testsupport::LoadList(*fHarness->client, cmdPutFiles, list, rerun);
        sent = fHarness->client->PutFiles(false);
    });
    return sent;
}

}  // namespace rules
