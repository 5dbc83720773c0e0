/*
 * Rebuilds a menu from the queue's list of stop tasks and wires each choice to the queue or to one
 * row.
 */
#include "queue/ui/StopMenuUi.h"

#include <QMenu>

#include "queue/NMTM.h"

void FillStopMenu(QMenu& menu, NMTM& queue) {
    // Clearing deletes the actions the menu owns, and their connections with them.
    menu.clear();
    for (const SStopMenuItem& item : queue.StopTasks()) {
        if (item.kind == SStopMenuItem::kSeparator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        if (item.kind == SStopMenuItem::kMore) {
            action->setEnabled(false);
            continue;
        }
        action->setObjectName(item.kind == SStopMenuItem::kStopAll ? QStringLiteral("stopAll") : QString());
        // The row itself: rows added meanwhile move the places.
        NMTMRow* target = item.kind == SStopMenuItem::kRow ? queue.Rows()[std::size_t(item.row)].get() : nullptr;
        // The row may have left the queue while the menu stood open, so the pointer is checked
        // with IsQueued before it is used. The queue is held by reference and must outlive these
        // actions.
        QObject::connect(action, &QAction::triggered, &menu, [&queue, item, target] {
            if (item.kind == SStopMenuItem::kStopAll)
                queue.StopAll();
            else if (queue.IsQueued(target))
                target->MTMRowAction(item.tag);
        });
    }
}
