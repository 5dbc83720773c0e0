// An engine command's parameter as a window keeps it (none, one to three
// texts, or a listing; the command gate hands it to the engine, which copies
// it when the command starts), and what issuing a command answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CFileInfoList;

namespace browser {

// What issuing a command came to: it runs now, it runs once the keep-alive
// running now has ended, or it was refused (another command runs, the pane
// has no engine, the engine would not take it).
enum class EBegin { kBegun, kDeferred, kRefused };

// Something will run: the caller waits for its end instead of trying again.
inline bool WillRun(EBegin begin) { return begin != EBegin::kRefused; }

struct SCommandParam {
    std::vector<std::string> texts;
    std::shared_ptr<const CFileInfoList> list;

    static SCommandParam None() { return {}; }
    static SCommandParam Texts(std::vector<std::string> texts) { return {std::move(texts), nullptr}; }
};

}  // namespace browser
