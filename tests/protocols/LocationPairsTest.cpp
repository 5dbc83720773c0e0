// The copy rules through one table of every pair of locations that can meet,
// each pair driven the way the program copies between them: the local copier
// between two local folders, the upload and download walks between the local
// disk and each protocol, site to site between two FTP servers (FXP) and
// between other protocols (the program's relay, as enginectl drives it), and
// the one copy of the locations out of an archive. The rules:
// - an item the destination holds already is asked about, and each answer
//   (skip, replace, resume where the pair continues a part, a new name, the
//   "to all" answers of one batch) does what it says;
// - a move removes a source only when everything of it arrived, and a skipped
//   item keeps its source;
// - a file short of its announced size, or refused by the destination, fails
//   and leaves nothing under its name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ProtocolTable.h"
#include "engine/EnginectlRun.h"
#include "engine/FtpErrors.h"
#include "engine/LocalLocation.h"
#include "engine/LocationCopy.h"
#include "engine/ProtocolLocation.h"
#include "engine/Questions.h"
#include "engine/SiteToSiteHarness.h"
#include "engine/TransferLists.h"
#include "tools/ArchiveLocation.h"
#include "tools/ChildProcess.h"
#include "transfer/local/CopierHarness.h"

namespace {

namespace fs = std::filesystem;
using retrievetest::ReadFile;
using retrievetest::SAnswer;
using rules::ProtocolSession;
using rules::SProtocolRow;

const std::string kMissing = "<missing>";

// The sources every rule starts from: a folder with two files the destination may hold already
// (and one below them), and a file of its own beside it.
const std::map<std::string, std::string> kSources = {
    {"tree/a.txt", "abcdefghij"},
    {"tree/c.txt", "0123456789"},
    {"tree/inner/b.txt", "inner b"},
    {"top.txt", "top file"},
};
const std::vector<std::string> kTopItems = {"tree", "top.txt"};
// What the destination holds of the two files: their first bytes, so a part a resume continues
// is the source's own.
const std::map<std::string, std::string> kHeld = {{"tree/a.txt", "abc"}, {"tree/c.txt", "012"}};

// What one copy or move did.
struct SOutcome {
    bool ended = false;
    int error = FtpNoErr;
    std::vector<int> asked;  // the questions' codes, in order
    // The buttons of each question about an existing file, where the pair's end shows them.
    std::vector<std::uint32_t> existingMasks;
    std::string transcript;
    int Asked(int code) const { return static_cast<int>(std::count(asked.begin(), asked.end(), code)); }
};

// ---- The two ends of a pair

class TempFolder {
public:
    explicit TempFolder(const std::string& under = "/tmp") {
        std::string pattern = under + "/ostrel-pairs-XXXXXX";
        if (::mkdtemp(pattern.data())) fPath = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!fPath.empty()) fs::remove_all(fPath, ignored);
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

void WriteLocal(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    retrievetest::WriteFile(path, bytes);
}

std::string LocalBytes(const std::string& path) { return fs::is_regular_file(path) ? ReadFile(path) : kMissing; }

std::string RemoteBytes(rules::RemoteFolder& folder, const std::string& relative) {
    const auto tree = folder.tree("");
    const auto found = tree.find(relative);
    return found == tree.end() || found->second == "<folder>" ? kMissing : found->second;
}

const SProtocolRow* RowNamed(const std::string& name) {
    for (const SProtocolRow& row : rules::ProtocolsAndFtpServers())
        if (row.name == name) return &row;
    return nullptr;
}

// How the program copies between the two ends.
enum class EPath {
    kLocalCopier,  // local to local
    kUpload,       // local to a server: the upload walk
    kDownload,     // a server to local: the download walk
    kFxp,          // FTP to FTP: the servers send to each other
    kRelay,        // other servers: site to site through the program
    kArchive,      // out of an archive: the one copy of the locations
};

struct SPair {
    const char* name;
    EPath path;
    const char* from;  // the protocol row of a server end ("" for the local disk or the archive)
    const char* to;
    bool resumes;      // the pair continues a part the destination holds
    bool moves;        // the pair's command can move
    bool sourcesApart; // a move removes the whole sources beside one that kept an item
    bool typedNames;   // an answer carries the name the user typed
    bool oneAnswer;    // every question of the run gets one answer (enginectl's --answer)
    // The transcript shows a resume at the held part's end by this ("": it does not tell; a
    // download reads again the last bytes it holds).
    const char* resumeMark;
};

// Every pair that can meet, through the path the program takes between them.
const SPair kPairs[] = {
    {"LocalToLocal", EPath::kLocalCopier, "", "", false, true, true, true, false, ""},
    {"LocalToFtp", EPath::kUpload, "", "ftp", true, true, true, true, false, "REST 3"},
    {"LocalToSftp", EPath::kUpload, "", "sftp", true, true, true, true, false, ""},
    {"LocalToWebDav", EPath::kUpload, "", "davbasic", false, true, true, true, false, ""},
    {"LocalToS3", EPath::kUpload, "", "s3", false, true, true, true, false, ""},
    {"FtpToLocal", EPath::kDownload, "ftp", "", true, true, false, true, false, ""},
    {"SftpToLocal", EPath::kDownload, "sftp", "", true, true, false, true, false, ""},
    {"WebDavToLocal", EPath::kDownload, "davbasic", "", true, true, false, true, false, ""},
    {"S3ToLocal", EPath::kDownload, "s3", "", true, true, false, true, false, ""},
    {"FtpToFtp", EPath::kFxp, "ftp", "ftp_pureftpd", true, true, false, false, false, "REST 3"},
    {"SftpToFtp", EPath::kRelay, "sftp", "ftp", true, false, false, false, true, "REST 3"},
    {"FtpToWebDav", EPath::kRelay, "ftp", "davbasic", false, false, false, false, true, ""},
    {"S3ToSftp", EPath::kRelay, "s3", "sftp", true, false, false, false, true, ""},
    {"S3ToFtp", EPath::kRelay, "s3", "ftp", true, false, false, false, true, "REST 3"},
    {"WebDavToS3", EPath::kRelay, "davnode", "s3", false, false, false, false, true, ""},
    {"ArchiveToLocal", EPath::kArchive, "", "", false, false, false, false, false, ""},
    {"ArchiveToFtp", EPath::kArchive, "", "ftp", false, false, false, false, false, ""},
    {"ArchiveToSftp", EPath::kArchive, "", "sftp", false, false, false, false, false, ""},
    // Apache: the npm server may still make the part of a cut upload after its delete was answered.
    {"ArchiveToWebDav", EPath::kArchive, "", "davbasic", false, false, false, false, false, ""},
    {"ArchiveToS3", EPath::kArchive, "", "s3", false, false, false, false, false, ""},
};

void PrintTo(const SPair& pair, std::ostream* out) { *out << pair.name; }

// One end of a pair: the local disk or a server's folder of the test's own.
class End {
public:
    virtual ~End() = default;
    virtual bool Write(const std::string& relative, const std::string& bytes) = 0;
    virtual std::string Bytes(const std::string& relative) = 0;
    virtual bool There(const std::string& relative) = 0;
    // Where the end's items lie on this machine's disk; "" where the end keeps no plain files.
    virtual std::string Disk(const std::string& relative = "") = 0;
    // The protocol session, for a server end.
    virtual ProtocolSession* Session() { return nullptr; }
};

class LocalEnd final : public End {
public:
    explicit LocalEnd(const std::string& under = "/tmp") : fFolder(under) {}
    bool Write(const std::string& relative, const std::string& bytes) override {
        WriteLocal(Disk(relative), bytes);
        return true;
    }
    std::string Bytes(const std::string& relative) override { return LocalBytes(Disk(relative)); }
    bool There(const std::string& relative) override { return fs::exists(fs::symlink_status(Disk(relative))); }
    std::string Disk(const std::string& relative) override {
        return relative.empty() ? fFolder.Path() : fFolder.Path() + "/" + relative;
    }

private:
    TempFolder fFolder;
};

class ServerEnd final : public End {
public:
    explicit ServerEnd(const SProtocolRow& row) : fSession(row) {}
    bool Open() { return fSession.ok() && fSession.Open(); }
    bool Write(const std::string& relative, const std::string& bytes) override {
        return fSession.folder().writeFile(relative, bytes);
    }
    std::string Bytes(const std::string& relative) override { return RemoteBytes(fSession.folder(), relative); }
    bool There(const std::string& relative) override { return fSession.folder().exists(relative); }
    std::string Disk(const std::string& relative) override { return fSession.folder().local(relative); }
    ProtocolSession* Session() override { return &fSession; }

private:
    ProtocolSession fSession;
};

std::string Joined(const std::vector<int>& codes) {
    std::string text;
    for (const int code : codes) text += std::to_string(code) + " ";
    return text;
}

// ---- The fixture: the pair's two ends and its copy

class PairFixture : public ::testing::Test {
protected:
    virtual const SPair& Pair() const = 0;

    void SetUp() override {
        const SPair& pair = Pair();
        for (const char* protocol : {pair.from, pair.to}) {
            if (!*protocol) continue;
            const SProtocolRow* row = RowNamed(protocol);
            ASSERT_TRUE(row) << protocol;
            RULES_REQUIRE_SERVER(*row);
        }
        from_ = MakeEnd(pair.from, pair.path == EPath::kLocalCopier ? SourceDisk() : "/tmp");
        ASSERT_TRUE(from_);
        to_ = MakeEnd(pair.to, "/tmp");
        ASSERT_TRUE(to_);
        if (pair.path == EPath::kFxp) {
            fxpSource_ = *testsupport::FindTestServer(RowNamed(pair.from)->server.c_str());
            fxpDestination_ = *testsupport::FindTestServer(RowNamed(pair.to)->server.c_str());
        }
    }

    // The local copier's sources lie on another file system where there is one, so a move copies
    // and removes rather than renames.
    static std::string SourceDisk() {
        return ::access("/dev/shm", W_OK) == 0 && fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    }

    static std::unique_ptr<End> MakeEnd(const std::string& protocol, const std::string& under) {
        if (protocol.empty()) return std::make_unique<LocalEnd>(under);
        auto end = std::make_unique<ServerEnd>(*RowNamed(protocol));
        if (!end->Open()) {
            ADD_FAILURE() << protocol << ": " << end->Session()->error() << end->Session()->h().TranscriptText();
            return nullptr;
        }
        return end;
    }

    void WriteSources() {
        for (const auto& [path, bytes] : kSources) ASSERT_TRUE(from_->Write(path, bytes)) << path;
    }
    void WriteHeld() {
        for (const auto& [path, bytes] : kHeld) {
            ASSERT_TRUE(to_->Write(path, bytes)) << path;
            // A download continues only a part it recorded as its own.
            if (Pair().path == EPath::kDownload)
                from_->Session()->h().segments->saved[to_->Disk(path)] = kSources.at(path).size();
        }
    }

    // The copy (or move) of `items` from the source's folder into the destination's, the
    // questions answered in turn by `replies` and then yes. `sizeOver`: the files' announced
    // sizes are this much more than they hold.
    SOutcome Copy(const std::vector<std::string>& items, bool move, const std::vector<SAnswer>& replies,
                  std::uint64_t sizeOver = 0) {
        switch (Pair().path) {
            case EPath::kLocalCopier: return LocalCopy(items, move, replies);
            case EPath::kUpload: return Upload(items, move, replies);
            case EPath::kDownload: return Download(items, move, replies, sizeOver);
            case EPath::kFxp: return Fxp(items, move, replies, sizeOver);
            case EPath::kRelay: return Relay(items, replies);
            case EPath::kArchive: return ArchiveCopy(items, sizeOver);
        }
        return {};
    }

    SOutcome LocalCopy(const std::vector<std::string>& items, bool move, const std::vector<SAnswer>& replies) {
        std::deque<SAnswer> queue(replies.begin(), replies.end());
        localtest::CopierHarness harness([&](const localtest::SQuestion& question) {
            if (question.code != FtpFileExistErr) return localtest::SReply{kAnswerYes};
            const SAnswer answer = retrievetest::TakeAnswer(queue);
            return localtest::SReply{answer.code, answer.text};
        });
        std::vector<std::string> paths;
        for (const std::string& item : items) paths.push_back(from_->Disk(item));
        SOutcome outcome;
        outcome.ended = move ? harness.Move(paths, to_->Disk(into_)) : harness.Copy(paths, to_->Disk(into_));
        outcome.asked = harness.Receiver().Codes();
        for (const localtest::SQuestion& question : harness.Receiver().Questions())
            if (question.code == FtpFileExistErr) outcome.existingMasks.push_back(question.mask);
        return outcome;
    }

    SOutcome Upload(const std::vector<std::string>& items, bool move, const std::vector<SAnswer>& replies) {
        ProtocolSession& s = *to_->Session();
        s.h().asked.clear();
        s.h().queuedFor[FtpFileExistErr].assign(replies.begin(), replies.end());
        std::vector<std::string> paths;
        for (const std::string& item : items) paths.push_back(from_->Disk(item));
        (void)s.Put(paths, s.Path(into_), move ? transferlist::upload::kHeaderMove : 0u);
        return Ended(s);
    }

    SOutcome Download(const std::vector<std::string>& items, bool move, const std::vector<SAnswer>& replies,
                      std::uint64_t sizeOver) {
        ProtocolSession& s = *from_->Session();
        std::vector<FileInfoClass> entries;
        for (const std::string& item : items) {
            std::optional<FileInfoClass> entry = s.Listed(item);
            if (!entry) {
                ADD_FAILURE() << "the source does not list " << item;
                return {};
            }
            if (!(entry->attributes & kFileAttrFolder)) entry->size += sizeOver;
            entries.push_back(*entry);
        }
        s.h().asked.clear();
        s.h().queuedFor[FtpFileExistErr].assign(replies.begin(), replies.end());
        // The download's folder is the destination's.
        s.h().local = to_->Disk(into_);
        (void)s.Get(entries, move ? transferlist::download::kHeaderMove : 0u);
        return Ended(s);
    }

    static SOutcome Ended(ProtocolSession& s) {
        SOutcome outcome;
        outcome.ended = true;
        outcome.error = s.client().LastResult()->error;
        outcome.asked = s.h().AskedCodes();
        for (const retrievetest::SAsked& asked : s.h().asked)
            if (asked.code == FtpFileExistErr) outcome.existingMasks.push_back(asked.mask);
        outcome.transcript = s.h().TranscriptText();
        return outcome;
    }

    SOutcome Fxp(const std::vector<std::string>& items, bool move, const std::vector<SAnswer>& replies,
                 std::uint64_t sizeOver) {
        sitetest::CSitePairHarness h;
        SOutcome outcome;
        if (!h.source.Open(fxpSource_, fxpSource_.port, false, from_->Session()->Path()) ||
            !h.destination.Open(fxpDestination_, fxpDestination_.port, false, to_->Session()->Path(into_))) {
            ADD_FAILURE() << h.source.transcript << h.destination.transcript;
            return outcome;
        }
        std::vector<std::unique_ptr<FileInfoClass>> entries;
        std::vector<const FileInfoClass*> listed;
        for (const std::string& item : items) {
            entries.push_back(h.source.Listed(item));
            if (!entries.back()) {
                ADD_FAILURE() << "the source does not list " << item;
                return outcome;
            }
            if (!(entries.back()->attributes & kFileAttrFolder)) entries.back()->size += sizeOver;
            listed.push_back(entries.back().get());
        }
        auto list = sitetest::CSitePairHarness::List(to_->Session()->Path(into_), listed,
                                                     transferlist::sitetosite::kModeBinary,
                                                     move ? transferlist::sitetosite::kHeaderMove : 0u);
        // The site-to-site questions carry no typed text: the answers go in turn.
        for (const SAnswer& reply : replies)
            h.destination.answers[FtpFileExistErr].push_back(static_cast<unsigned>(reply.code));
        outcome.ended = h.Copy(*list);
        outcome.error = h.destination.Result().error;
        outcome.asked = h.destination.AskedCodes();
        for (const sitetest::SAsked& asked : h.destination.asked)
            if (asked.code == FtpFileExistErr) outcome.existingMasks.push_back(asked.mask);
        outcome.transcript = "source:\n" + h.source.transcript + "\ndestination:\n" + h.destination.transcript;
        return outcome;
    }

    SOutcome Relay(const std::vector<std::string>& items, const std::vector<SAnswer>& replies) {
        ProtocolSession& from = *from_->Session();
        ProtocolSession& to = *to_->Session();
        enginectltest::TempFolder work;
        const std::string transcript = work.File("transcript");
        const std::string existKey = ErrorKey(FtpFileExistErr);
        std::vector<std::string> args{"--transcript", transcript};
        if (!replies.empty()) args.insert(args.end(), {"--answer", existKey + "=" + std::to_string(replies.front().code)});
        // Every other question goes on, as the copy rules' other ends answer it.
        args.insert(args.end(), {"--answer", "1", "fxp", from.Url(), to.Url()});
        args.insert(args.end(), items.begin(), items.end());
        args.push_back(to.Path(into_));
        const enginectltest::SRun run = enginectltest::RunEnginectl(args);
        SOutcome outcome;
        outcome.ended = run.status >= 0;
        outcome.error = run.status;
        outcome.transcript = enginectltest::ReadWhole(transcript) + enginectltest::ReadWhole(transcript + ".source") +
                             enginectltest::Describe(run);
        // enginectl tells each question it answers.
        const std::string asked = "question " + existKey + " (";
        for (std::size_t at = run.err.find(asked); at != std::string::npos; at = run.err.find(asked, at + 1))
            outcome.asked.push_back(FtpFileExistErr);
        // And the buttons each of them offered.
        const std::string buttons = "the buttons of the question " + existKey + ": ";
        for (std::size_t at = run.err.find(buttons); at != std::string::npos; at = run.err.find(buttons, at + 1))
            outcome.existingMasks.push_back(
                static_cast<std::uint32_t>(std::stoul(run.err.substr(at + buttons.size()))));
        return outcome;
    }

    // The zip of kSources, made by the zip program.
    std::string MakeArchive() {
        const std::string archive = archiveFolder_.Path() + "/sources.zip";
        const std::string source = archiveFolder_.Path() + "/src";
        for (const auto& [path, bytes] : kSources) WriteLocal(source + "/" + path, bytes);
        CChildProcess child;
        if (!child.Start({"zip", "-q", "-r", archive, "."}, SToolEnvironment::FromProcess(), source, {})) return {};
        return child.Wait() == 0 ? archive : std::string();
    }

    SOutcome ArchiveCopy(const std::vector<std::string>& items, std::uint64_t sizeOver) {
        SOutcome outcome;
        const std::string path = MakeArchive();
        if (path.empty()) {
            ADD_FAILURE() << "no archive";
            return outcome;
        }
        CArchiveLocation archive(path, kZipZip, SToolEnvironment::FromProcess(),
                                 std::make_shared<CZipListingParser>(kZipZip, std::nullopt));
        CFileInfoList list;
        for (const std::string& item : items) {
            FileInfoClass entry;
            if (!archive.Stat(item.c_str(), entry)) {
                ADD_FAILURE() << item << " " << archive.Warnings();
                return outcome;
            }
            if (!(entry.attributes & kFileAttrFolder)) entry.size += sizeOver;
            list.Add(new FileInfoClass(entry));
        }
        locationcopy::SCopied copied;
        if (ProtocolSession* s = to_->Session()) {
            if (!s->Enter(into_)) {
                ADD_FAILURE() << s->h().TranscriptText();
                return outcome;
            }
            s->h().Run([&] {
                CProtocolLocation destination(s->client());
                copied = locationcopy::CopyItems(archive, list, destination);
            });
            outcome.transcript = s->h().TranscriptText();
        } else {
            CLocalLocation destination(to_->Disk(into_));
            copied = locationcopy::CopyItems(archive, list, destination);
        }
        outcome.ended = true;
        outcome.error = copied.Whole() ? FtpNoErr : (copied.error != FtpNoErr ? copied.error : FtpFileReadErr);
        outcome.transcript += archive.Warnings();
        return outcome;
    }

    std::string Why(const SOutcome& outcome) const {
        return std::string(Pair().name) + " error " + std::to_string(outcome.error) + " asked " +
               Joined(outcome.asked) + "\n" + outcome.transcript;
    }

    TempFolder archiveFolder_;
    // The destination's folder the copies go into, below its own.
    std::string into_;
    std::unique_ptr<End> from_;
    std::unique_ptr<End> to_;
    testsupport::TestServer fxpSource_;
    testsupport::TestServer fxpDestination_;
};

std::vector<SPair> PairsWhere(const std::function<bool(const SPair&)>& can) {
    std::vector<SPair> pairs;
    for (const SPair& pair : kPairs)
        if (can(pair)) pairs.push_back(pair);
    return pairs;
}

std::string PairName(const ::testing::TestParamInfo<SPair>& info) { return info.param.name; }

class LocationPairs : public PairFixture, public ::testing::WithParamInterface<SPair> {
protected:
    const SPair& Pair() const override { return GetParam(); }
};

// ---- Every pair: the items arrive identical, and nothing is asked

TEST_P(LocationPairs, EveryItemArrivesIdentical) {
    WriteSources();
    const SOutcome outcome = Copy(kTopItems, false, {});
    ASSERT_TRUE(outcome.ended) << Why(outcome);
    EXPECT_EQ(outcome.error, FtpNoErr) << Why(outcome);
    EXPECT_EQ(outcome.Asked(FtpFileExistErr) + outcome.Asked(FtpDirExistErr), 0) << Why(outcome);
    for (const auto& [path, bytes] : kSources) EXPECT_EQ(to_->Bytes(path), bytes) << path << " " << Why(outcome);
}

INSTANTIATE_TEST_SUITE_P(Pairs, LocationPairs, ::testing::ValuesIn(kPairs), PairName);

// ---- The existing-item decision

struct SAnswerCase {
    const char* what;
    std::vector<SAnswer> replies;
    int asked;              // the questions about the two held files
    bool whole;             // both files end whole (replaced or resumed); else both stay as held
    bool resumes;           // the answers continue the held parts, where the pair can
    const char* typedName;  // one file went under this name instead
};

const SAnswerCase kAnswerCases[] = {
    {"SkipEach", {{kAnswerNo}, {kAnswerNo}}, 2, false, false, nullptr},
    {"ReplaceEach", {{kAnswerYes}, {kAnswerYes}}, 2, true, false, nullptr},
    {"SkipAll", {{kAnswerNoToAll}}, 1, false, false, nullptr},
    {"ReplaceAll", {{kAnswerYesToAll}}, 1, true, false, nullptr},
    {"ResumeEach", {{kAnswerResume}, {kAnswerResume}}, 2, true, true, nullptr},
    {"ResumeAll", {{kAnswerResumeAll}}, 1, true, true, nullptr},
    {"NewNameThenSkipAll", {{kAnswerNewName, "typed.txt"}, {kAnswerNoToAll}}, 2, false, false, "typed.txt"},
};

void PrintTo(const SAnswerCase& c, std::ostream* out) { *out << c.what; }

using AnswerParam = std::tuple<SPair, SAnswerCase>;

class ExistingItems : public PairFixture, public ::testing::WithParamInterface<AnswerParam> {
protected:
    const SPair& Pair() const override { return std::get<0>(GetParam()); }
    const SAnswerCase& Case() const { return std::get<1>(GetParam()); }
};

TEST_P(ExistingItems, EachAnswerDoesWhatItSays) {
    const SAnswerCase& c = Case();
    WriteSources();
    WriteHeld();
    const SOutcome outcome = Copy(kTopItems, false, c.replies);
    ASSERT_TRUE(outcome.ended) << Why(outcome);
    EXPECT_EQ(outcome.error, FtpNoErr) << Why(outcome);
    // Resume is offered exactly where the pair continues a part.
    for (const std::uint32_t mask : outcome.existingMasks)
        EXPECT_EQ((mask & question::kButtonResume) != 0, Pair().resumes) << mask << " " << Why(outcome);
    // A pair that offers no resume has no "resume to all" to remember either.
    if (!c.resumes || Pair().resumes) {
        EXPECT_EQ(outcome.Asked(FtpFileExistErr), c.asked) << Why(outcome);
    }
    for (const auto& [path, held] : kHeld)
        EXPECT_EQ(to_->Bytes(path), c.whole ? kSources.at(path) : held) << path << " " << Why(outcome);
    // What nobody asked about arrives whatever the answers.
    EXPECT_EQ(to_->Bytes("tree/inner/b.txt"), kSources.at("tree/inner/b.txt")) << Why(outcome);
    EXPECT_EQ(to_->Bytes("top.txt"), kSources.at("top.txt")) << Why(outcome);
    if (c.typedName) {
        const std::string typed = to_->Bytes(std::string("tree/") + c.typedName);
        EXPECT_TRUE(typed == kSources.at("tree/a.txt") || typed == kSources.at("tree/c.txt")) << typed << Why(outcome);
    }
    // A resume goes on at the held part's end; a pair that cannot sends the whole file.
    if (c.resumes && *Pair().resumeMark) {
        const bool marked = outcome.transcript.find(Pair().resumeMark) != std::string::npos;
        EXPECT_EQ(marked, Pair().resumes) << Why(outcome);
    }
}

// The cells of pairs and answers that can meet: an archive is copied out whole (its job asks
// before the copy), one answer for every question cannot say a different thing each time, and
// a site-to-site question takes no typed name.
std::vector<AnswerParam> AnswerCells() {
    std::vector<AnswerParam> cells;
    for (const SPair& pair : kPairs) {
        if (pair.path == EPath::kArchive) continue;
        for (const SAnswerCase& c : kAnswerCases) {
            const bool oneCode = std::all_of(c.replies.begin(), c.replies.end(), [&](const SAnswer& a) {
                return a.code == c.replies.front().code && a.text.empty();
            });
            if ((pair.oneAnswer && !oneCode) || (c.typedName && !pair.typedNames)) continue;
            cells.emplace_back(pair, c);
        }
    }
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Pairs, ExistingItems, ::testing::ValuesIn(AnswerCells()),
                         [](const ::testing::TestParamInfo<AnswerParam>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).what;
                         });

// ---- Writing beside the target

// A replaced file is written beside the one there and renamed over it once whole: a name that
// still leads to the old file (a hard link) keeps the old bytes, and a failed copy would have
// left them in place.
class Replaces : public LocationPairs {};

TEST_P(Replaces, AReplacedFileIsWrittenBesideAndRenamedOverTheOldOne) {
    const std::string target = to_->Disk("tree/a.txt");
    if (target.empty()) GTEST_SKIP() << Pair().name << ": the server keeps no plain files to link";
    WriteSources();
    WriteHeld();
    const std::string link = to_->Disk("old-a.txt");
    ASSERT_EQ(::link(target.c_str(), link.c_str()), 0) << std::strerror(errno);
    const SOutcome outcome = Copy(kTopItems, false, {{kAnswerYesToAll}});
    ASSERT_TRUE(outcome.ended) << Why(outcome);
    EXPECT_EQ(outcome.error, FtpNoErr) << Why(outcome);
    EXPECT_EQ(to_->Bytes("tree/a.txt"), kSources.at("tree/a.txt")) << Why(outcome);
    EXPECT_EQ(LocalBytes(link), kHeld.at("tree/a.txt")) << "the old file was written over in place " << Why(outcome);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Replaces, ::testing::ValuesIn(PairsWhere([](const SPair& p) {
                             return p.path != EPath::kArchive && std::string(p.to) != "s3";
                         })),
                         PairName);

// ---- The move rule

class Moves : public LocationPairs {};

TEST_P(Moves, EverySourceGoesOnceEverythingOfItArrived) {
    WriteSources();
    const SOutcome outcome = Copy(kTopItems, true, {});
    ASSERT_TRUE(outcome.ended) << Why(outcome);
    EXPECT_EQ(outcome.error, FtpNoErr) << Why(outcome);
    for (const auto& [path, bytes] : kSources) EXPECT_EQ(to_->Bytes(path), bytes) << path << " " << Why(outcome);
    for (const std::string& item : kTopItems) EXPECT_FALSE(from_->There(item)) << item << " " << Why(outcome);
}

TEST_P(Moves, ASkippedItemKeepsItsSource) {
    WriteSources();
    ASSERT_TRUE(to_->Write("top.txt", "held"));
    const SOutcome outcome = Copy(kTopItems, true, {{kAnswerNo}});
    ASSERT_TRUE(outcome.ended) << Why(outcome);
    EXPECT_EQ(outcome.Asked(FtpFileExistErr), 1) << Why(outcome);
    EXPECT_EQ(to_->Bytes("top.txt"), "held") << Why(outcome);
    EXPECT_EQ(to_->Bytes("tree/inner/b.txt"), kSources.at("tree/inner/b.txt")) << Why(outcome);
    EXPECT_EQ(from_->Bytes("top.txt"), kSources.at("top.txt")) << "the skipped source went " << Why(outcome);
    // A walk that tells its sources apart removes the other, whole one; the others keep all.
    EXPECT_EQ(from_->There("tree/a.txt"), !Pair().sourcesApart) << Why(outcome);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Moves, ::testing::ValuesIn(PairsWhere([](const SPair& p) { return p.moves; })),
                         PairName);

// ---- The check at the end of a file

// The source announces more than the file holds: the copy fails, and the file there (replaced,
// as the question is answered) is as it was, with nothing of the copy beside it. (A download
// asks the server for the size itself: the hostile servers of the protocol table send it short.)
class ShortFiles : public LocationPairs {};

TEST_P(ShortFiles, AFileShortOfItsAnnouncedSizeFailsAndLeavesTheFileThereAsItWas) {
    WriteSources();
    ASSERT_TRUE(to_->Write("top.txt", "held"));
    const SOutcome outcome = Copy({"top.txt"}, false, {{kAnswerYes}}, 100);
    ASSERT_TRUE(outcome.ended) << Why(outcome);
    EXPECT_NE(outcome.error, FtpNoErr) << Why(outcome);
    EXPECT_EQ(to_->Bytes("top.txt"), "held") << Why(outcome);
    EXPECT_EQ(to_->Bytes(PartName("top.txt")), kMissing) << Why(outcome);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ShortFiles, ::testing::ValuesIn(PairsWhere([](const SPair& p) {
                             return p.path == EPath::kFxp || p.path == EPath::kArchive;
                         })),
                         PairName);

// The destination's server refuses the file (its folder is not the server user's to write): the
// copy fails or the refusal is asked about (and answered: go on), nothing stays under the name
// and a move keeps its source.
class RefusedFiles : public LocationPairs {};

TEST_P(RefusedFiles, ARefusedFileFailsLeavesNothingAndAMoveKeepsItsSource) {
    if (to_->Disk().empty()) GTEST_SKIP() << Pair().name << ": the server keeps no plain files to refuse";
    WriteSources();
    ASSERT_TRUE(to_->Session()->folder().makeFolder("shut"));
    ASSERT_EQ(::chmod(to_->Disk("shut").c_str(), 0555), 0);
    into_ = "shut";
    const SOutcome outcome = Copy({"top.txt"}, Pair().moves, {});
    (void)::chmod(to_->Disk("shut").c_str(), 0755);
    ASSERT_TRUE(outcome.ended) << Why(outcome);
    const bool asked = std::any_of(outcome.asked.begin(), outcome.asked.end(),
                                   [](int code) { return code != FtpSetSize && code != FtpSetSize2; });
    EXPECT_TRUE(outcome.error != FtpNoErr || asked) << "the refusal went unseen " << Why(outcome);
    EXPECT_EQ(to_->Bytes("shut/top.txt"), kMissing) << Why(outcome);
    EXPECT_EQ(from_->Bytes("top.txt"), kSources.at("top.txt")) << Why(outcome);
}

INSTANTIATE_TEST_SUITE_P(Pairs, RefusedFiles, ::testing::ValuesIn(PairsWhere([](const SPair& p) {
                             return *p.to && std::string(p.to) != "s3";
                         })),
                         PairName);

}  // namespace
