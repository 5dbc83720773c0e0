// The notice a pane shows when items went to the transfer queue: its status
// line blinks "StatADDQ" in yellow, then returns to "StatCON0" in white; the
// queue window and a sound follow the user's defaults.
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "seams/Scheduler.h"

namespace seams {
class SettingsStore;
class Sound;
class Strings;
}

// A pane's status line.
class PaneStatusLine {
public:
    enum Colour { kWhite, kYellow };
    virtual ~PaneStatusLine() = default;
    virtual void setStatusText(const QString& text) = 0;
    virtual void setStatusColour(Colour colour) = 0;
};

class AddedItemNotice {
public:
    static constexpr seams::Scheduler::Duration kBlankAfter{500};
    static constexpr seams::Scheduler::Duration kAgainAfter{800};
    static constexpr seams::Scheduler::Duration kBackAfter{1500};
    static constexpr const char* kOpenQueueKey = "openTQ2";
    static constexpr const char* kSoundKey = "tqNotify";
    static constexpr const char* kSoundName = "Tink";

    struct Services {
        seams::Scheduler& scheduler;
        seams::SettingsStore& settings;
        const seams::Strings& strings;
        seams::Sound& sound;
        std::function<void()> showQueue;
    };

    explicit AddedItemNotice(Services services) : fServices(std::move(services)) {}
    ~AddedItemNotice();
    AddedItemNotice(const AddedItemNotice&) = delete;
    AddedItemNotice& operator=(const AddedItemNotice&) = delete;

    // A new notice on the same line restarts its pacing. The line must stay
    // alive while the notice runs, or be forgotten first.
    void NotifyOfAddedItem(PaneStatusLine& line);
    // A copy that was asked for but queued nothing: a beep.
    void NotifyOfNothingAdded();
    void Forget(PaneStatusLine& line);

private:
    struct Pending {
        PaneStatusLine* line;
        std::vector<seams::Scheduler::TimerId> timers;
    };
    void CancelFor(PaneStatusLine& line);

    Services fServices;
    std::vector<Pending> fPending;
};
