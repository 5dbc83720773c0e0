/*
 * The front folder stays queued while its size is asked, so Finished answers that one, removes it
 * and names the next.
 */
#include "browser/FolderSizeQueue.h"

FolderSizeQueue::Step FolderSizeQueue::Finished(const std::optional<QString>& result, bool aborting) {
    Step step;
    if (fItems.empty()) return step;
    step.sizes.emplace_back(fItems.front().shownName, result ? *result : QString::fromLatin1(kNoSize));
    fItems.pop_front();
    if (fItems.empty()) return step;
    // Here next stays unset although the queue is not empty.
    if (aborting) {
        // They stay queued; nothing more is asked.
        for (const auto& item : fItems) step.sizes.emplace_back(item.shownName, QString::fromLatin1(kNoSize));
        return step;
    }
    step.next = fItems.front().remoteName;
    return step;
}
