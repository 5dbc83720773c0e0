// The segment database "ftp.Segments" in the client database folder: the
// rows that let an interrupted download be resumed. A plain download that
// may be resumed writes a one-segment row; a segmented download writes four
// segments. All values but the time stamp are stored as text, every value is
// bound. Shared by all clients and the program through SQLite's locking.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/ServerInfo.h"
#include "engine/EngineServices.h"
#include "engine/SegmentParts.h"
#include "transfer/SqliteUtil.h"

class SegmentStore : public SegmentDatabaseService {
public:
    static constexpr const char* kDatabaseName = "ftp.Segments";
    static constexpr int kSegmentCount = 4;
    // Rows older than this many seconds are pruned when the database opens.
    static constexpr std::int64_t kRowLifetime = 2592000;
    // The range length of a one-segment row: the rest of the file.
    static constexpr std::int64_t kWholeRemainder = std::numeric_limits<std::int64_t>::max();
    // Put in front of the server record's name: one-segment and segmented rows.
    static constexpr const char* kOneSegmentMark = "*";
    static constexpr const char* kSegmentedMark = "#";

    // Seconds since 1970; tests set their own.
    using Clock = std::function<std::int64_t()>;

    SegmentStore();
    ~SegmentStore() override = default;

    void SetWaits(const SqliteDb::Waits& waits) { db_.SetWaits(waits); }
    void SetClock(Clock clock);

    // Opens "ftp.Segments" in the client database folder (made when
    // missing): the table is made or given its later columns, old rows are
    // pruned, and the connection stays open.
    bool Open();
    // The same for the database file `path`.
    bool OpenFile(const std::string& path);
    bool IsOpen() const { return db_.IsOpen(); }
    const std::string& Problem() const { return db_.Problem(); }

    // Whether a row for the destination `path` exists.
    bool hasFileInfo(const char* path);
    // Deletes the row of `path`; true on success (also when there was none).
    bool removeResumeInformation(const char* path);
    // Writes the one-segment row for the local file of `record`; false (and
    // reported) when the file or the record's binary form is missing.
    bool SaveOneSegment(const CServerInfo& record, std::uint64_t remoteSize);
    // The server record and remote size stored for a destination.
    bool getResumeSrvForFile(const char* path, CServerInfo* server, std::uint64_t* fileSize);

    // The row of a segmented download: per segment its range as first given
    // out, the bytes read in the last run and in the runs before.
    struct SSegmentRow {
        std::string filePath;
        std::uint64_t fileSize = 0;
        std::array<CSegmentResumeInfo::SSlot, kSegmentCount> segments{};
        // With the segmented mark in front of its name.
        std::optional<CServerInfo> server;
    };
    // Writes the four-segment row of `path`; false (and reported) without a
    // server record or when the row cannot be written.
    bool StoreSegInfo(const char* path, const SSegmentRow& row);
    // The row of `path`; nothing when there is none. A segment whose start,
    // length or count does not read as a number is left unused.
    std::optional<SSegmentRow> LoadSegInfo(const char* path);

    bool checkIfCanResume(const char* localPath, bool segmented) override;
    bool correctIfFileSegmented(const char* localPath) override;
    void saveOneSegmentInfo(const CServerInfo* record, const char* remoteName,
                            std::uint64_t remoteSize) override;
    void removeResumeInformation(const plat::FSRef* localFile) override;

private:
    bool MakeTable();
    bool AddLaterColumns();
    bool PruneOldRows();
    // A segment's range start and the bytes of it that were read.
    struct ReadRange {
        std::int64_t start;
        std::int64_t read;
    };
    // The usable ranges of the row of `path`; false when there is no row.
    bool ReadRanges(const char* path, std::vector<ReadRange>* ranges);

    SqliteDb db_{"Segment database"};
    Clock clock_;
};
