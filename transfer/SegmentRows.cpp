// The four-segment rows of the segment database: what a stopped segmented
// download is resumed from. The columns CurrentN and OffsetN hold the range's
// start and the bytes read, in that crossed order, as stored databases have
// them.
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "core/Codecs.h"
#include "transfer/SegmentStore.h"

namespace {

// The placeholders are filled by position from the list in StoreSegInfo, so columns, question
// marks and that list must change together. A row that clashes with a stored one on a unique key
// replaces it.
const char* const kStoreRow =
    "insert or replace into SEGMENTS_INFO (Id, FilePath, FileSize, Current0, Size0, Offset0, Old0, "
    "Current1, Size1, Offset1, Old1, Current2, Size2, Offset2, Old2, Current3, Size3, Offset3, Old3, "
    "ServerInfo, TimeStamp) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
// The select leaves out Id and starts at Current0, so range n begins at result column n * 4 and
// the three columns after the ranges sit at 16, 17 and 18. LoadSegInfo reads by these positions,
// not by name.
const char* const kLoadRow =
    "select Current0, Size0, Offset0, Old0, Current1, Size1, Offset1, Old1, Current2, Size2, Offset2, "
    "Old2, Current3, Size3, Offset3, Old3, FileSize, FilePath, ServerInfo from SEGMENTS_INFO where Id == ?;";
constexpr int kColumnsPerSegment = 4;
constexpr int kFileSizeColumn = 16;
constexpr int kFilePathColumn = 17;
constexpr int kServerColumn = 18;

// A stored decimal; nothing for NULL, other text or a value out of range.
std::optional<std::int64_t> ReadNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The end check refuses text such as "12x". Refusing negatives lets LoadSegInfo cast the
    // result to unsigned without a wrap.
    if (errno != 0 || end == nullptr || *end != '\0' || value < 0) return std::nullopt;
    return value;
}

// Values must stay below 2^63: a larger one would be written as a negative number, which
// ReadNumber refuses.
std::string Decimal(std::uint64_t value) { return std::to_string(static_cast<std::int64_t>(value)); }

}  // namespace

bool SegmentStore::StoreSegInfo(const char* path, const SSegmentRow& row) {
    // Resuming takes the server address and the remote path from this record, so a row without one
    // would be of no use.
    if (path == nullptr || !row.server) {
        db_.Report("a segmented download without a server record cannot be recorded");
        return false;
    }
    plat::Data binary;
    unsigned short length = 0;
    if (!row.server->BinaryDescription(binary, length)) {
        db_.Report(std::string("the server record of ") + path + " has no binary form");
        return false;
    }
    // The record is binary and may hold zero bytes; Base64 lets it be stored as text. Only the
    // first `length` bytes count.
    const std::string server =
        CABase64::Encode(std::string_view(reinterpret_cast<const char*>(binary.data()), length));
    std::array<std::string, kSegmentCount * kColumnsPerSegment> ranges;
    for (int n = 0; n < kSegmentCount; ++n) {
        const CSegmentResumeInfo::SSlot& slot = row.segments[static_cast<std::size_t>(n)];
        // An unused segment is stored as zeros, as a missing value always was.
        const std::size_t at = static_cast<std::size_t>(n * kColumnsPerSegment);
        // For n = 2, `at` is 8: a range at offset 1000 of size 500 with 200 bytes read puts 1000
        // in Current2, 500 in Size2 and 200 in Offset2.
        ranges[at] = Decimal(slot.used ? slot.offset : 0);
        ranges[at + 1] = Decimal(slot.used ? slot.size : 0);
        ranges[at + 2] = Decimal(slot.used ? slot.current : 0);
        ranges[at + 3] = Decimal(slot.used ? slot.oldBytesRead : 0);
    }
    const bool stored = db_.Exec(
        kStoreRow, {path, row.filePath, Decimal(row.fileSize), ranges[0], ranges[1], ranges[2], ranges[3], ranges[4],
                    ranges[5], ranges[6], ranges[7], ranges[8], ranges[9], ranges[10], ranges[11], ranges[12],
                    ranges[13], ranges[14], ranges[15], server, clock_()});
    if (!stored) db_.Report(std::string("the segment row of ") + path + " could not be written");
    return stored;
}

std::optional<SegmentStore::SSegmentRow> SegmentStore::LoadSegInfo(const char* path) {
    if (path == nullptr || !db_.Compile(kLoadRow, {path})) return std::nullopt;
    if (db_.NextStep() != 1) return std::nullopt;
    sqlite3_stmt* statement = db_.Statement();
    SSegmentRow row;
    for (int n = 0; n < kSegmentCount; ++n) {
        const int first = n * kColumnsPerSegment;
        const auto offset = ReadNumber(sqlutil::ColumnText(statement, first));
        const auto size = ReadNumber(sqlutil::ColumnText(statement, first + 1));
        const auto current = ReadNumber(sqlutil::ColumnText(statement, first + 2));
        const auto old = ReadNumber(sqlutil::ColumnText(statement, first + 3));
        CSegmentResumeInfo::SSlot& slot = row.segments[static_cast<std::size_t>(n)];
        // This tests that the numbers are present, not that they differ from zero. A segment
        // stored as zeros therefore comes back as used, with size 0.
        slot.used = offset && size && current;
        if (!slot.used) continue;
        slot.offset = static_cast<std::uint64_t>(*offset);
        slot.size = static_cast<std::uint64_t>(*size);
        slot.current = static_cast<std::uint64_t>(*current);
        // A missing old count does not void the range, unlike the other three values; it counts as
        // 0.
        slot.oldBytesRead = old ? static_cast<std::uint64_t>(*old) : 0;
    }
    row.fileSize = static_cast<std::uint64_t>(ReadNumber(sqlutil::ColumnText(statement, kFileSizeColumn)).value_or(0));
    row.filePath = sqlutil::ColumnText(statement, kFilePathColumn);
    const std::optional<std::string> binary = CABase64::Decode(sqlutil::ColumnText(statement, kServerColumn));
    // The statement's columns cannot be read after this, so every value is taken out before it.
    db_.Finalize();
    // A record that cannot be decoded leaves `server` empty while the ranges are still returned,
    // so callers must check it.
    if (binary && !binary->empty()) {
        CServerInfo record;
        if (record.ReadBinaryDescription(binary->data(), static_cast<unsigned>(binary->size()))) row.server = record;
    }
    return row;
}
