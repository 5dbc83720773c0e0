// What a pane's status shows: the status line (a localized key's text, or
// the item now moving), the time left with its label, the rate, the
// transfer icon and the progress. The pane holds it; the window's status
// strip and the pane's tab show the current pane's.
#pragma once

#include <QString>

#include <optional>

namespace browser {

struct SPaneStatus {
    QString text;
    // The key whose text the line shows; empty for a name or nothing.
    QString key;
    QString leftLabel;
    QString timeText;
    QString rateText;
    // The transfer icon's image name, "" for none.
    QString icon;
    // Percent; -1 running without a figure; none: no progress shown.
    std::optional<int> progress;
    // The line draws the eye (yellow): items just went to the queue.
    bool highlighted = false;

    bool operator==(const SPaneStatus&) const = default;
};

}  // namespace browser
