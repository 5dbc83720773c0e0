// A window face for tests: records what was shown and answers sheets from a
// script, at once or when the test says so.
#pragma once

#include "seams/WindowFace.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace seams {

class FakeWindowFace final : public WindowFace {
public:
    struct Status {
        QString text;
        int icon = 0;
    };

    void setStatus(const QString& text, int icon) override { statuses.push_back({text, icon}); }
    void setProgress(int percent) override { progress = percent; }
    void hideProgress() override { progress.reset(); }
    void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
    void setDisconnectEnabled(bool enabled) override { disconnectEnabled = enabled; }
    void setPathEntries(const QStringList& entries) override { pathEntries = entries; }
    void setTitle(const QString& text) override { title = text; }
    void setTabBusy(int tab, bool busy) override;
    bool hasAttachedSheet() const override { return !waiting.empty(); }

    // Answers with the next scripted answer when there is one; otherwise the
    // sheet stays up until answerNext().
    void ask(const SheetRequest& request, SheetContinuation then) override;

    // Queues the answer for the next sheet.
    void script(SheetAnswer answer) { scripted.push_back(std::move(answer)); }
    void script(int code) { scripted.push_back(SheetAnswer{code, {}, {}, false, {}}); }
    // Ends the oldest waiting sheet; false when none waits.
    bool answerNext(const SheetAnswer& answer);

    std::vector<SheetRequest> asked;  // every sheet shown, in order
    std::vector<Status> statuses;
    std::optional<int> progress;
    bool stopEnabled = false;
    bool disconnectEnabled = false;
    QStringList pathEntries;
    QString title;
    std::vector<std::pair<int, bool>> busyTabs;  // tab, busy; in the order set

private:
    std::deque<SheetAnswer> scripted;
    std::deque<SheetContinuation> waiting;
};

}  // namespace seams
