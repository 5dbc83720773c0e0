// The archive a pane shows, as a place: its location (tools/ArchiveLocation.h) runs the listing
// program once, and its output is the index every level of the archive is listed from. The
// location is kept while the archive file stays as it was on disk; each level is listed from it
// on a worker, so neither the program nor the parse of a large index runs on the main thread.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "core/XFileInfo.h"
#include "tools/ToolEnvironment.h"

struct CommandResult;
struct SArchiveIndex;

namespace window {

struct SArchiveLevel {
    // The level's entries as the programs print their names, the way out (".." or, at the top,
    // the archive's own item) first.
    std::shared_ptr<const CFileInfoList> listing;
    // The index the level was listed from, for the copies out of this version of the archive.
    std::shared_ptr<const SArchiveIndex> index;
    bool absoluteMembers = false;  // some member's name begins with "/"
    bool stopped = false;
    bool failed = false;  // the archive could not be read; `failure` has the program's words
    std::string failure;
};

class ArchivePlace {
public:
    using Listed = std::function<void(SArchiveLevel level)>;

    // Results are handed to `receiver`'s thread, and only while this object lives.
    explicit ArchivePlace(QObject& receiver, SToolEnvironment environment = SToolEnvironment::FromProcess());
    ~ArchivePlace();
    ArchivePlace(const ArchivePlace&) = delete;
    ArchivePlace& operator=(const ArchivePlace&) = delete;

    // Lists `level` ("dir/", "" for the top) of the archive at `archivePath` on a worker, reading
    // the archive only when its index is not kept (another archive, or this one changed on disk).
    // One listing at a time: the caller waits for `listed` before it asks again.
    void List(const std::string& archivePath, const std::string& level, Listed listed);
    // The running listing stops; its end still comes, as stopped.
    void Stop();
    // The next listing reads the archive again (the user asked for a fresh look).
    void Forget();

    // The alert a listing that failed ends with, as a failed job's.
    static std::shared_ptr<const CommandResult> FailureOf(const std::string& words);

private:
    struct Shared;
    std::shared_ptr<Shared> fShared;
};

}  // namespace window
