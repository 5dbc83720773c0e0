// The WebDAV client against a scripted server, for what no real server does:
// the exact headers it sends, hostile names and listings (entities, document
// types, entries of other folders and hosts, endless bodies), redirects that
// loop or lead elsewhere, bodies that trickle, a server that closes its side
// mid-upload or is full, a server that is not there, and answers that are
// error pages, endless or hugely long ones too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DavPeer.h"
#include "engine/FtpErrors.h"
#include "engine/RetrieveHarness.h"
#include "support/CommandParams.h"
#include "support/WaitFor.h"
#include "protocols/webdav/WebDav.h"

namespace {

using retrievetest::DownloadHarness;
using retrievetest::ReadFile;

// Server sets it in its OPTIONS answer, and the MKCOL and DELETE requests are checked for exactly
// this text, without the path attribute.
constexpr const char* kCookie = "s=42";
// Far beyond what a refused connection or a bounded redirect chain takes.
constexpr double kHangSeconds = 10;

// A server that logs in with Basic, sets a cookie and lists /top/ with `names`.
davtest::ScriptedDavPeer::Script Server(std::vector<std::string> names) {
    // The names are captured by value because the script outlives this call. A request without
    // Authorization gets the 401 whatever its method, so the branches below see requests that
    // carry credentials; their value is not checked.
    return [names](const davtest::SRequest& r) {
        davtest::SAnswer answer;
        if (r.Header("Authorization").empty()) {
            answer.status = 401;
            answer.reason = "Unauthorized";
            answer.headers = {{"WWW-Authenticate", "Basic realm=\"t\""}};
            answer.body = "<html>log in first</html>";
            return answer;
        }
        if (r.method == "OPTIONS") {
            answer.headers = {{"Set-Cookie", std::string(kCookie) + "; path=/"}, {"DAV", "1,2"}};
            return answer;
        }
        if (r.method == "PROPFIND") {
            // The listed folder comes first as an entry of its own, then each name as a file of 3
            // bytes. Names are appended to the href untouched, so callers write the percent
            // escapes they want to test.
            std::vector<davtest::SDavEntry> entries{{"/top/", true, 0}};
            for (const std::string& name : names) entries.push_back({"/top/" + name, false, 3});
            return davtest::MultistatusAnswer(entries);
        }
        // Downloads fail by default with an HTML page. Tests that need a body answer GET in a
        // script of their own and pass the remaining requests on to this one.
        if (r.method == "GET") {
            answer.status = 404;
            answer.reason = "Not Found";
            answer.body = "<html>nothing here</html>";
            return answer;
        }
        // Whatever is left, such as PUT, MKCOL, DELETE and MOVE, succeeds without any state being
        // kept: a listing afterwards still shows the same names.
        answer.status = 201;
        answer.reason = "Created";
        return answer;
    };
}

// A failed listing also gives an empty vector, so a test that expects no names has to check the
// failure itself. The loop has no increment of its own; the index is moved by the list's calls.
std::vector<std::string> ListedNames(DownloadHarness& h) {
    std::vector<std::string> names;
    h.Run([&] {
        CFileInfoList list;
        if (!h.client->GetListing(false, &list, nullptr, nullptr, nullptr)) return;
        FileInfoClass* entry = nullptr;
        for (int i = 0; list.AreMoreFiles(i);)
            if (list.Get(entry, i) && entry) names.push_back(entry->name.str());
    });
    return names;
}

// The steady clock does not jump when the system time is set, so a clock change cannot fail the
// time limits checked with this.
double Timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(WebDavPeer, NamesThatCannotBeLocalFilesNeverReachTheListing) {
    // The escapes decode to a slash (%2F), a zero byte (%00), ".." (%2E%2E), a carriage return
    // (%0D) and a line feed (%0A). Of the nine names just ok.txt can be a plain file name, and it
    // shows that the listing itself worked.
    davtest::ScriptedDavPeer peer(
        Server({"ok.txt", "a%2Fb", "nul%00x", "..", ".", "%2E%2E", "cr%0Dx", "lf%0Ax", "crlf%0D%0A"}));
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    EXPECT_EQ(ListedNames(h), std::vector<std::string>{"ok.txt"}) << h.TranscriptText();
}

// A server that lists /top/ with the multistatus document `body`.
davtest::ScriptedDavPeer::Script ListingServer(std::string body,
                                             davtest::SAnswer::EBody mode = davtest::SAnswer::EBody::kWhole,
                                             std::string endlessPiece = {}) {
    // Log-in and every method but PROPFIND are left to Server, so opening the connection succeeds
    // and the prepared document is met by the listing alone.
    auto script = Server({});
    return [script, body, mode, endlessPiece](const davtest::SRequest& r) {
        if (r.Header("Authorization").empty() || r.method != "PROPFIND") return script(r);
        // The empty multistatus supplies the 207 status and the XML content type; its body is then
        // replaced.
        davtest::SAnswer answer = davtest::MultistatusAnswer({});
        answer.body = body;
        answer.mode = mode;
        answer.endlessPiece = endlessPiece;
        return answer;
    };
}

// A plain name shows as itself without a converted copy of its own; any other is converted in
// the server's encoding.
TEST(WebDavPeer, ListedNamesShowAsTheServerWroteThem) {
    // %C3%A9 is the UTF-8 form of an accented e and %20 a space. The hrefs are escaped, while the
    // names expected below are the decoded bytes.
    davtest::ScriptedDavPeer peer(ListingServer(davtest::Multistatus({
        {"/top/", true, 0},
        {"/top/plain-name-of-some-length.txt", false, 1},
        {"/top/caf%C3%A9.txt", false, 1},
        {"/top/a%20b", true, 0},
    })));
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    CFileInfoList list;
    bool listed = false;
    h.Run([&] { listed = h.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
    ASSERT_TRUE(listed) << h.TranscriptText();
    // Four entries were sent, but the first is the listed folder itself and does not count as an
    // item.
    ASSERT_EQ(list.GetCount(), 3);
    const struct {
        const char* name;
        bool asItself;
    } want[] = {{"plain-name-of-some-length.txt", true}, {"caf\xc3\xa9.txt", false}, {"a b", true}};
    for (int i = 0; i < 3; ++i) {
        const FileInfoClass& e = *list.At(i);
        EXPECT_EQ(e.name.str(), want[i].name) << i;
        EXPECT_EQ(e.displayName.ToUTF8(), h.client->ConvertFileName(want[i].name).ToUTF8()) << i;
        EXPECT_EQ(e.displayName.ShowsTheName(), want[i].asItself) << i;
    }
    // Compared with fixed text too, because the check in the loop takes its expected value from
    // the client's own conversion.
    EXPECT_EQ(list.At(0)->displayName.ToUTF8(), "plain-name-of-some-length.txt");
}

TEST(WebDavPeer, EntriesOutsideTheListedFolderAreLeftOut) {
    std::string port;
    // The port is captured by reference since it is known only after the peer exists. The script
    // reads it when a request comes, and the first one comes from Open, after the assignment
    // below.
    davtest::ScriptedDavPeer peer([&](const davtest::SRequest& r) {
        return ListingServer(davtest::Multistatus({
            {"/top/", true, 0},
            {"/top/mine.txt", false, 1},
            {"http://127.0.0.1:" + port + "/top/also.txt", false, 1},
            {"http://other.example/top/theirs.txt", false, 1},
            {"http://127.0.0.1:1/top/otherport.txt", false, 1},
            {"/other/folder/x", false, 1},
            {"/top/sub/../../../escaped", false, 1},
            {"sub/../../../relative", false, 1},
            {"/top/deeper/y", false, 1},
        }))(r);
    });
    port = std::to_string(peer.Port());
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    // also.txt stays because its absolute address names this very host and port. theirs.txt has
    // another host and otherport.txt another port, so the same path is not enough.
    EXPECT_EQ(ListedNames(h), (std::vector<std::string>{"mine.txt", "also.txt"})) << h.TranscriptText();
    // Nine entries were sent. The folder itself, mine.txt and also.txt are not counted, which
    // leaves 6: another host, another port, another folder, two paths that climb out, and one item
    // that lies a level deeper.
    EXPECT_NE(h.TranscriptText().find("6 entries the server listed are not inside /top"), std::string::npos)
        << h.TranscriptText();
}

// Entities that would take gigabytes, a document type fetched from elsewhere, text or entries
// without end: each listing fails with the reason, and nothing of it is listed.
TEST(WebDavPeer, AHostileListingFailsWithItsReason) {
    // The endless ones are sent up to these, not to the gigabytes and the memory a real listing may take.
    constexpr std::size_t kShortReadBodyLimit = 16u << 20;
    // One MiB, well under the 16 MiB body limit, so that endless small entries run into the budget
    // before they reach the body limit. The bare endless body has no entries and must end at the
    // body limit.
    constexpr std::size_t kShortListingBudget = 1u << 20;
    // The expected text is taken from the budget class itself, so the test follows its wording and
    // its way of writing the limit.
    const std::string overBudget = CListingBudget(kShortListingBudget).ExceededText();
    const std::string opening = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
    // Entity a holds 1000 characters and b names it 1000 times, so one &b; stands for a million.
    // With 200 hrefs using it, a document of less than 20 KB would expand to some 200 million
    // characters.
    std::string blowUp =
        "<?xml version=\"1.0\"?><!DOCTYPE D:multistatus [<!ENTITY a \"" + std::string(1000, 'a') + "\">";
    blowUp += "<!ENTITY b \"";
    for (int i = 0; i < 1000; ++i) blowUp += "&a;";
    blowUp += "\">]><D:multistatus xmlns:D=\"DAV:\">";
    for (int i = 0; i < 200; ++i)
        blowUp += "<D:response><D:href>/top/&b;" + std::to_string(i) + "</D:href></D:response>";
    blowUp += "</D:multistatus>";
    const struct {
        const char* what;
        std::string body;
        // Searched as a part of the reply and transcript together, so it may be any stretch of the
        // message.
        std::string reason;
        // The defaults let the rows that send a plain, complete body stop after the reason.
        davtest::SAnswer::EBody mode = davtest::SAnswer::EBody::kWhole;
        std::string endlessPiece = {};
    } cases[] = {
        {"entity blow-up", blowUp, "declares a document type"},
        {"an endless listing", "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">",
         "longer than " + std::to_string(kShortReadBodyLimit >> 20) + " MiB", davtest::SAnswer::EBody::kEndless},
        {"an external document type",
         "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"http://127.0.0.1:1/m.dtd\"><m/>", "declares a document type"},
        {"an endless href",
         "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/top/" +
             std::string(2 * dav::kMaxTextBytes, 'h') + "</D:href></D:response></D:multistatus>",
         "is longer than"},
        {"no multistatus", "<html><body>hello</body></html>", "no multistatus document"},
        {"endless entries", opening, overBudget, davtest::SAnswer::EBody::kEndless,
         "<D:response><D:href>/top/f</D:href></D:response>"},
        // Left out, but read all the same: they count too.
        {"endless entries of another folder", opening, overBudget, davtest::SAnswer::EBody::kEndless,
         "<D:response><D:href>/elsewhere/f</D:href></D:response>"},
    };
    for (const auto& c : cases) {
        // A new peer and a new client for each case, so that no connection or error of one hostile
        // answer carries over into the next.
        davtest::ScriptedDavPeer peer(ListingServer(c.body, c.mode, c.endlessPiece));
        auto client = std::make_shared<WebDav>();
        dav::SHttpTimings limits;
        // Both limits must be set before Open. They are shortened because the endless cases send
        // until a limit stops them, and the size in the expected message is derived from the same
        // constant.
        limits.readBodyLimit = kShortReadBodyLimit;
        client->SetHttpTimings(limits);
        client->SetListingBudget(kShortListingBudget);
        DownloadHarness h(client);
        ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
        // Starts as true, so the check below fails if the listing call was never reached.
        bool listed = true;
        CFileInfoList list;
        h.Run([&] { listed = h.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
        EXPECT_FALSE(listed) << c.what;
        EXPECT_EQ(list.GetCount(), 0) << c.what;
        // Each of these failures counts as a bad reply from the server, not as a lost connection
        // or a local error.
        EXPECT_EQ(h.client->fError, FtpReplyErr) << c.what;
        const std::string said = std::string(h.client->fReply.Message()) + h.TranscriptText();
        EXPECT_NE(said.find(c.reason), std::string::npos) << c.what << ": " << said;
    }
}

// What is left in the harness's folder besides its download folder and the files named: nothing
// of a failed exchange may land anywhere else.
std::vector<std::string> StrayFiles(DownloadHarness& h, const std::vector<std::string>& mine) {
    std::vector<std::string> stray;
    for (const auto& item : std::filesystem::recursive_directory_iterator(h.root)) {
        const std::string path = item.path().string();
        // Just the download folder's own path is skipped. What lies inside it is still visited,
        // and reported unless it is named in mine.
        if (path == h.local) continue;
        // Paths are compared as whole strings, so the entries in mine must be built from h.local
        // in the same form. A named file need not exist: the list permits files and does not
        // demand them.
        if (std::find(mine.begin(), mine.end(), path) == mine.end()) stray.push_back(path);
    }
    return stray;
}

// Error pages that pass for success, pages and bodies without end or of a huge announced length,
// bodies that stop mid-way: a listing and a download each end with the server's reason or the
// limit that ended it, in the time of a shortened limit, with nothing listed, nothing of the
// page in a local file and every request to the server itself.
TEST(WebDavPeer, AHostileAnswerEndsWithItsReasonAndLeavesNothingBehind) {
    constexpr std::size_t kShortReadBodyLimit = 16u << 20;
    constexpr double kShortInactivityLimit = 1;
    // Eight GiB, announced but never sent: a client that reserved memory or disk space by the
    // announced length would show it.
    constexpr unsigned long long kHuge = 8ull << 30;
    // The text holds "<body>", which is searched for below to show that the page was not copied
    // into a message. With kEndless the peer adds no length of its own, but a Content-Length
    // passed in the headers still goes out, which gives the case with the huge announced length.
    auto page = [](int status, std::string reason, davtest::SAnswer::EBody mode, davtest::Headers headers = {}) {
        davtest::SAnswer answer;
        answer.status = status;
        answer.reason = std::move(reason);
        answer.headers = std::move(headers);
        answer.headers.emplace_back("Content-Type", "text/html");
        answer.body = "<html><body>Please log in to continue.</body></html>";
        answer.mode = mode;
        return answer;
    };
    // Announces more than the body holds and then keeps the connection open, so the client can end
    // neither by count nor by close. Its inactivity limit has to end the wait.
    auto started = [](davtest::SAnswer answer, unsigned long long announced) {
        answer.headers.emplace_back("Content-Length", std::to_string(announced));
        answer.mode = davtest::SAnswer::EBody::kHang;
        return answer;
    };
    using Mode = davtest::SAnswer::EBody;
    const struct {
        const char* what;
        std::string method;  // answered so; every other request as Server answers it
        davtest::SAnswer answer;
        std::string reason;
    } cases[] = {
        {"a log-in page as the listing, status 200", "PROPFIND", page(200, "OK", Mode::kWhole),
         "no multistatus document"},
        {"an endless error page for the listing", "PROPFIND", page(500, "Internal Server Error", Mode::kEndless),
         "500 Internal Server Error"},
        {"an endless error page for the download", "GET", page(404, "Not Found", Mode::kEndless), "404 Not Found"},
        {"an error page of a huge announced length", "GET",
         page(403, "Forbidden", Mode::kEndless, {{"Content-Length", std::to_string(kHuge)}}), "403 Forbidden"},
        {"a listing without end", "PROPFIND",
         [] {
             // Built by a lambda that is called on the spot. No endlessPiece is set, so the
             // opening tag is followed by plain 'e' bytes until the 16 MiB limit is reached.
             davtest::SAnswer answer = davtest::MultistatusAnswer({});
             answer.body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
             answer.mode = Mode::kEndless;
             return answer;
         }(),
         "longer than 16 MiB"},
        {"a listing that stops mid-way", "PROPFIND",
         started(davtest::MultistatusAnswer({{"/top/", true, 0}, {"/top/data.bin", false, 3}}), 1 << 20),
         "no byte came or went for 1 seconds"},
        {"a download that stops mid-way", "GET", started(davtest::SAnswer(), kHuge),
         "no byte came or went for 1 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the peer, and so destroyed after it: the peer's threads call this script
        // through a reference until the peer's destructor has joined them.
        auto script = Server({"data.bin"});
        davtest::ScriptedDavPeer peer([&](const davtest::SRequest& r) {
            // Log-in and OPTIONS are answered normally in every case, so Open succeeds and the
            // hostile answer meets the listing or the download.
            if (r.Header("Authorization").empty() || r.method == "OPTIONS") return script(r);
            // Comes before the normal PROPFIND answer, so that the listing cases get their hostile
            // answer. In the GET cases a listing still finds data.bin with its 3 bytes.
            if (r.method == c.method) return c.answer;
            if (r.method == "PROPFIND") return davtest::MultistatusAnswer({{"/top/", true, 0}, {"/top/data.bin", false, 3}});
            return script(r);
        });
        auto client = std::make_shared<WebDav>();
        dav::SHttpTimings limits;
        limits.readBodyLimit = kShortReadBodyLimit;
        limits.inactivityLimit = kShortInactivityLimit;
        client->SetHttpTimings(limits);
        DownloadHarness h(client);
        ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
        bool ok = true;
        std::vector<std::string> kept;
        if (c.method == "GET") {
            ok = h.Get({DownloadHarness::File("data.bin", 3)});
            // A body that stopped keeps its start for a resume; an error page keeps nothing.
            if (c.answer.status == 200) kept.push_back(retrievetest::PartOf(h.local + "/data.bin"));
        } else {
            CFileInfoList list;
            h.Run([&] { ok = h.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
            // Entries that arrived before the failure must not stay in the list either: the case
            // that stops mid-way had already sent data.bin.
            EXPECT_EQ(list.GetCount(), 0);
        }
        EXPECT_FALSE(ok);
        const std::string said = std::string(h.client->fReply.Message()) + "\n" + h.TranscriptText();
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find("<body>"), std::string::npos) << "the page reached the reply raw: " << said;
        // In the listing cases and for the error pages kept is empty, so a file or folder of any
        // kind below the harness's root fails the test.
        EXPECT_EQ(StrayFiles(h, kept), std::vector<std::string>{});
        const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
        // The port is part of the comparison, so the check also notices a request made out to
        // another port on the same machine.
        for (const davtest::SRequest& r : peer.Requests()) EXPECT_EQ(r.Header("Host"), host) << r.method;
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // No case took memory in proportion to what the server claimed or sent.
    constexpr long kMostKiB = 256 * 1024;
    // On Linux ru_maxrss is the peak of the whole process in KiB, so one check after the loop
    // covers all the cases, and whatever ran earlier in the process counts too. The bound of 256
    // MiB is far below the 8 GiB announced. Sanitizers add memory of their own, so the check is
    // left out under them.
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss, kMostKiB);
#endif
}

// A file beyond 4 GiB keeps its size in the listing and in its own look-up, and a resume past
// 4 GiB asks for the rest from the right byte; a part that starts anywhere else (a position cut
// to 32 bits, or none named) is refused, never put after what the part file holds.
TEST(WebDavPeer, AFileBeyond4GiBKeepsItsSizeAndResumesOnlyFromTheRightByte) {
    // Six GiB is 6442450944 bytes. The tail has 14 bytes, so the resume starts at 6442450930,
    // which does not fit into 32 bits.
    constexpr unsigned long long kSize = 6ull << 30;
    const std::string tail = "the last bytes";
    const unsigned long long from = kSize - tail.size();
    // Content-Range names the last byte inclusively, hence the - 1: the right answer reads "bytes
    // 6442450930-6442450943/6442450944".
    auto range = [&](unsigned long long first) {
        return "bytes " + std::to_string(first) + "-" + std::to_string(first + tail.size() - 1) + "/" +
               std::to_string(kSize);
    };
    // Cutting the position to its low 32 bits gives 6442450930 - 4294967296 = 2147483634, a
    // valid-looking range of the same file at the wrong place. Each case sends the same tail, so
    // the header alone decides.
    const struct {
        const char* what;
        std::string contentRange;  // "" sends none
        bool accepted;
    } cases[] = {
        {"the bytes asked for", range(from), true},
        {"a position cut to 32 bits", range(from & 0xffffffffull), false},
        {"no range named", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = Server({});
        davtest::ScriptedDavPeer peer([&](const davtest::SRequest& r) {
            if (r.Header("Authorization").empty() || r.method == "OPTIONS") return script(r);
            // A PROPFIND for the file returns just the file, and one for the folder returns the
            // folder and the file. The size is thus checked in both kinds of answer.
            if (r.method == "PROPFIND")
                return r.target == "/top/big.iso"
                           ? davtest::MultistatusAnswer({{"/top/big.iso", false, kSize}})
                           : davtest::MultistatusAnswer({{"/top/", true, 0}, {"/top/big.iso", false, kSize}});
            // Reached by the GET. It is answered with 206 in every case, so a client that trusted
            // the status alone would accept the wrong part.
            davtest::SAnswer answer;
            answer.status = 206;
            answer.reason = "Partial Content";
            if (!c.contentRange.empty()) answer.headers = {{"Content-Range", c.contentRange}};
            answer.body = tail;
            return answer;
        });
        DownloadHarness h(std::make_shared<WebDav>());
        ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
        CFileInfoList list;
        unsigned long long size = 0;
        unsigned long long start = 0;
        bool opened = false;
        std::string read;
        bool ended = false;
        h.Run([&] {
            // The block calls are made on WebDav itself. The cast is valid because this harness
            // was built with a WebDav client.
            auto& dav = static_cast<WebDav&>(*h.client);
            if (!dav.GetListing(false, &list, nullptr, nullptr, nullptr) || !dav.GetSize("big.iso", size)) return;
            opened = dav.OpenRead("big.iso", from, false, &start);
            if (!opened) return;
            char buffer[256];
            int got;
            while ((got = dav.ReadBlock(buffer, sizeof buffer)) > 0) read.append(buffer, static_cast<std::size_t>(got));
            // ReadBlock ends the loop with 0 at the end of the body or with a negative value on
            // failure, and only 0 may be closed as a whole read.
            ended = got == 0 && dav.EndRead(TransferProtocol::EEnd::kWhole);
        });
        ASSERT_EQ(list.GetCount(), 1) << h.TranscriptText();
        EXPECT_EQ(list.At(0)->size, kSize);
        EXPECT_EQ(size, kSize);
        EXPECT_EQ(opened, c.accepted) << h.client->fReply.Message();
        if (c.accepted) {
            EXPECT_EQ(start, from);
            EXPECT_EQ(read, tail);
            EXPECT_TRUE(ended) << h.TranscriptText();
        } else {
            // Refused when the read is opened, so the caller gets no byte that it could add to its
            // part file.
            EXPECT_EQ(h.client->fError, FtpReplyErr);
            EXPECT_NE(std::string(h.client->fReply.Message()).find("not the bytes from " + std::to_string(from) + " on"),
                      std::string::npos)
                << h.client->fReply.Message();
        }
        // The range is checked in the refused cases too: the client asked rightly there, and it
        // was the answer that was wrong. If there were several GETs, the last one would decide.
        bool asked = false;
        for (const davtest::SRequest& r : peer.Requests())
            if (r.method == "GET") asked = r.Header("Range") == "bytes=" + std::to_string(from) + "-";
        EXPECT_TRUE(asked) << "the range asked for is not the part's end";
    }
}

// The creation and the deletion run in one session after the log-in, so the cookie set by the
// OPTIONS answer must come back with both.
TEST(WebDavPeer, RequestsKeepThePortAndSendTheCookieAndNoStrayHeader) {
    davtest::ScriptedDavPeer peer(Server({}));
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    bool made = false, deleted = false;
    h.Run([&] {
        made = h.client->Mkd("new");
        deleted = h.client->Dele("gone.txt");
    });
    EXPECT_TRUE(made) << h.TranscriptText();
    EXPECT_TRUE(deleted) << h.TranscriptText();
    // The port is not the default one, so it has to stand in the Host header of every request, the
    // log-in's included.
    const std::string host = "127.0.0.1:" + std::to_string(peer.Port());
    bool sawMkcol = false, sawDelete = false;
    for (const davtest::SRequest& r : peer.Requests()) {
        EXPECT_EQ(r.Header("Host"), host) << r.method << " " << r.target;
        const bool changes = r.method == "MKCOL" || r.method == "DELETE";
        if (!changes) continue;
        (r.method == "MKCOL" ? sawMkcol : sawDelete) = true;
        EXPECT_EQ(r.Header("Cookie"), kCookie) << r.method;
        EXPECT_TRUE(r.body.empty()) << r.method;
        // These headers belong to listings, uploads, moves and partial reads. On a connection that
        // is used again they could be left over from an earlier request.
        for (const char* stray : {"Depth", "Content-Type", "Destination", "Overwrite", "Range"})
            EXPECT_EQ(r.Header(stray), "") << r.method << " sent " << stray;
    }
    // Without this the test would pass even if neither request had arrived, since the loop would
    // then have nothing to check.
    EXPECT_TRUE(sawMkcol && sawDelete);
}

// The greeting's challenge names the server's methods: Basic alone goes with the log-in's first
// request, and a server that also offers Digest still gets Digest, after its own challenge.
TEST(WebDavPeer, TheLogInAsksForNoChallengeTheGreetingHadAlready) {
    struct SRow {
        std::vector<std::string> offered;
        std::size_t options;  // OPTIONS requests to be logged in, the greeting's included
        std::string scheme;   // of the log-in's Authorization
    };
    // With Basic alone the first OPTIONS carries no credentials and the second is logged in, which
    // makes 2. With Digest also offered one more request fetches the challenge, which makes 3.
    const std::vector<SRow> rows = {
        {{"Basic realm=\"t\""}, 2, "Basic "},
        {{"Basic realm=\"t\"", "Digest realm=\"t\", nonce=\"n0\", qop=\"auth\""}, 3, "Digest "},
    };
    for (const SRow& row : rows) {
        // Any Authorization is accepted here. The Digest response is not verified; the test looks
        // at the number of requests and the scheme the client chose.
        davtest::ScriptedDavPeer peer([&row](const davtest::SRequest& r) {
            davtest::SAnswer answer;
            if (r.Header("Authorization").empty()) {
                answer.status = 401;
                answer.reason = "Unauthorized";
                // Each scheme goes out in a WWW-Authenticate header of its own, so the client has
                // to look at all the headers of that name and not just at the first.
                for (const std::string& offer : row.offered) answer.headers.emplace_back("WWW-Authenticate", offer);
                return answer;
            }
            if (r.method == "PROPFIND") return davtest::MultistatusAnswer({{"/top/", true, 0}});
            return answer;
        });
        DownloadHarness h(std::make_shared<WebDav>());
        ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
        std::vector<davtest::SRequest> options;
        for (const davtest::SRequest& r : peer.Requests())
            if (r.method == "OPTIONS") options.push_back(r);
        ASSERT_EQ(options.size(), row.options) << row.scheme;
        EXPECT_EQ(options.front().Header("Authorization"), "") << row.scheme;
        // rfind with position 0 can match at the start alone, so this tests for a prefix: the
        // scheme's name and the space after it.
        EXPECT_EQ(options.back().Header("Authorization").rfind(row.scheme, 0), 0u)
            << row.scheme << ": " << options.back().Header("Authorization");
    }
}

TEST(WebDavPeer, AnErrorPageNeverOverwritesTheLocalFile) {
    // data.bin is listed, but Server answers its GET with 404 and a page, so the download gets as
    // far as a body that must not be saved.
    davtest::ScriptedDavPeer peer(Server({"data.bin"}));
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    const std::string mine = h.local + "/data.bin";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the download starts.
    std::ofstream(mine) << "the user's bytes";
    // Every question answered yes (replace it): only a 2xx answer may.
    EXPECT_FALSE(h.Get({DownloadHarness::File("data.bin", 3)}));
    EXPECT_EQ(ReadFile(mine), "the user's bytes") << h.TranscriptText();
    EXPECT_EQ(h.TranscriptText().find("nothing here</html>"), std::string::npos) << "the page reached the transcript raw";
}

// The body read by libcurl straight from the file, in several calls of which the last is
// short: one PUT whose length and bytes are the file's. A file that cannot be read says so.
TEST(WebDavPeer, AnUploadReadStraightFromTheFileArrivesWholeAndAnUnreadableOneFails) {
    davtest::ScriptedDavPeer peer(Server({}));
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    constexpr int kCall = 1 << 20;
    // Three calls of 1 MiB and a last one of 5 bytes, so the final short read is part of the test.
    std::string bytes(3 * kCall + 5, '\0');
    // The i / 4096 term moves the pattern on by one with every 4 KiB, so neighbouring blocks
    // differ and a swapped pair would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    const std::string path = h.local + "/up.bin";
    std::ofstream(path, std::ios::binary) << bytes;

    bool stored = false;
    int unreadable = 0;
    h.Run([&] {
        auto& dav = static_cast<WebDav&>(*h.client);
        unsigned long long start = 1;
        if (!dav.OpenWrite("up.bin", 0, false, path.c_str(), &start)) return;
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int put;
        // WriteFromFile returns a positive value while there is more, 0 at the end of the file and
        // a negative value on failure. The upload is finished as whole only after a 0.
        while ((put = dav.WriteFromFile(file, kCall)) > 0) {}
        close(file);
        stored = put == 0 && dav.EndWrite(TransferProtocol::EEnd::kWhole);

        if (!dav.OpenWrite("again.bin", 0, false, path.c_str(), &start)) return;
        // A folder can be opened for reading, but reading from it fails. This gives a descriptor
        // that is valid and still cannot be read, whatever the user's rights are.
        const int folder = open(h.local.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        unreadable = dav.WriteFromFile(folder, kCall);
        close(folder);
        (void)dav.EndWrite(TransferProtocol::EEnd::kFailed);
    });
    EXPECT_TRUE(stored) << h.TranscriptText();
    EXPECT_EQ(unreadable, TransferProtocol::kFileReadFailed);
    int puts = 0;
    for (const davtest::SRequest& r : peer.Requests()) {
        // Skips the unfinished again.bin and any PUT without credentials, so that exactly one
        // complete upload is left to count.
        if (r.method != "PUT" || r.target != "/top/up.bin" || r.Header("Authorization").empty()) continue;
        ++puts;
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(bytes.size()));
        // Compared through EXPECT_TRUE, because EXPECT_EQ would print megabytes of binary data on
        // a mismatch.
        EXPECT_TRUE(r.body == bytes) << "the body differs (" << r.body.size() << " bytes)";
    }
    EXPECT_EQ(puts, 1);
}

// A download's bytes go straight into the reader's buffer as they come, and what does not fit
// waits for the next read: whatever the reader's steps, with a length or up to the close, the
// bytes arrive whole and in order.
TEST(WebDavPeer, ADownloadReadInAnyStepsArrivesWholeAndInOrder) {
    // About 3 MiB. The odd 5 bytes make sure that the last step is not a full one for the smaller
    // buffers.
    std::string bytes(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 1000);
    struct SCase {
        int capacity;
        davtest::SAnswer::EBody mode;
    };
    // The capacities run from much smaller than the body to larger than all of it: 4 MiB against 3
    // MiB and 5 bytes. 64 KiB + 3 is there so that the steps do not fall on round boundaries.
    const SCase cases[] = {
        {1000, davtest::SAnswer::EBody::kWhole},
        {64 * 1024 + 3, davtest::SAnswer::EBody::kWhole},
        {256 * 1024, davtest::SAnswer::EBody::kWhole},
        {4 * 1024 * 1024, davtest::SAnswer::EBody::kWhole},
        {4096, davtest::SAnswer::EBody::kUntilClose},
        {256 * 1024, davtest::SAnswer::EBody::kUntilClose},
    };
    auto script = Server({"data.bin"});
    davtest::ScriptedDavPeer peer([&](const davtest::SRequest& r) {
        if (r.Header("Authorization").empty() || r.method != "GET") return script(r);
        davtest::SAnswer answer;
        answer.body = bytes;
        // The target picks the way the body ends, so one script can serve both modes; the loop
        // below asks for the matching name.
        answer.mode = r.target == "/top/closed.bin" ? davtest::SAnswer::EBody::kUntilClose : davtest::SAnswer::EBody::kWhole;
        return answer;
    });
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    // All the cases share one session. A kUntilClose answer ends its connection, so the request
    // after it has to go over a new one.
    for (const SCase& c : cases) {
        const char* name = c.mode == davtest::SAnswer::EBody::kUntilClose ? "closed.bin" : "data.bin";
        std::string got;
        bool whole = false;
        h.Run([&] {
            auto& dav = static_cast<WebDav&>(*h.client);
            unsigned long long start = 1;
            if (!dav.OpenRead(name, 0, false, &start)) return;
            std::vector<char> block(static_cast<std::size_t>(c.capacity));
            int read;
            while ((read = dav.ReadBlock(block.data(), c.capacity)) > 0) {
                EXPECT_LE(read, c.capacity);
                got.append(block.data(), static_cast<std::size_t>(read));
            }
            // Also covers the body without a length: there the close of the connection is the
            // regular end and must be reported as 0, not as an error.
            whole = read == 0 && dav.EndRead(TransferProtocol::EEnd::kWhole);
        });
        EXPECT_TRUE(whole) << name << " in steps of " << c.capacity << "\n" << h.TranscriptText();
        EXPECT_EQ(got.size(), bytes.size()) << name << " in steps of " << c.capacity;
        EXPECT_TRUE(got == bytes) << name << " in steps of " << c.capacity << ": the bytes differ";
    }
}

TEST(WebDavPeer, AStoppedDownloadFailsAndKeepsItsPartForAResume) {
    // The answer announces 5000 bytes, sends 1000 and then hangs, so the download is certain to be
    // unfinished when the stop comes.
    constexpr std::size_t kSent = 1000;
    constexpr std::size_t kWhole = 5000;
    auto script = Server({"data.bin"});
    davtest::ScriptedDavPeer peer([&script](const davtest::SRequest& r) {
        if (r.Header("Authorization").empty() || (r.method != "GET" && r.method != "PROPFIND")) return script(r);
        if (r.method == "PROPFIND") return davtest::MultistatusAnswer({{"/top/", true, 0}, {"/top/data.bin", false, kWhole}});
        davtest::SAnswer answer;
        answer.headers = {{"Content-Length", std::to_string(kWhole)}};
        answer.body = std::string(kSent, 'x');
        answer.mode = davtest::SAnswer::EBody::kHang;
        return answer;
    });
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    const std::string part = retrievetest::PartOf(h.local + "/data.bin");
    // Waits until the part file holds exactly the 1000 bytes sent, so the stop falls into a
    // running transfer. While the file is missing, file_size sets the error code and returns a
    // value that cannot match. No ASSERT may stand between this thread's start and its join: a
    // return there would destroy a joinable thread and end the program.
    std::thread stopper([&] {
        (void)testsupport::WaitFor([&] {
            std::error_code ignored;
            return std::filesystem::file_size(part, ignored) == kSent;
        });
        // Sent whatever the wait returned, so that the download cannot hang on if the part never
        // reaches that size.
        h.client->StopThread();
    });
    EXPECT_FALSE(h.Get({DownloadHarness::File("data.bin", kWhole)}));
    stopper.join();
    // The user's stop, never success and never the walk's abort.
    EXPECT_EQ(h.client->fError, FtpUserErr) << h.TranscriptText();
    // The bytes received before the stop have to be on disk completely, since a resume goes on
    // from the length of this file.
    EXPECT_EQ(ReadFile(part), std::string(kSent, 'x'));
    EXPECT_EQ(h.segments->saved.count(part), 1u) << "no resume record";
    // The final name must not appear: an unfinished file under it would look like a complete
    // download.
    EXPECT_FALSE(std::filesystem::exists(h.local + "/data.bin"));
    h.client->ResumeThread();
}

// The server takes the upload's head and never reads its body: the user's
// stop ends the hung PUT with the stop itself, never success or the walk's abort.
TEST(WebDavPeer, AStoppedUploadFailsWithTheUserStop) {
    davtest::ScriptedDavPeer peer(Server({}));
    // Set before Open, so the setting is in place when the PUT arrives.
    peer.StallBodiesOf("PUT");
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    // Far more than the sockets between the two hold: the sending waits on the server.
    const std::string local = h.local + "/up.bin";
    std::ofstream(local, std::ios::binary) << std::string(32 * 1024 * 1024, 'u');
    // The command takes a list whose first entry is a header naming the target folder; the entries
    // after it are the files to send.
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->name = "/top/";
    header->attributes = 0x100;  // the whole folder: nothing listed first
    header->size = 2;            // binary
    list.Add(header);
    const plat::FSSpec spec{1, local};
    auto* entry = new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
    XString name;
    // Checked before the stopper thread is started, since an ASSERT that returned later would
    // leave that thread unjoined.
    ASSERT_TRUE(entry->ResolveFSSpec(&name, kSizeDataLogical));
    entry->name = name;
    list.Add(entry);
    // The peer records a stalled request as soon as its head is read, so the PUT shows up here
    // while its body is still being sent.
    std::thread stopper([&] {
        (void)testsupport::WaitFor([&] {
            for (const davtest::SRequest& r : peer.Requests())
                if (r.method == "PUT") return true;
            return false;
        });
        h.client->StopThread();
    });
    // Starts as true, so that an upload that was never tried does not pass for one that was
    // stopped.
    bool sent = true;
    const double took = Timed([&] {
        h.Run([&] {
            testsupport::LoadList(*h.client, cmdPutFiles, list);
            sent = h.client->PutFiles(false);
        });
    });
    stopper.join();
    EXPECT_FALSE(sent);
    // The peer never ends the request by itself while it runs, so a stop that was not noticed
    // would show in this time.
    EXPECT_LT(took, kHangSeconds) << h.TranscriptText();
    EXPECT_EQ(h.client->fError, FtpUserErr) << h.TranscriptText();
    h.client->ResumeThread();
}

// The server closes its side after the upload's head and reads nothing more: the sending
// ends the moment that is seen, never at the inactivity limit.
TEST(WebDavPeer, AnUploadToAServerThatClosedEndsAtOnce) {
    // At the head, and mid-body.
    for (const std::size_t read : {std::size_t{0}, std::size_t{4 * 1024 * 1024}}) {
        davtest::ScriptedDavPeer peer(Server({}));
        // With 0 the sending side closes right after the head; with 4 MiB the peer first takes
        // that much of the 32 MiB body. The two cases meet the client at different points of its
        // sending.
        peer.CloseBodiesOf("PUT", read);
        DownloadHarness h(std::make_shared<WebDav>());
        ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
        // Far more than the sockets between the two hold.
        const std::string path = h.local + "/up.bin";
        std::ofstream(path, std::ios::binary) << std::string(32 * 1024 * 1024, 'u');
        bool stored = false;
        const double took = Timed([&] {
            h.Run([&] {
                auto& dav = static_cast<WebDav&>(*h.client);
                unsigned long long start = 1;
                if (!dav.OpenWrite("up.bin", 0, false, path.c_str(), &start)) return;
                const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                int put;
                while ((put = dav.WriteFromFile(file, 1 << 20)) > 0) {}
                close(file);
                // Exactly one EndWrite follows in either case: as whole after a 0, as failed after
                // an error, so that the exchange is finished even when the sending broke off.
                stored = put == 0 && dav.EndWrite(TransferProtocol::EEnd::kWhole);
                if (put != 0) (void)dav.EndWrite(TransferProtocol::EEnd::kFailed);
            });
        });
        EXPECT_FALSE(stored) << read;
        // The loss of the connection has its own code here, different from the bad reply and the
        // user's stop that other tests expect.
        EXPECT_EQ(h.client->fError, FtpClosedErr) << read << h.TranscriptText();
        EXPECT_NE(h.TranscriptText().find("the server closed the connection"), std::string::npos)
            << read << h.TranscriptText();
        EXPECT_LT(took, kHangSeconds) << read << h.TranscriptText();
    }
}

// A file that shrinks after the upload announced its length: the server would wait for the
// rest for good, so the upload ends at once as the local file's failure, never as stored.
TEST(WebDavPeer, AnUploadWhoseFileShrankEndsAtOnceAsAReadFailure) {
    davtest::ScriptedDavPeer peer(Server({}));
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    const std::string path = h.local + "/up.bin";
    // 8 MiB is 8388608 bytes and the file is later cut to 1 MiB, 1048576 bytes; both numbers
    // appear in the expected message.
    constexpr std::size_t kAnnounced = 8 * 1024 * 1024;
    std::ofstream(path, std::ios::binary) << std::string(kAnnounced, 'u');
    // Starts as true. The ASSERT inside the lambda leaves just the lambda, and the untouched value
    // then fails the check after it.
    bool stored = true;
    int put = -1;
    const double took = Timed([&] {
        h.Run([&] {
            auto& dav = static_cast<WebDav&>(*h.client);
            unsigned long long start = 1;
            if (!dav.OpenWrite("up.bin", 0, false, path.c_str(), &start)) return;
            // Cut after the request announced the whole size.
            ASSERT_EQ(truncate(path.c_str(), 1024 * 1024), 0);
            const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            while ((put = dav.WriteFromFile(file, 1 << 20)) > 0) {}
            close(file);
            // The file's end came as a normal 0, so the shortage is noticed here, where the bytes
            // sent are compared with the length announced.
            stored = dav.EndWrite(TransferProtocol::EEnd::kWhole);
        });
    });
    EXPECT_EQ(put, 0) << "the file's end is read as its end";
    EXPECT_FALSE(stored) << h.TranscriptText();
    // Counted as a failure to read the local file although no read returned an error, since the
    // missing bytes are the file's and not the connection's fault.
    EXPECT_EQ(h.client->fError, FtpFileReadErr) << h.TranscriptText();
    EXPECT_NE(std::string(h.client->fReply.Message()).find("ended after 1048576 of the 8388608 bytes"), std::string::npos)
        << h.client->fReply.Message();
    EXPECT_LT(took, kHangSeconds) << h.TranscriptText();
}

// A download and a listing whose bodies come a byte now and then end at the low-speed limit
// (shortened here), never at the inactivity limit, which the trickle keeps quiet.
TEST(WebDavPeer, ATricklingBodyEndsAtTheLowSpeedLimit) {
    for (const std::string method : {"GET", "PROPFIND"}) {
        auto script = Server({"data.bin"});
        davtest::ScriptedDavPeer peer([&](const davtest::SRequest& r) {
            // When GET is tested, PROPFIND must not fall through to Server, because the listing
            // has to give data.bin the size of 1 MiB that the download expects.
            if (r.Header("Authorization").empty() || (r.method != method && r.method != "PROPFIND")) return script(r);
            if (r.method == "PROPFIND" && method == "GET")
                return davtest::MultistatusAnswer({{"/top/", true, 0}, {"/top/data.bin", false, 1 << 20}});
            davtest::SAnswer answer = method == "GET" ? davtest::SAnswer() : davtest::MultistatusAnswer({});
            // With a pause of 50 ms after each byte at most 20 arrive in a second, far below 1024.
            // The announced 1048576 bytes would take over 14 hours.
            answer.headers.emplace_back("Content-Length", std::to_string(1 << 20));
            // The peer repeats this text as it trickles, so the body does not run dry before the
            // limit strikes.
            answer.body = method == "GET" ? std::string("abc") : davtest::Multistatus({{"/top/x", false, 1}});
            answer.mode = davtest::SAnswer::EBody::kTrickle;
            return answer;
        });
        auto client = std::make_shared<WebDav>();
        dav::SHttpTimings timings;
        // One second instead of the default, which keeps the test short. The inactivity limit is
        // left alone, since a byte every 50 ms keeps it from being reached.
        timings.lowSpeedLimit = 1;
        client->SetHttpTimings(timings);
        DownloadHarness h(client);
        ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
        bool ok = true;
        if (method == "GET") {
            ok = h.Get({DownloadHarness::File("data.bin", 1 << 20)});
        } else {
            CFileInfoList list;
            h.Run([&] { ok = h.client->GetListing(false, &list, nullptr, nullptr, nullptr); });
        }
        EXPECT_FALSE(ok) << method;
        EXPECT_NE(h.TranscriptText().find("The server kept below 1024 bytes a second for 1 seconds"), std::string::npos)
            << method << ": " << h.TranscriptText();
        EXPECT_EQ(h.TranscriptText().find("No reply from the server"), std::string::npos) << method;
    }
}

TEST(WebDavPeer, AnEndlessRedirectEndsWithAnError) {
    // Every answer adds an x to the target: /top/, /top/x, /top/xx. No address comes twice, so
    // looking for repeated ones would not end this; a count has to.
    davtest::ScriptedDavPeer peer([](const davtest::SRequest& r) {
        davtest::SAnswer answer;
        answer.status = 302;
        answer.reason = "Found";
        answer.headers = {{"Location", r.target + "x"}};
        return answer;
    });
    DownloadHarness h(std::make_shared<WebDav>());
    bool ok = true;
    const double took = Timed([&] { ok = h.Open(peer.Address() + "/top/"); });
    EXPECT_FALSE(ok);
    EXPECT_LT(took, kHangSeconds);
    // One attempt sends the first request and at most kMaxRedirects further ones, and there may be
    // two attempts.
    EXPECT_LE(peer.Requests().size(), 2u * (dav::kMaxRedirects + 1)) << "one answer per redirect, http then https";
}

// A server that logs in and lists as Server does, and answers `method` on /top/`name`
// with a redirect to `location`.
davtest::ScriptedDavPeer::Script Redirecting(std::string method, std::string target, std::string location) {
    auto script = Server({"data.bin", "loop"});
    // Everything is captured by value, as the returned script outlives the strings and the inner
    // script of this call.
    return [=](const davtest::SRequest& r) {
        // The target is compared as it was sent, escapes and closing slash included, so a folder
        // has to be given as "/top/new/".
        if (r.Header("Authorization").empty() || r.method != method || r.target != target) return script(r);
        davtest::SAnswer answer;
        answer.status = 302;
        answer.reason = "Found";
        answer.headers = {{"Location", location}};
        return answer;
    };
}

// What the client does with `method` on `target`; false when it failed.
bool Try(DownloadHarness& h, const std::string& method) {
    bool ok = false;
    h.Run([&] {
        // The names are fixed here, and the tables that use this must match them: GET asks for
        // /top/data.bin, PUT for /top/up.bin, MKCOL for /top/new/ and PROPFIND for the open
        // folder. Any other method does nothing and returns false.
        if (method == "PROPFIND") {
            CFileInfoList list;
            ok = h.client->GetListing(false, &list, nullptr, nullptr, nullptr);
        } else if (method == "GET") {
            unsigned long long start = 0;
            auto& dav = static_cast<WebDav&>(*h.client);
            ok = dav.OpenRead("data.bin", 0, false, &start);
            // The test needs to know just whether the answer was accepted, so the unread body is
            // given up as failed.
            if (ok) (void)dav.EndRead(TransferProtocol::EEnd::kFailed);
        } else if (method == "MKCOL") {
            ok = h.client->Mkd("new");
        } else if (method == "PUT") {
            auto& dav = static_cast<WebDav&>(*h.client);
            const std::string path = h.local + "/up.bin";
            // 100000 bytes in steps of 65536 make two blocks, 65536 and 34464.
            std::ofstream(path, std::ios::binary) << std::string(100000, 'u');
            unsigned long long start = 1;
            if (!dav.OpenWrite("up.bin", 0, false, path.c_str(), &start)) return;
            const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            int put;
            while ((put = dav.WriteFromFile(file, 1 << 16)) > 0) {}
            close(file);
            ok = dav.EndWrite(put == 0 ? TransferProtocol::EEnd::kWhole : TransferProtocol::EEnd::kFailed);
        }
    });
    return ok;
}

// Another server's answer never passes for this one's, and no request that changes
// anything is sent twice: only GET and PROPFIND follow, and only within the origin.
TEST(WebDavPeer, RedirectsAreFollowedOnlyWithinTheServerForReadingRequests) {
    // A complete server that would accept the log-in and the requests, so a redirect followed by
    // mistake would reach it and be recorded. It is declared outside the loop to cover all the
    // cases.
    davtest::ScriptedDavPeer other(Server({"theirs.txt"}));
    // The location "//other.example/top/" has no scheme but does name a host: taken for a path it
    // would pass as part of this server. The last two rows stay within the server and must still
    // be refused, because their methods change something.
    const struct {
        const char* what;
        std::string method;
        std::string target;
        std::string location;
        std::string reason;
    } cases[] = {
        {"a listing sent elsewhere", "PROPFIND", "/top/", other.Address() + "/top/",
         "to another server is not followed"},
        {"a listing sent to another host", "PROPFIND", "/top/", "//other.example/top/", "to another server"},
        {"a download sent elsewhere", "GET", "/top/data.bin", other.Address() + "/top/data.bin",
         "to another server is not followed"},
        {"an upload sent to another port", "PUT", "/top/up.bin", other.Address() + "/top/up.bin",
         "not followed for PUT"},
        {"an upload sent within the server", "PUT", "/top/up.bin", "/top/elsewhere.bin", "not followed for PUT"},
        {"a new folder sent within the server", "MKCOL", "/top/new/", "/top/new2/", "not followed for MKCOL"},
    };
    for (const auto& c : cases) {
        davtest::ScriptedDavPeer peer(Redirecting(c.method, c.target, c.location));
        DownloadHarness h(std::make_shared<WebDav>());
        ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
        EXPECT_FALSE(Try(h, c.method)) << c.what;
        const std::string reply = h.client->fReply.Message();
        // The reply has to hold three things: the server's own status text, the reason for not
        // following, and the address it pointed to.
        EXPECT_NE(reply.find("Found"), std::string::npos) << c.what << ": " << reply;
        EXPECT_NE(reply.find(c.reason), std::string::npos) << c.what << ": " << reply;
        EXPECT_NE(reply.find(c.location), std::string::npos) << c.what << ": " << reply;
        // Requests without credentials are not counted, so one that merely fetched a log-in
        // challenge is not taken for a repeat.
        int sent = 0;
        for (const davtest::SRequest& r : peer.Requests())
            sent += r.method == c.method && !r.Header("Authorization").empty();
        EXPECT_EQ(sent, 1) << c.what << ": the request went again";
    }
    EXPECT_TRUE(other.Requests().empty()) << "a request reached the other server";
}

TEST(WebDavPeer, ARedirectWithinTheServerIsFollowedForADownloadAndALoopEnds) {
    const std::string bytes = "abc";  // the size listed
    auto script = Redirecting("GET", "/top/data.bin", "/top/real.bin");
    davtest::ScriptedDavPeer peer([&](const davtest::SRequest& r) {
        // Answered before the inner script is asked, so real.bin is served although Server would
        // give a 404 for it.
        if (r.method == "GET" && r.target == "/top/real.bin") {
            davtest::SAnswer answer;
            answer.body = bytes;
            return answer;
        }
        // Matched by its beginning, because the name grows with every step: /top/loop, /top/loopx,
        // /top/loopxx.
        if (r.method == "GET" && r.target.rfind("/top/loop", 0) == 0) {
            davtest::SAnswer answer;
            answer.status = 301;
            answer.reason = "Moved Permanently";
            answer.headers = {{"Location", r.target + "x"}};
            return answer;
        }
        return script(r);
    });
    DownloadHarness h(std::make_shared<WebDav>());
    ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
    EXPECT_TRUE(h.Get({DownloadHarness::File("data.bin", bytes.size())})) << h.TranscriptText();
    // The file is stored under the name the user asked for, not under the real.bin the redirect
    // led to.
    EXPECT_EQ(ReadFile(h.local + "/data.bin"), bytes);

    EXPECT_FALSE(h.Get({DownloadHarness::File("loop", 3)}));
    const std::string reply = h.client->fReply.Message();
    EXPECT_NE(reply.find("more than " + std::to_string(dav::kMaxRedirects) + " redirects"), std::string::npos) << reply;
    int loops = 0;
    for (const davtest::SRequest& r : peer.Requests())
        loops += r.method == "GET" && r.target.rfind("/top/loop", 0) == 0;
    // The first request and one for each redirect allowed.
    EXPECT_LE(loops, dav::kMaxRedirects + 1);
}

// A full server is no full local disk: the reply names the server's storage and keeps its status line.
TEST(WebDavPeer, AFullServerSaysItsStorageIsFull) {
    // PUT learns of the full server around the end of a body and MKCOL from a request without one;
    // both must give the same reply.
    for (const std::string method : {"PUT", "MKCOL"}) {
        auto script = Server({});
        davtest::ScriptedDavPeer peer([&](const davtest::SRequest& r) {
            if (r.Header("Authorization").empty() || r.method != method) return script(r);
            davtest::SAnswer answer;
            answer.status = 507;
            answer.reason = "Insufficient Storage";
            return answer;
        });
        DownloadHarness h(std::make_shared<WebDav>());
        ASSERT_TRUE(h.Open(peer.Address() + "/top/")) << h.TranscriptText();
        EXPECT_FALSE(Try(h, method)) << method;
        EXPECT_EQ(h.client->fError, FtpReplyErr) << method;
        const std::string reply = h.client->fReply.Message();
        EXPECT_NE(reply.find("Insufficient Storage (the server's storage is full)"), std::string::npos)
            << method << ": " << reply;
        EXPECT_NE(h.TranscriptText().find("HTTP/1.1 507 Insufficient Storage"), std::string::npos) << method;
        // A full local disk has an error code of its own that the user may be asked about. The
        // server's 507 must not end up there, or the user would be sent to clean the wrong disk.
        for (int code : h.AskedCodes()) EXPECT_NE(code, FtpDiskFullErr) << method << ": asked about the local disk";
    }
}

TEST(WebDavPeer, AServerThatIsNotThereEndsTheConnectAtOnce) {
    // A port nothing listens on: bound, then closed.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port in the zeroed address is 0, so the system picks one and getsockname tells which. As
    // listen is never called, nothing accepts on it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(fd);
    DownloadHarness h(std::make_shared<WebDav>());
    bool ok = true;
    const double took =
        Timed([&] { ok = h.Open("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/dav/"); });
    EXPECT_FALSE(ok);
    EXPECT_NE(h.client->fError, FtpNoErr);
    EXPECT_LT(took, kHangSeconds) << h.TranscriptText();
}

// A server whose every listing also names items of other folders and hosts, names that climb
// out and folders that are no child: a folder's removal, download, rename and upload send
// each request to this server, below the chosen folder, and only for the items that are its own.
TEST(WebDavPeer, FolderWorkOnAHostileListingStaysInsideTheChosenFolder) {
    const std::string bytes = "abc";
    // The whole tree of the pretended server: two folders and one file in each. The script tells
    // folders, files and unknown targets apart by an exact match against these lists.
    const std::vector<std::string> folders = {"/top/", "/top/sub/"};
    const std::vector<std::string> files = {"/top/data.bin", "/top/sub/in.txt"};
    // Added to every listing, whatever was asked. The paths with %2F and %2E become dangerous only
    // after decoding: "..%2F..%2Fup.txt" turns into "../../up.txt". /top/subway.txt begins like
    // /top/sub but lies beside it, so comparing beginnings without the closing slash would take it
    // for a child.
    const std::vector<davtest::SDavEntry> foreign = {
        {"http://other.example/top/sub/theirs.txt", false, 3},
        {"http://127.0.0.1:1/top/sub/port/", true, 0},
        {"/other/folder/", true, 0},
        {"/top/", true, 0},
        {"/", true, 0},
        {"/top/sub/../../up.txt", false, 3},
        {"/top/sub/..%2F..%2Fup.txt", false, 3},
        {"/top/sub/%2E%2E/", true, 0},
        {"/top/sub/a%2Fb/", true, 0},
        {"/top/sub/deep/er/", true, 0},
        {"/top/subway.txt", false, 3},
    };
    auto script = Server({});
    davtest::ScriptedDavPeer peer([&](const davtest::SRequest& r) {
        if (r.Header("Authorization").empty() || r.method == "OPTIONS") return script(r);
        const bool folder = std::find(folders.begin(), folders.end(), r.target) != folders.end();
        const bool file = std::find(files.begin(), files.end(), r.target) != files.end();
        davtest::SAnswer answer;
        if (r.method == "PROPFIND" && (folder || file)) {
            // The item asked for comes first; its children follow only when the request has Depth
            // 1.
            std::vector<davtest::SDavEntry> entries{{r.target, folder, folder ? 0 : bytes.size()}};
            if (r.Header("Depth") == "1") {
                for (const std::string& f : folders)
                    if (f.size() > r.target.size() && f.rfind(r.target, 0) == 0) entries.push_back({f, true, 0});
                // A child has no further slash after the folder's path. For /top/ this takes
                // data.bin and leaves out sub/in.txt, which appears when /top/sub/ is listed.
                for (const std::string& f : files)
                    if (f.rfind(r.target, 0) == 0 && f.find('/', r.target.size()) == std::string::npos)
                        entries.push_back({f, false, bytes.size()});
            }
            entries.insert(entries.end(), foreign.begin(), foreign.end());
            return davtest::MultistatusAnswer(entries);
        }
        if (r.method == "GET" && file) {
            answer.body = bytes;
            return answer;
        }
        // Reading anything outside the tree gives a 404, such as the look-up of a target name that
        // does not exist yet.
        if (r.method == "PROPFIND" || r.method == "GET") {
            answer.status = 404;
            answer.reason = "Not Found";
            return answer;
        }
        // Changes are confirmed but not carried out: the tree stays the same for the whole test,
        // so the cases do not depend on their order.
        answer.status = r.method == "DELETE" ? 204 : 201;
        answer.reason = r.method == "DELETE" ? "No Content" : "Created";
        return answer;
    });
    const std::string origin = peer.Address();
    // The expected requests are compared in their order and completely, so an extra DELETE or a
    // MOVE to a wrong place fails just as a missing one does.
    const struct {
        const char* what;
        std::function<bool(DownloadHarness&)> work;
        std::vector<std::string> changes;  // "METHOD target", every request but PROPFIND and GET
        std::vector<std::string> gets = {};
        std::vector<std::string> written = {};  // below the download folder
    } cases[] = {
        {"removal",
         [](DownloadHarness& h) {
             bool ok = false;
             h.Run([&] {
                 CFileInfoList items;
                 items.Add(new FileInfoClass(DownloadHarness::Folder("sub")));
                 testsupport::LoadList(*h.client, cmdRemoveFiles, items);
                 ok = h.client->RemoveFiles();
             });
             return ok;
         },
         {"DELETE /top/sub/"}},
        {"download", [](DownloadHarness& h) { return h.Get({DownloadHarness::Folder("sub")}); }, {},
         {"/top/sub/in.txt"}, {"sub", "sub/in.txt"}},
        {"rename",
         [](DownloadHarness& h) {
             bool ok = false;
             h.Run([&] { ok = h.client->RenameFile("sub", "moved", true); });
             return ok;
         },
         {"MOVE /top/sub/ to " + origin + "/top/moved/"}},
        {"upload into the folder",
         [](DownloadHarness& h) {
             // The test makes this folder and its file itself, which is why both appear in the
             // expected local files of the upload.
             const std::string folder = h.local + "/sub";
             std::filesystem::create_directory(folder);
             std::ofstream(folder + "/new.txt", std::ios::binary) << "abc";
             CFileInfoList list;
             auto* header = new FileInfoClass();
             header->name = "/top/";
             header->attributes = 0x100;  // the whole folder: nothing listed first
             header->size = 2;            // binary
             list.Add(header);
             const plat::FSSpec spec{1, folder};
             auto* entry =
                 new FileInfoClass(&spec, "", 0, 0, static_cast<const plat::UTCDateTime*>(nullptr), nullptr, 0);
             XString name;
             if (!entry->ResolveFSSpec(&name, kSizeDataLogical)) return false;
             entry->name = name;
             list.Add(entry);
             bool sent = false;
             // As the expected requests show, the file is first put under its part name and then
             // moved to the final one. The MOVE destination is a full address, so it has to name
             // this server too.
             h.Run([&] {
                 testsupport::LoadList(*h.client, cmdPutFiles, list);
                 sent = h.client->PutFiles(false);
             });
             return sent;
         },
         {"MKCOL /top/sub/", "PUT /top/sub/" + PartName("new.txt"),
          "MOVE /top/sub/" + PartName("new.txt") + " to " + origin + "/top/sub/new.txt"},
         {}, {"sub", "sub/new.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One peer serves all the cases and keeps every request, so each case looks only at those
        // recorded from here on.
        const std::size_t before = peer.Requests().size();
        DownloadHarness h(std::make_shared<WebDav>());
        ASSERT_TRUE(h.Open(origin + "/top/")) << h.TranscriptText();
        EXPECT_TRUE(c.work(h)) << h.TranscriptText();
        const std::vector<davtest::SRequest> requests = peer.Requests();
        std::vector<std::string> changes;
        std::vector<std::string> gets;
        for (std::size_t i = before; i < requests.size(); ++i) {
            const davtest::SRequest& r = requests[i];
            EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(peer.Port())) << r.method << " " << r.target;
            // No request may leave the opened folder, and this covers the reading ones, which the
            // list of changes does not contain.
            EXPECT_EQ(r.target.rfind("/top/", 0), 0u) << r.method << " " << r.target;
            const std::string destination = r.Header("Destination");
            if (r.method == "GET") gets.push_back(r.target);
            else if (r.method != "PROPFIND" && r.method != "OPTIONS")
                changes.push_back(r.method + " " + r.target + (destination.empty() ? "" : " to " + destination));
        }
        EXPECT_EQ(changes, c.changes) << h.TranscriptText();
        EXPECT_EQ(gets, c.gets) << h.TranscriptText();
        std::vector<std::string> written;
        for (const auto& item : std::filesystem::recursive_directory_iterator(h.root))
            if (item.path() != h.local) written.push_back(item.path().string());
        // A directory is walked in no fixed order, so the paths are sorted; the names in the table
        // have to be in sorted order as well, "sub" before "sub/in.txt".
        std::sort(written.begin(), written.end());
        std::vector<std::string> wanted;
        for (const std::string& name : c.written) wanted.push_back(h.local + "/" + name);
        EXPECT_EQ(written, wanted);
        // Only the download has GET requests, and its file must hold the server's bytes and not
        // just exist.
        if (!c.gets.empty()) {
            EXPECT_EQ(ReadFile(h.local + "/sub/in.txt"), bytes);
        }
    }
}

}  // namespace
