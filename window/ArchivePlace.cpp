#include "window/ArchivePlace.h"

#include <QMetaObject>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/CommandResult.h"
#include "engine/FtpErrors.h"
#include "platform/StringTable.h"
#include "tools/ArchiveLocation.h"
#include "tools/ZipListingParser.h"
#include "tools/ZipNames.h"
#include "tools/ZipTypes.h"

namespace window {

namespace {

// Listings get threads of their own: a listing of an archive on a slow or hung mount never takes
// a thread the shared pool's other work waits for, nor holds up the listings of other panes.
// Never destroyed, so a listing still hanging at the end cannot hold up the exit.
constexpr int kMostListingsAtOnce = 16;
// What of the program's words a failure tells: its last lines, at most this long.
constexpr std::size_t kToldLines = 4;
constexpr std::size_t kToldBytes = 600;

QThreadPool& ListingThreads() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(kMostListingsAtOnce);
        return made;
    }();
    return *pool;
}

std::string LastLines(const std::string& words) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < words.size()) {
        std::size_t end = words.find('\n', start);
        if (end == std::string::npos) end = words.size();
        std::string line = words.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    std::string text;
    for (std::size_t i = lines.size() > kToldLines ? lines.size() - kToldLines : 0; i < lines.size(); ++i)
        text += (text.empty() ? "" : "\n") + lines[i];
    if (text.size() > kToldBytes) text.erase(0, text.size() - kToldBytes);
    return text;
}

}  // namespace

struct ArchivePlace::Shared {
    // What a worker reaches of the receiver: null once the place is gone.
    std::mutex mailboxMutex;
    QObject* receiver = nullptr;
    bool alive = true;  // the main thread's own look before it hands a result on

    SToolEnvironment environment;
    std::shared_ptr<std::atomic<bool>> stop;
    std::atomic<bool> forget{false};

    // The kept index; only the one worker that lists takes this lock.
    std::mutex keptMutex;
    std::unique_ptr<CArchiveLocation> location;
    std::shared_ptr<CZipListingParser> parser;
    std::string path;
    std::optional<SArchiveFileState> state;
};

ArchivePlace::ArchivePlace(QObject& receiver, SToolEnvironment environment) : fShared(std::make_shared<Shared>()) {
    fShared->receiver = &receiver;
    fShared->environment = std::move(environment);
}

ArchivePlace::~ArchivePlace() {
    Stop();
    fShared->alive = false;
    std::lock_guard lock(fShared->mailboxMutex);
    fShared->receiver = nullptr;
}

void ArchivePlace::Stop() {
    if (fShared->stop) *fShared->stop = true;
}

void ArchivePlace::Forget() { fShared->forget = true; }

void ArchivePlace::List(const std::string& archivePath, const std::string& level, Listed listed) {
    const EZipType type = ZipType(zipnames::LastComponent(archivePath));
    // Parsers are made here, where the preferences their year rules read are read: one for an
    // index that may have to be made, one for the level's way out.
    auto parser = std::make_shared<CZipListingParser>(type, std::nullopt);
    auto levelParser = std::make_shared<CZipListingParser>(
        type, level.empty() ? std::nullopt : std::optional<std::string>(level));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    fShared->stop = stop;
    ListingThreads().start([shared = fShared, archivePath, type, level, parser, levelParser, stop,
                            listed = std::move(listed)]() mutable {
        SArchiveLevel result;
        if (stop->load()) {
            // Stopped while it waited for a thread.
            result.stopped = true;
        } else {
            std::lock_guard kept(shared->keptMutex);
            const std::optional<SArchiveFileState> state = SArchiveFileState::Of(archivePath);
            if (shared->forget.exchange(false) || !shared->location || shared->path != archivePath ||
                !state || shared->state != state) {
                shared->location = std::make_unique<CArchiveLocation>(archivePath, type, shared->environment, parser);
                shared->parser = parser;
                shared->path = archivePath;
                shared->state = state;
            }
            CArchiveLocation& location = *shared->location;
            location.SetStopTest([stop] { return stop->load(); });
            const CFileInfoList* entries = location.Load() ? location.LevelEntries(level) : nullptr;
            location.SetStopTest({});
            if (!entries) {
                result.stopped = stop->load();
                result.failed = !result.stopped;
                result.failure = location.Warnings();
                // Nothing of an archive that could not be read is kept.
                shared->location.reset();
            } else {
                auto listing = std::make_shared<CFileInfoList>();
                levelParser->AddParentEntry(*listing, plat::FSSpec{1, archivePath});
                for (int index = 0; index < entries->GetCount(); ++index)
                    listing->Add(new FileInfoClass(*entries->At(index)));
                result.listing = std::move(listing);
                result.absoluteMembers = shared->parser->AbsoluteMembers();
                result.index = location.Index();
            }
        }
        std::lock_guard lock(shared->mailboxMutex);
        if (!shared->receiver) return;
        QMetaObject::invokeMethod(
            shared->receiver,
            [shared, listed = std::move(listed), result = std::move(result)]() mutable {
                if (shared->alive) listed(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

std::shared_ptr<const CommandResult> ArchivePlace::FailureOf(const std::string& words) {
    auto result = std::make_shared<CommandResult>();
    constexpr const char* kKey = "ZipListFailed";
    result->error = FtpZipFailed;
    result->errorKey = kKey;
    // The text's first "%@" takes the program's words; a second one (a reason of ours) stays empty.
    std::string text = plat::LocalizedString(kKey).ToUTF8();
    const std::string told = LastLines(words);
    std::size_t after = 0;
    if (const std::size_t at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, told);
        after = at + told.size();
    }
    for (std::size_t at = text.find("%@", after); at != std::string::npos; at = text.find("%@", at)) text.erase(at, 2);
    result->errorText = std::move(text);
    return result;
}

}  // namespace window
