/*
 * Runs the timed notice on a pane's status line and keeps the timers of each line in fPending, so
 * they can be cancelled. Starting a notice first drops the line's earlier one, which leaves at
 * most one entry per line; the last timer removes the entry again.
 */
#include "window/AddedItemNotice.h"

#include <algorithm>

#include "seams/SettingsStore.h"
#include "seams/DesktopSignals.h"
#include "seams/Strings.h"

// The timers hold bare pointers to the line and to this object, so none may fire after it is gone.
AddedItemNotice::~AddedItemNotice() {
    for (auto& pending : fPending)
        for (auto id : pending.timers) fServices.scheduler.cancel(id);
}

void AddedItemNotice::CancelFor(PaneStatusLine& line) {
    for (auto it = fPending.begin(); it != fPending.end();) {
        if (it->line == &line) {
            for (auto id : it->timers) fServices.scheduler.cancel(id);
            // erase returns the next entry, so the iterator moves on only in the other branch.
            it = fPending.erase(it);
        } else {
            ++it;
        }
    }
}

void AddedItemNotice::Forget(PaneStatusLine& line) { CancelFor(line); }

void AddedItemNotice::NotifyOfNothingAdded() { fServices.sound.beep(); }

void AddedItemNotice::NotifyOfAddedItem(PaneStatusLine& line) {
    CancelFor(line);
    const QString added = fServices.strings.Localized("StatADDQ");
    line.setStatusColour(PaneStatusLine::kYellow);
    line.setStatusText(added);
    auto* target = &line;
    Pending pending{target, {}};
    auto& scheduler = fServices.scheduler;
    // All three delays count from now: yellow text until 500 ms, blank until 800, text again until
    // 1500, then the resting text in white.
    pending.timers.push_back(scheduler.after(kBlankAfter, [target] { target->setStatusText(QString()); }));
    pending.timers.push_back(scheduler.after(kAgainAfter, [target, added] { target->setStatusText(added); }));
    pending.timers.push_back(scheduler.after(kBackAfter, [this, target] {
        target->setStatusText(fServices.strings.Localized("StatCON0"));
        target->setStatusColour(PaneStatusLine::kWhite);
        std::erase_if(fPending, [target](const Pending& p) { return p.line == target; });
    }));
    fPending.push_back(std::move(pending));
    if (fServices.settings.boolValue(kOpenQueueKey, false) && fServices.showQueue) fServices.showQueue();
    if (fServices.settings.boolValue(kSoundKey, false)) fServices.sound.play(QString::fromLatin1(kSoundName));
}
