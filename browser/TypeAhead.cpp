/*
 * Collects typed characters and reports each change through two callbacks. Insert and Backspace
 * both end in Changed, which restarts the one clearing timer, searches and then updates the
 * placard; the timer ends in Clear. Timer callbacks hold `this`, so the destructor cancels the
 * pending one.
 */
#include "browser/TypeAhead.h"

#include "seams/Required.h"

namespace browser {

TypeAhead::TypeAhead(seams::Scheduler& scheduler, std::function<void(const QString&)> search,
                     std::function<void(const QString&)> shown)
    : fScheduler(scheduler), fSearch(std::move(search)), fShown(std::move(shown)) {
    // The members are tested, not the parameters, which were moved from just above.
    seams::Require(fSearch, "the type-ahead", "the pane's search");
    seams::Require(fShown, "the type-ahead", "the placard");
}

TypeAhead::~TypeAhead() { fScheduler.cancel(fClear); }

TypeAhead::EInsert TypeAhead::Insert(const QString& text) {
    if (text.isEmpty()) return EInsert::kSearched;
    if (fText.isEmpty() && text == QLatin1String(" ")) return EInsert::kPreview;
    fText += text;
    Changed();
    return EInsert::kSearched;
}

void TypeAhead::Backspace() {
    if (fText.isEmpty()) return;
    fText.chop(1);
    Changed();
}

void TypeAhead::Changed() {
    // Every change re-arms the clearing: the text lives 5 s past the last key.
    fScheduler.cancel(fClear);
    fClear = fScheduler.after(kClearDelay, [this] {
        // This timer has already fired; dropping its id first keeps Clear from cancelling it.
        fClear = seams::Scheduler::kNoTimer;
        Clear();
    });
    // Deleting the last character searches for nothing but still reports the empty text, which
    // frees the placard.
    if (!fText.isEmpty()) fSearch(fText);
    fShown(fText);
}

void TypeAhead::Clear() {
    fScheduler.cancel(fClear);
    fClear = seams::Scheduler::kNoTimer;
    const bool had = !fText.isEmpty();
    fText.clear();
    // The text is emptied before this call, so Collecting() already answers false inside it; with
    // nothing collected there is no call.
    if (had) fShown(QString());
}

}  // namespace browser
