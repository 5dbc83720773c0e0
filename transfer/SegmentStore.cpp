// The segment database: opening with its upkeep, the one-segment row of a
// plain download, and trimming a once-segmented file before a plain resume.
#include "transfer/SegmentStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "core/Codecs.h"
#include "transfer/ResumeTable.h"

namespace {

const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS SEGMENTS_INFO (Id PRIMARY KEY, FilePath, FileSize, Current0, "
    "Size0, Offset0, Old0, Current1, Size1, Offset1, Old1, Current2, Size2, Offset2, Old2, "
    "Current3, Size3, Offset3, Old3, ServerInfo, TimeStamp);";
// As the resume table: no commit waits for the disk, and each appends to a write-ahead log.
// What is written reaches the system at once, so a killed program loses no range; only a
// crash of the system may, and a damaged file is set aside when it is next opened. Waiting
// for the disk here cost every download several flushes, one of them over a second after a
// large write.
const char* const kNoDiskWait = "PRAGMA synchronous=OFF;";
const char* const kWriteAheadLog = "PRAGMA journal_mode=WAL;";
const char* const kProbeLaterColumns = "SELECT Old0 FROM SEGMENTS_INFO LIMIT 1;";
// Tables made before the OldN columns existed are made again with them in
// their places, every row kept with 0 there.
const char* const kRecreateWithLaterColumns[] = {
    "CREATE TEMPORARY TABLE SEGMENTS_INFO_BACKUP(Id PRIMARY KEY, FilePath, FileSize, Current0, Size0, "
    "Offset0, Current1, Size1, Offset1, Current2, Size2, Offset2, Current3, Size3, Offset3, ServerInfo, "
    "TimeStamp);",
    "INSERT INTO SEGMENTS_INFO_BACKUP SELECT Id, FilePath, FileSize, Current0, Size0, Offset0, Current1, "
    "Size1, Offset1, Current2, Size2, Offset2, Current3, Size3, Offset3, ServerInfo, TimeStamp FROM "
    "SEGMENTS_INFO;",
    "DROP TABLE SEGMENTS_INFO;",
    "CREATE TABLE SEGMENTS_INFO(Id PRIMARY KEY, FilePath, FileSize, Current0, Size0, Offset0, Old0 DEFAULT "
    "0, Current1, Size1, Offset1, Old1 DEFAULT 0, Current2, Size2, Offset2, Old2 DEFAULT 0, Current3, "
    "Size3, Offset3, Old3 DEFAULT 0, ServerInfo, TimeStamp);",
    "INSERT INTO SEGMENTS_INFO (Id, FilePath, FileSize, Current0, Size0, Offset0, Current1, Size1, "
    "Offset1, Current2, Size2, Offset2, Current3, Size3, Offset3, ServerInfo, TimeStamp) SELECT Id, "
    "FilePath, FileSize, Current0, Size0, Offset0, Current1, Size1, Offset1, Current2, Size2, Offset2, "
    "Current3, Size3, Offset3, ServerInfo, TimeStamp FROM SEGMENTS_INFO_BACKUP;",
    "DROP TABLE SEGMENTS_INFO_BACKUP;",
};
const char* const kPrune = "delete from SEGMENTS_INFO where TimeStamp < ?;";
const char* const kHasRow = "select Id from SEGMENTS_INFO where Id == ?;";
const char* const kDeleteRow = "delete from SEGMENTS_INFO where Id == ?;";
const char* const kSaveOneSegment =
    "insert or replace into SEGMENTS_INFO (Id, FileSize, Current0, Size0, Offset0, ServerInfo, "
    "TimeStamp) values(?, ?, ?, ?, ?, ?, ?);";
// Range start and bytes read of each segment, in that order.
const char* const kSelectRanges =
    "select Current0, Offset0, Current1, Offset1, Current2, Offset2, Current3, Offset3 from "
    "SEGMENTS_INFO where Id == ?;";
const char* const kSelectServer = "select FileSize, ServerInfo from SEGMENTS_INFO where Id == ?;";
// The start of a one-segment row's range.
const char* const kWholeFileStart = "0";

// A stored decimal; nothing for NULL, other text or a value out of range.
std::optional<std::int64_t> ParseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0') return std::nullopt;
    return value;
}

}  // namespace

SegmentStore::SegmentStore() {
    SetClock(nullptr);
}

void SegmentStore::SetClock(Clock clock) {
    if (clock) clock_ = std::move(clock);
    else clock_ = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

// --- Opening and upkeep ---

bool SegmentStore::Open() {
    std::optional<std::string> folder = ResumeTable::DatabaseFolder(true);
    if (!folder) {
        db_.Report("no client database folder");
        return false;
    }
    return OpenFile(*folder + "/" + kDatabaseName);
}

bool SegmentStore::OpenFile(const std::string& path) {
    if (!db_.Open(path, [this](SqliteDb&) { return MakeTable(); })) {
        // The line the program has always printed for this, on standard output.
        std::printf("<<%s:%s>>\n", db_.OpenError().c_str(), path.c_str());
        std::fflush(stdout);
        return false;
    }
    if (!PruneOldRows()) db_.Report("old rows could not be pruned");
    return db_.IsOpen();
}

bool SegmentStore::MakeTable() {
    return db_.Exec(kNoDiskWait) && db_.Exec(kWriteAheadLog) && db_.Exec(kCreateTable) &&
           AddLaterColumns();
}

bool SegmentStore::AddLaterColumns() {
    if (db_.Compile(kProbeLaterColumns)) {
        db_.Finalize();
        return true;
    }
    return db_.InTransaction([this] {
        for (const char* sql : kRecreateWithLaterColumns)
            if (!db_.Exec(sql)) return false;
        return true;
    });
}

bool SegmentStore::PruneOldRows() {
    return db_.Exec(kPrune, {clock_() - kRowLifetime});
}

// --- Rows ---

bool SegmentStore::hasFileInfo(const char* path) {
    return path != nullptr && db_.RecordExists(kHasRow, {path});
}

bool SegmentStore::removeResumeInformation(const char* path) {
    if (path == nullptr) return false;
    if (db_.Exec(kDeleteRow, {path})) return true;
    db_.Report(std::string("the resume row of ") + path + " could not be deleted");
    return false;
}

void SegmentStore::removeResumeInformation(const plat::FSRef* localFile) {
    if (localFile == nullptr) return;
    // Failures are reported by the path form.
    (void)removeResumeInformation(localFile->path.c_str());
}

bool SegmentStore::SaveOneSegment(const CServerInfo& record, std::uint64_t remoteSize) {
    const std::string& path = record.local.path;
    struct stat info {};
    if (path.empty() || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        db_.Report("no local file to record for a resume: " + path);
        return false;
    }
    CServerInfo marked(record);
    CString name(plat::UString::FromUTF8(kOneSegmentMark).value_or(plat::UString()));
    name += record.name;
    marked.name = name;
    plat::Data binary;
    unsigned short length = 0;
    if (!marked.BinaryDescription(binary, length)) {
        db_.Report("the server record of " + path + " has no binary form");
        return false;
    }
    const std::string server = CABase64::Encode(
        std::string_view(reinterpret_cast<const char*>(binary.data()), length));
    const bool saved = db_.Exec(kSaveOneSegment,
                                {path, std::to_string(remoteSize), kWholeFileStart,
                                 std::to_string(kWholeRemainder), std::to_string(info.st_size),
                                 server, clock_()});
    if (!saved) db_.Report("the resume row of " + path + " could not be written");
    return saved;
}

void SegmentStore::saveOneSegmentInfo(const CServerInfo* record, const char* /*remoteName*/,
                                      std::uint64_t remoteSize) {
    if (record == nullptr) return;
    // Failures are reported by SaveOneSegment; the download goes on without
    // a resume row, as it would without a database.
    (void)SaveOneSegment(*record, remoteSize);
}

bool SegmentStore::getResumeSrvForFile(const char* path, CServerInfo* server,
                                       std::uint64_t* fileSize) {
    if (path == nullptr || !db_.Compile(kSelectServer, {path})) return false;
    bool found = db_.NextStep() == 1;
    std::optional<std::int64_t> size;
    std::string encoded;
    if (found) {
        size = ParseNumber(sqlutil::ColumnText(db_.Statement(), 0));
        encoded = sqlutil::ColumnText(db_.Statement(), 1);
    }
    db_.Finalize();
    std::optional<std::string> binary = CABase64::Decode(encoded);
    if (!size || *size < 0 || !binary || binary->empty()) return false;
    CServerInfo record;
    if (!record.ReadBinaryDescription(binary->data(), static_cast<unsigned>(binary->size())))
        return false;
    if (server != nullptr) *server = record;
    if (fileSize != nullptr) *fileSize = static_cast<std::uint64_t>(*size);
    return true;
}

// --- Resuming ---

bool SegmentStore::checkIfCanResume(const char* localPath, bool segmented) {
    return segmented ? hasFileInfo(localPath) : correctIfFileSegmented(localPath);
}

bool SegmentStore::ReadRanges(const char* path, std::vector<ReadRange>* ranges) {
    if (path == nullptr || !db_.Compile(kSelectRanges, {path})) return false;
    bool found = db_.NextStep() == 1;
    for (int n = 0; found && n < kSegmentCount; ++n) {
        std::optional<std::int64_t> start = ParseNumber(sqlutil::ColumnText(db_.Statement(), 2 * n));
        std::optional<std::int64_t> read =
            ParseNumber(sqlutil::ColumnText(db_.Statement(), 2 * n + 1));
        if (start && read && *start >= 0 && *read >= 0) ranges->push_back({*start, *read});
    }
    db_.Finalize();
    return found;
}

// The file keeps only the bytes that the recorded segments wrote without a
// gap from its start: a plain resume goes on from its end, so any byte
// after a gap would stay unwritten. It is never made longer.
bool SegmentStore::correctIfFileSegmented(const char* localPath) {
    std::vector<ReadRange> ranges;
    if (!ReadRanges(localPath, &ranges)) return false;
    if (ranges.size() < 2) return true;
    std::sort(ranges.begin(), ranges.end(),
              [](const ReadRange& a, const ReadRange& b) { return a.start < b.start; });
    std::int64_t end = 0;
    for (const ReadRange& range : ranges) {
        if (range.start > end) break;
        end = std::max(end, range.start + std::min(range.read, kWholeRemainder - range.start));
    }
    // A segmented download writes beside the file until it is whole: a plain
    // resume goes on with those bytes, in the file's place.
    const std::string working = segmentparts::WorkingPath(localPath);
    struct stat held {};
    if (lstat(working.c_str(), &held) == 0 && S_ISREG(held.st_mode) && rename(working.c_str(), localPath) != 0) {
        db_.Report(std::string("cannot move ") + working + " to " + localPath + ": " + std::strerror(errno));
        return false;
    }
    int fd = open(localPath, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        db_.Report(std::string("cannot open ") + localPath + ": " + std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && (info.st_size <= end || ftruncate(fd, end) == 0);
    if (!ok) db_.Report(std::string("cannot trim ") + localPath + ": " + std::strerror(errno));
    close(fd);
    return ok;
}
