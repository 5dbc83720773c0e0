// CString's localized messages: a key's text from the string tables, used as
// a format template that the Insert operations fill.
#include "core/CString.h"
#include "platform/StringTable.h"

namespace {

// What a null argument shows as.
constexpr const char* kMissingArgument = "?";

plat::FormatArg ObjectArg(const plat::UString* param) {
    return plat::FormatArg::Obj(param != nullptr ? *param : plat::UString::Lit(kMissingArgument));
}

}  // namespace

bool CString::GetFromRes(const char* key) {
    if (key == nullptr) return false;
    str_ = plat::LocalizedString(key);
    return true;
}

bool CString::Fill(const std::vector<plat::FormatArg>& args) {
    if (!str_) return false;
    auto filled = plat::Format(*str_, args);
    if (!filled) return false;  // a template that cannot be filled keeps the text
    str_ = std::move(*filled);
    return true;
}

bool CString::Insert1Param(const char* param) {
    return Fill({plat::FormatArg::Str(param != nullptr ? param : kMissingArgument)});
}

bool CString::Insert1Param(const plat::UString* param) { return Fill({ObjectArg(param)}); }

bool CString::Insert2Params(const plat::UString* p1, const plat::UString* p2) {
    return Fill({ObjectArg(p1), ObjectArg(p2)});
}

bool CString::Insert3Params(const plat::UString* p1, const plat::UString* p2,
                            const plat::UString* p3) {
    return Fill({ObjectArg(p1), ObjectArg(p2), ObjectArg(p3)});
}
