// An engine command's parameter as a window keeps it: none, one to three
// texts, or a listing. The command gate hands it to the engine, which copies
// it when the command starts.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CFileInfoList;

namespace browser {

struct SCommandParam {
    std::vector<std::string> texts;
    std::shared_ptr<const CFileInfoList> list;

    static SCommandParam None() { return {}; }
    static SCommandParam Texts(std::vector<std::string> texts) { return {std::move(texts), nullptr}; }
};

}  // namespace browser
