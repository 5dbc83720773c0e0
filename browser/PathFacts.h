// What the favourites menus and the drops need to know of local paths, found
// on worker threads: a stat of a path on a hung network mount waits as long
// as the mount hangs, and the main thread must never wait for it. Asked on
// the main thread, it answers from what it found last at once and asks a
// worker for what it does not know yet; `changed` says an answer came back
// different. The mount table changing, or a menu opening, has it ask again.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace browser {

struct SPathFacts {
    bool exists = false;
    bool folder = false;
    bool operator==(const SPathFacts&) const = default;
};

// A mounted volume as the favourites menus list it.
struct SVolumeFacts {
    std::string title;
    std::string path;
    bool operator==(const SVolumeFacts&) const = default;
};

class PathFacts final : public QObject {
    Q_OBJECT
public:
    // Both run on workers; tests put in ones they can hold up.
    using Probe = std::function<SPathFacts(const std::string& path)>;
    using VolumeReader = std::function<std::vector<SVolumeFacts>()>;

    PathFacts();
    ~PathFacts() override;
    PathFacts(const PathFacts&) = delete;
    PathFacts& operator=(const PathFacts&) = delete;

    // The facts found last; none before the first answer. Never waits.
    std::optional<SPathFacts> Known(const std::string& path);
    // The volumes found last; empty before the first answer. Never waits.
    const std::vector<SVolumeFacts>& Volumes();
    // The mount table changed, or a menu opens: everything is asked again,
    // and what was found stands until the new answers come.
    void Refresh();

    void SetProbe(Probe probe) { fProbe = std::move(probe); }
    void SetVolumeReader(VolumeReader reader) { fVolumeReader = std::move(reader); }

    static SPathFacts StatPath(const std::string& path);
    static std::vector<SVolumeFacts> MountedVolumes();

signals:
    void changed();

private:
    // One question per path at a time: a path that hangs holds one worker, however often it is asked.
    struct SAsked {
        bool pending = false;  // a worker is on it
        bool stale = false;    // asked before the latest refresh, or never
    };
    struct SPath {
        std::optional<SPathFacts> facts;
        SAsked asked{false, true};
    };
    struct Mailbox {
        std::mutex mutex;
        PathFacts* receiver = nullptr;
    };
    void Ask(const std::string& path, SPath& entry);
    void AskVolumes();
    void TakePath(const std::string& path, const SPathFacts& facts);
    void TakeVolumes(std::vector<SVolumeFacts> volumes);
    // Runs `work` on a worker and its result's hand-over on this object's thread.
    void OnWorker(std::function<std::function<void(PathFacts&)>()> work);

    std::map<std::string, SPath> fPaths;
    std::optional<std::vector<SVolumeFacts>> fVolumes;
    SAsked fVolumesAsked{false, true};
    std::shared_ptr<Mailbox> fMailbox;
    Probe fProbe = &StatPath;
    VolumeReader fVolumeReader = &MountedVolumes;
    const std::vector<SVolumeFacts> fNoVolumes;
};

}  // namespace browser
