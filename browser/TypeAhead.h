// The type-ahead text of a pane's outline: typed characters collect into a
// text that selects the first row, in display order, whose name begins with
// it in any case; the text clears 5 s after the last key, on the scheduler.
// The placard shows the text while it is collected.
#pragma once

#include <QString>

#include <functional>

#include "seams/Scheduler.h"

namespace browser {

class TypeAhead {
public:
    // Cleared this long after the last change.
    static constexpr seams::Scheduler::Duration kClearDelay{5000};

    enum class EInsert {
        kSearched,  // the text grew and was searched for
        kPreview,   // a space with nothing collected: the caller previews the selection
    };

    // `search` gets the whole text after each change; `shown` the text the
    // placard shows (empty: the placard goes back to the pane's own text).
    TypeAhead(seams::Scheduler& scheduler, std::function<void(const QString&)> search,
              std::function<void(const QString&)> shown);
    ~TypeAhead();
    TypeAhead(const TypeAhead&) = delete;
    TypeAhead& operator=(const TypeAhead&) = delete;

    EInsert Insert(const QString& text);
    // Drops the last character; nothing with an empty text.
    void Backspace();
    // Empties the text and hides the placard's text.
    void Clear();
    const QString& Text() const { return fText; }
    bool Collecting() const { return !fText.isEmpty(); }

private:
    void Changed();

    seams::Scheduler& fScheduler;
    std::function<void(const QString&)> fSearch;
    std::function<void(const QString&)> fShown;
    QString fText;
    seams::Scheduler::TimerId fClear = seams::Scheduler::kNoTimer;
};

}  // namespace browser
