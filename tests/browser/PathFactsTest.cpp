/*
 * Checks that path and volume questions are answered in the background while the caller gets the
 * last known answer, or none, at once. HeldDisk plays the file system: its two callables run
 * wherever PathFacts calls them and block on a condition variable until the test lets them go. The
 * fixture plugs both into a PathFacts and counts its change signals. A test sets an answer, holds
 * the path, asks, and waits until the ask counter shows that the question has arrived before it
 * checks what the caller sees. Holding has to come before asking, or the answer could slip
 * through. The last test calls the real stat function directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "browser/PathFacts.h"
#include "support/WaitFor.h"

namespace {

using browser::PathFacts;
using browser::SPathFacts;
using browser::SVolumeFacts;

// A file system whose answers the test writes and holds back: a held path's
// question waits until the test lets it go, as a stat on a hung mount would.
// The state outlives the test, since a worker may still hold it.
class HeldDisk {
public:
    // The callable captures the shared state and not this, so it stays valid after the HeldDisk is
    // gone.
    PathFacts::Probe Probe() const {
        return [state = fState](const std::string& path) {
            std::unique_lock<std::mutex> lock(state->mutex);
            // Counted before the wait, so a test can see that a question has arrived while it is
            // still hanging.
            ++state->asked[path];
            // The wait gives up the mutex, so questions about other paths and the test's own calls
            // go on while this one hangs.
            state->wake.wait(lock, [&] { return state->releaseAll || !state->held.count(path); });
            // Read after the wait: a held question returns the answer set by the time it is
            // released, not the one in place when it was asked. A path without an answer gets a
            // value-initialized SPathFacts.
            return state->answers[path];
        };
    }
    PathFacts::VolumeReader Volumes() const {
        return [state = fState] {
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->volumesAsked;
            state->wake.wait(lock, [&] { return state->releaseAll || !state->volumesHeld; });
            return state->volumes;
        };
    }
    void Answer(const std::string& path, SPathFacts facts) {
        std::lock_guard<std::mutex> lock(fState->mutex);
        fState->answers[path] = facts;
    }
    void Hold(const std::string& path) {
        std::lock_guard<std::mutex> lock(fState->mutex);
        // Only the presence of the key counts; the mapped bool is never read.
        fState->held.insert({path, true});
    }
    void Release(const std::string& path) {
        std::lock_guard<std::mutex> lock(fState->mutex);
        fState->held.erase(path);
        // All questions share one condition variable, so all are woken and each checks its own
        // path again.
        fState->wake.notify_all();
    }
    // List and hold change under one lock, so a waiting reader never sees the new hold with the
    // old list.
    void SetVolumes(std::vector<SVolumeFacts> volumes, bool held) {
        std::lock_guard<std::mutex> lock(fState->mutex);
        fState->volumes = std::move(volumes);
        fState->volumesHeld = held;
        fState->wake.notify_all();
    }
    int Asked(const std::string& path) const {
        std::lock_guard<std::mutex> lock(fState->mutex);
        const auto found = fState->asked.find(path);
        // find keeps a mere query from adding a zero entry to the map.
        return found == fState->asked.end() ? 0 : found->second;
    }
    int VolumesAsked() const {
        std::lock_guard<std::mutex> lock(fState->mutex);
        return fState->volumesAsked;
    }
    // Lets go every question still waiting, and later ones pass at once since releaseAll is never
    // reset. The lock ends with the body, before fState drops its share of the mutex.
    ~HeldDisk() {
        std::lock_guard<std::mutex> lock(fState->mutex);
        fState->releaseAll = true;
        fState->wake.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::map<std::string, SPathFacts> answers;
        std::map<std::string, bool> held;
        std::map<std::string, int> asked;
        std::vector<SVolumeFacts> volumes;
        bool volumesHeld = false;
        int volumesAsked = 0;
        bool releaseAll = false;
    };
    std::shared_ptr<State> fState = std::make_shared<State>();
};

class PathFactsTest : public testing::Test {
protected:
    PathFactsTest() {
        facts.SetProbe(disk.Probe());
        facts.SetVolumeReader(disk.Volumes());
        QObject::connect(&facts, &PathFacts::changed, [this] { ++changes; });
    }
    // Handles pending events before each look at the condition, so that work queued for the main
    // thread can arrive while the test waits. The condition may run many times.
    bool ServeUntil(const std::function<bool()>& condition) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }
    // Declared before facts, so it is built first, as the constructor needs, and destroyed after
    // it.
    HeldDisk disk;
    PathFacts facts;
    int changes = 0;
};

TEST_F(PathFactsTest, AHeldPathIsAskedOnceAndAnsweredWhenItLetsGo) {
    disk.Answer("/net/slow", {true, true});
    disk.Hold("/net/slow");
    // The main thread gets "not known" at once, however often it asks.
    EXPECT_EQ(facts.Known("/net/slow"), std::nullopt);
    // Once the counter is 1 the question is hanging in the probe, so the next two calls meet a
    // pending question and not one that has yet to start.
    ASSERT_TRUE(ServeUntil([&] { return disk.Asked("/net/slow") == 1; }));
    EXPECT_EQ(facts.Known("/net/slow"), std::nullopt);
    EXPECT_EQ(facts.Known("/net/slow"), std::nullopt);
    // Another path is not held up behind it.
    disk.Answer("/home/a", {true, false});
    facts.Known("/home/a");
    ASSERT_TRUE(ServeUntil([&] { return facts.Known("/home/a").has_value(); }));
    EXPECT_EQ(*facts.Known("/home/a"), (SPathFacts{true, false}));
    EXPECT_EQ(facts.Known("/net/slow"), std::nullopt);
    disk.Release("/net/slow");
    ASSERT_TRUE(ServeUntil([&] { return facts.Known("/net/slow").has_value(); }));
    EXPECT_EQ(*facts.Known("/net/slow"), (SPathFacts{true, true}));
    // The polling above called Known over and over, yet the probe ran once.
    EXPECT_EQ(disk.Asked("/net/slow"), 1);
    // One signal for the answer about /home/a and one for /net/slow.
    EXPECT_EQ(changes, 2);
}

TEST_F(PathFactsTest, ARefreshAsksAgainAndTheLastAnswerStandsMeanwhile) {
    disk.Answer("/media/stick", {true, true});
    facts.Known("/media/stick");
    ASSERT_TRUE(ServeUntil([&] { return facts.Known("/media/stick").has_value(); }));
    // Unplugged: the next answer is held, and the menu still shows what it knew.
    disk.Answer("/media/stick", {false, false});
    // Both the new answer and the hold are in place before Refresh, so the second question is sure
    // to hang.
    disk.Hold("/media/stick");
    facts.Refresh();
    ASSERT_TRUE(ServeUntil([&] { return disk.Asked("/media/stick") == 2; }));
    EXPECT_EQ(*facts.Known("/media/stick"), (SPathFacts{true, true}));
    // A refresh while the question hangs asks once more after its answer, never twice at once.
    facts.Refresh();
    EXPECT_EQ(disk.Asked("/media/stick"), 2);
    disk.Release("/media/stick");
    // Question 1 gave the first answer, question 2 was the held one, and question 3 comes from the
    // refresh made meanwhile. The change count is 1 after the first answer and 2 once {false,
    // false} has replaced {true, true}.
    ASSERT_TRUE(ServeUntil([&] { return disk.Asked("/media/stick") == 3 && changes == 2; }));
    EXPECT_EQ(*facts.Known("/media/stick"), (SPathFacts{false, false}));
}

TEST_F(PathFactsTest, VolumesAreAskedOnAWorkerAndAgainAfterARefresh) {
    disk.SetVolumes({{"disk", "/"}}, true);
    EXPECT_TRUE(facts.Volumes().empty());
    ASSERT_TRUE(ServeUntil([&] { return disk.VolumesAsked() == 1; }));
    EXPECT_TRUE(facts.Volumes().empty());
    // The list stays the same; this call only lifts the hold and wakes the reader.
    disk.SetVolumes({{"disk", "/"}}, false);
    ASSERT_TRUE(ServeUntil([&] { return !facts.Volumes().empty(); }));
    EXPECT_EQ(facts.Volumes(), (std::vector<SVolumeFacts>{{"disk", "/"}}));
    disk.SetVolumes({{"disk", "/"}, {"stick", "/media/stick"}}, false);
    facts.Refresh();
    ASSERT_TRUE(ServeUntil([&] { return facts.Volumes().size() == 2; }));
    EXPECT_EQ(facts.Volumes().back(), (SVolumeFacts{"stick", "/media/stick"}));
    // One question before the refresh and one after it: polling Volumes in between asked nothing
    // more.
    EXPECT_EQ(disk.VolumesAsked(), 2);
}

// The real probe: what exists, what is a folder, what cannot be reached.
TEST(PathFactsStat, TellsFoldersFilesAndMissingPaths) {
    struct Case {
        const char* path;
        SPathFacts facts;
    };
    // /proc/self/status is a file that Linux provides for each process, so the test needs to
    // create none.
    for (const Case& c : {Case{"/", {true, true}}, Case{"/proc/self/status", {true, false}},
                          Case{"/no/such/place", {false, false}}, Case{"", {false, false}}})
        EXPECT_EQ(PathFacts::StatPath(c.path), c.facts) << c.path;
}

}  // namespace
