// Avahi's event-loop interface on Qt's event loop: descriptors are watched
// for the events asked, timeouts fire once at their time, and both may be
// freed from inside their own callbacks.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include "EventLoopWait.h"
#include "addressbook/AvahiQtPoll.h"

namespace {

using testsupport::ServeEventsUntil;

// Serves the loop for a few rounds, for checks that something did not happen.
void ServeRounds(int rounds) {
    // A round handles what is pending and returns without waiting, so the number of rounds is not
    // a length of time.
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Passed as userdata to both callbacks, which record their calls here. `poll` must be set before
// freeInCallback is, because the callbacks free through it.
struct SCalls {
    int count = 0;
    AvahiWatchEvent last = static_cast<AvahiWatchEvent>(0);
    bool freeInCallback = false;
    const AvahiPoll* poll = nullptr;
};

void OnWatch(AvahiWatch* watch, int fd, AvahiWatchEvent event, void* userdata) {
    auto* calls = static_cast<SCalls*>(userdata);
    ++calls->count;
    calls->last = event;
    char byte = 0;
    // Takes the byte out of the pipe. Left there, it would keep the descriptor readable, and the
    // watch would be called again and again, past the counts the tests expect.
    if (event == AVAHI_WATCH_IN) (void)read(fd, &byte, 1);
    // Comes last, as the watch may not be touched once it is freed.
    if (calls->freeInCallback) calls->poll->watch_free(watch);
}

void OnTimeout(AvahiTimeout* timeout, void* userdata) {
    auto* calls = static_cast<SCalls*>(userdata);
    ++calls->count;
    if (calls->freeInCallback) calls->poll->timeout_free(timeout);
}

class AvahiQtPollTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureCoreApplication();
        ASSERT_EQ(pipe(fds_), 0);
        calls_.poll = poll_.Poll();
    }
    void TearDown() override {
        close(fds_[0]);
        close(fds_[1]);
    }

    AvahiQtPoll poll_;
    int fds_[2] = {-1, -1};
    SCalls calls_;
};

TEST_F(AvahiQtPollTest, AWatchReportsReadableDataOnlyWhileItAsksForIt) {
    const AvahiPoll* api = poll_.Poll();
    AvahiWatch* watch = api->watch_new(api, fds_[0], AVAHI_WATCH_IN, OnWatch, &calls_);
    ASSERT_EQ(write(fds_[1], "x", 1), 1);
    ASSERT_TRUE(ServeEventsUntil([&] { return calls_.count == 1; }));
    EXPECT_EQ(calls_.last, AVAHI_WATCH_IN);
    EXPECT_EQ(api->watch_get_events(watch), AVAHI_WATCH_IN);

    // With no events asked the watch still exists but is silent. The "y" stays in the pipe
    // meanwhile, so asking for input again must report data that arrived earlier.
    api->watch_update(watch, static_cast<AvahiWatchEvent>(0));
    ASSERT_EQ(write(fds_[1], "y", 1), 1);
    ServeRounds(20);
    EXPECT_EQ(calls_.count, 1);
    api->watch_update(watch, AVAHI_WATCH_IN);
    ASSERT_TRUE(ServeEventsUntil([&] { return calls_.count == 2; }));
    api->watch_free(watch);
}

TEST_F(AvahiQtPollTest, AWritableWatchFreedInItsOwnCallbackIsCalledOnce) {
    const AvahiPoll* api = poll_.Poll();
    calls_.freeInCallback = true;
    // The write end of an empty pipe is writable all the time, so a watch that survived its own
    // callback would be called again during the rounds below.
    api->watch_new(api, fds_[1], AVAHI_WATCH_OUT, OnWatch, &calls_);
    ASSERT_TRUE(ServeEventsUntil([&] { return calls_.count == 1; }));
    EXPECT_EQ(calls_.last, AVAHI_WATCH_OUT);
    ServeRounds(20);
    EXPECT_EQ(calls_.count, 1);
}

TEST_F(AvahiQtPollTest, ATimeoutFiresOnceAndADisarmedOneNever) {
    const AvahiPoll* api = poll_.Poll();
    struct timeval now {};
    gettimeofday(&now, nullptr);
    SCalls disarmedCalls;
    // Both timeouts are due at the same moment, so the one that fires shows that the disarmed one
    // had its chance too.
    AvahiTimeout* disarmed = api->timeout_new(api, &now, OnTimeout, &disarmedCalls);
    api->timeout_update(disarmed, nullptr);
    calls_.freeInCallback = true;
    api->timeout_new(api, &now, OnTimeout, &calls_);  // already due
    ASSERT_TRUE(ServeEventsUntil([&] { return calls_.count == 1; }));
    ServeRounds(20);
    EXPECT_EQ(calls_.count, 1);
    EXPECT_EQ(disarmedCalls.count, 0);
    // Its callback never ran, so nothing else has freed it.
    api->timeout_free(disarmed);
}

}  // namespace
