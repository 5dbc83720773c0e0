/*
 * Keeps up to three texts as owned copies; Set replaces all the slots together, so an omitted
 * argument clears its slot, and Get lends pointers into them.
 */
#include "core/CmdParam.h"

namespace {

std::optional<std::string> CopyOf(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

}  // namespace

CCmdParam::CCmdParam(const char* first, const char* second, const char* third) {
    Set(first, second, third);
}

void CCmdParam::Set(const char* first, const char* second, const char* third) {
    // Copies first: a text may point into this record's own storage.
    std::optional<std::string> copies[kCount] = {CopyOf(first), CopyOf(second), CopyOf(third)};
    for (int i = 0; i < kCount; ++i) texts_[i] = std::move(copies[i]);
}

// An empty text is present and comes back as "", not null.
const char* CCmdParam::Get(int index) const {
    if (index < 0 || index >= kCount || !texts_[index]) return nullptr;
    return texts_[index]->c_str();
}
