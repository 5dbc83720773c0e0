/*
 * Collects the stoppable rows in one pass and adds the entries on top afterwards, when it is known
 * how many rows were listed.
 */
#include "queue/StopMenu.h"

#include "queue/RowStates.h"

std::vector<SStopMenuItem> BuildStopMenu(const std::vector<QString>& names, const std::vector<int>& states,
                                         const QString& stopAllTitle) {
    std::vector<SStopMenuItem> items;
    bool cut = false;
    for (std::size_t i = 0; i < states.size() && i < names.size(); ++i) {
        if (!IsStoppable(states[i])) continue;
        // Tested before adding, so only a 22nd stoppable row sets the cut; exactly 21 give no
        // "...".
        if (int(items.size()) == kStopMenuRows) {
            cut = true;
            break;
        }
        items.push_back({SStopMenuItem::kRow, names[i], int(i), kStopTag});
    }
    if (cut) items.push_back({SStopMenuItem::kMore, QStringLiteral("..."), -1, 0});
    const std::size_t listed = cut ? items.size() - 1 : items.size();
    if (listed > 1 || cut) {
        // The separator goes in first, so that the second insert at the front lands above it.
        items.insert(items.begin(), {SStopMenuItem::kSeparator, QString(), -1, 0});
        items.insert(items.begin(), {SStopMenuItem::kStopAll, stopAllTitle, -1, kStopTag});
    }
    return items;
}
