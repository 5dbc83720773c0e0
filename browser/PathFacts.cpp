#include "browser/PathFacts.h"

#include <sys/stat.h>

#include <QMetaObject>
#include <QThreadPool>

#include "core/MacFS.h"
#include "core/XFileInfo.h"

namespace browser {

namespace {

// Threads of their own, as the folder reads have: a question hanging on a
// network mount must not hold up the others. Never destroyed, so a question
// still hanging at the end cannot hold up the exit.
constexpr int kMostQuestionsAtOnce = 32;

QThreadPool& QuestionThreads() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(kMostQuestionsAtOnce);
        return made;
    }();
    return *pool;
}

}  // namespace

PathFacts::PathFacts() : fMailbox(std::make_shared<Mailbox>()) { fMailbox->receiver = this; }

PathFacts::~PathFacts() {
    // A worker still asking finds no one to hand its answer to.
    std::lock_guard<std::mutex> lock(fMailbox->mutex);
    fMailbox->receiver = nullptr;
}

SPathFacts PathFacts::StatPath(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return {};
    return {true, S_ISDIR(info.st_mode)};
}

std::vector<SVolumeFacts> PathFacts::MountedVolumes() {
    std::vector<SVolumeFacts> volumes;
    CFileInfoList list;
    if (!CMacFS::GetAllMountedVolumes(&list)) return volumes;
    for (int i = 0; i < list.GetCount(); ++i) {
        const FileInfoClass* volume = list.At(i);
        if (!volume || !volume->spec) continue;
        volumes.push_back({volume->displayName.IsEmpty() ? volume->name.str() : volume->displayName.ToUTF8(),
                           volume->spec->path});
    }
    return volumes;
}

std::optional<SPathFacts> PathFacts::Known(const std::string& path) {
    SPath& entry = fPaths[path];
    if (entry.asked.stale) Ask(path, entry);
    return entry.facts;
}

const std::vector<SVolumeFacts>& PathFacts::Volumes() {
    if (fVolumesAsked.stale) AskVolumes();
    return fVolumes ? *fVolumes : fNoVolumes;
}

void PathFacts::Refresh() {
    for (auto& [path, entry] : fPaths) entry.asked.stale = true;
    fVolumesAsked.stale = true;
    // What a menu shows is asked again now, not at its next opening.
    for (auto& [path, entry] : fPaths)
        if (!entry.asked.pending) Ask(path, entry);
    if (!fVolumesAsked.pending && fVolumes) AskVolumes();
}

void PathFacts::Ask(const std::string& path, SPath& entry) {
    if (entry.asked.pending) return;  // the answer on its way is asked again once it comes
    entry.asked = {true, false};
    OnWorker([probe = fProbe, path]() -> std::function<void(PathFacts&)> {
        const SPathFacts facts = probe(path);
        return [path, facts](PathFacts& self) { self.TakePath(path, facts); };
    });
}

void PathFacts::AskVolumes() {
    if (fVolumesAsked.pending) return;
    fVolumesAsked = {true, false};
    OnWorker([reader = fVolumeReader]() -> std::function<void(PathFacts&)> {
        auto volumes = std::make_shared<std::vector<SVolumeFacts>>(reader());
        return [volumes](PathFacts& self) { self.TakeVolumes(std::move(*volumes)); };
    });
}

void PathFacts::TakePath(const std::string& path, const SPathFacts& facts) {
    SPath& entry = fPaths[path];
    entry.asked.pending = false;
    const bool differs = entry.facts != facts;
    entry.facts = facts;
    if (entry.asked.stale) Ask(path, entry);
    if (differs) emit changed();
}

void PathFacts::TakeVolumes(std::vector<SVolumeFacts> volumes) {
    fVolumesAsked.pending = false;
    const bool differs = fVolumes != volumes;
    fVolumes = std::move(volumes);
    if (fVolumesAsked.stale) AskVolumes();
    if (differs) emit changed();
}

void PathFacts::OnWorker(std::function<std::function<void(PathFacts&)>()> work) {
    QuestionThreads().start([mailbox = fMailbox, work = std::move(work)] {
        std::function<void(PathFacts&)> handOver = work();
        std::lock_guard<std::mutex> lock(mailbox->mutex);
        PathFacts* receiver = mailbox->receiver;
        if (!receiver) return;
        // A hand-over still queued when the receiver goes is dropped with it.
        QMetaObject::invokeMethod(
            receiver, [receiver, handOver] { handOver(*receiver); }, Qt::QueuedConnection);
    });
}

}  // namespace browser
