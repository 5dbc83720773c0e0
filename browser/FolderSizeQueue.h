// Remote folder sizes asked one after another: each finished size command
// answers the first waiting folder and starts the next; a stop marks every
// folder still waiting "-" without asking the server.
#pragma once

#include <QString>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class InfoRequester;

class FolderSizeQueue {
public:
    static constexpr const char* kNoSize = "-";

    struct Item {
        std::string remoteName;  // in the server's encoding
        QString shownName;       // the row's name
        InfoRequester* requester = nullptr;  // told the result; none: the row alone
    };
    struct Step {
        // Row name and the size text to show for it.
        std::vector<std::pair<QString, QString>> sizes;
        // The folder whose size to ask next; none when the run ended.
        std::optional<std::string> next;
    };

    void Add(Item item) { fItems.push_back(std::move(item)); }
    bool Empty() const { return fItems.empty(); }
    std::size_t Size() const { return fItems.size(); }
    const Item* First() const { return fItems.empty() ? nullptr : &fItems.front(); }
    void Clear() { fItems.clear(); }
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const auto& item : fItems) visit(item);
    }
    // Every folder still waiting, first one first; the queue is empty after.
    std::deque<Item> TakeAll() { return std::exchange(fItems, {}); }
    void ForgetRequester(const InfoRequester* requester) {
        for (auto& item : fItems)
            if (item.requester == requester) item.requester = nullptr;
    }

    // A size command ended: `result` is its size text when it succeeded.
    // `aborting`: the person stopped the run.
    Step Finished(const std::optional<QString>& result, bool aborting);

private:
    std::deque<Item> fItems;
};
