// File-name template lists.
#include "engine/NameTemplates.h"

#include <string>

#include "core/MacFS.h"
#include "core/Token.h"

SDir::~SDir() {
    std::unique_ptr<SDir> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

namespace NameTemplates {

void PrepareFileNameTemplates(std::unique_ptr<SDir>& list, const char* text) {
    RemoveFileNameTemplates(list);
    CToken tokens(text);
    const bool kWholeName = false;  // a template must match up to the name's end
    while (char* piece = tokens.GetNextToken(kSeparators)) {
        auto node = std::make_unique<SDir>();
        // Always true: compiling a template cannot fail.
        (void)node->pattern.SplitFileName(piece, kWholeName);
        node->next = std::move(list);
        list = std::move(node);
    }
}

bool MatchFileNameTemplates(const SDir* list, const char* name) {
    if (name == nullptr) return false;
    for (const SDir* node = list; node != nullptr; node = node->next.get())
        if (node->pattern.SearchingFileMatch(name)) return true;
    return false;
}

bool MatchFileNameTemplates(const SDir* list, const plat::UString* name,
                            plat::TextConverter* localConverter) {
    if (name == nullptr || list == nullptr) return false;
    char local[kLocalNameMax + 1];  // the capacity and its terminator
    if (CMacFS::GetRealFileName(*name, local, kLocalNameMax, localConverter))
        return MatchFileNameTemplates(list, local);
    // A cut name could match a template its real end does not.
    return MatchFileNameTemplates(list, name->ToUTF8().c_str());
}

void RemoveFileNameTemplates(std::unique_ptr<SDir>& list) {
    list.reset();
}

}  // namespace NameTemplates
