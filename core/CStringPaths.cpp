// CString's path operations: separators, VMS folders, link texts, and the
// component operations of the application's path functions.
#include "core/CString.h"
#include "core/PathUtil.h"

namespace {

constexpr char16_t kSlash = u'/';
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kVMSClose = u']';
constexpr char16_t kVMSDot = u'.';
constexpr char16_t kArrowHead = u'>';
constexpr std::size_t kMinSlashedLength = 2;      // "/" alone keeps its slash
constexpr std::size_t kMinBackslashedLength = 4;  // "C:\" keeps its backslash

bool EndsWith(const std::u16string& s, char16_t c) { return !s.empty() && s.back() == c; }

// The units a link text's arrow is padded with: blanks, "-" and ">".
bool IsArrowPart(char16_t c) { return c == u' ' || c == u'-' || c == kArrowHead; }

}  // namespace

// An empty text stays empty; a separator would turn it into the root path "/".
void CString::AddFinishedSlash() {
    if (IsEmpty()) return;
    const std::u16string& s = str_->Units();
    // "C:\dir" gets a backslash; "dir" and the mixed "a\b/c" get "/".
    bool dos = s.find(kBackslash) != std::u16string::npos && s.find(kSlash) == std::u16string::npos;
    char16_t separator = dos ? kBackslash : kSlash;
    if (!EndsWith(s, separator)) *str_ += plat::UString(std::u16string(1, separator));
}

// Takes off one separator at most, and a type in neither group leaves the text alone. With
// kSrvTypeDOS, "C:\a\" (5 units) becomes "C:\a", while "C:\" (3 units) is under the minimum of 4
// and stays.
void CString::RemoveFinishedSlash(ESrvTypes type) {
    if (!str_) return;
    const std::u16string& s = str_->Units();
    bool unixLike = type == kSrvTypeGuess || type == kSrvTypeUnix || type == kSrvTypeOther;
    bool dosLike = type == kSrvTypeGuess || type == kSrvTypeDOS;
    if (unixLike && s.size() >= kMinSlashedLength && EndsWith(s, kSlash)) {
        str_ = str_->Substring(0, s.size() - 1);
    } else if (dosLike && s.size() >= kMinBackslashedLength && EndsWith(s, kBackslash)) {
        str_ = str_->Substring(0, s.size() - 1);
    }
}

void CString::AddVMSSubDir(const plat::UString* name) {
    // A null name would otherwise put a placeholder text into the path.
    if (name == nullptr || IsEmpty()) return;
    const std::u16string& s = str_->Units();
    if (EndsWith(s, kVMSClose)) {
        // "[a.b]" with name "c": the first 4 units "[a.b", then ".", "c" and "]" give "[a.b.c]".
        // The result is built apart because `s` refers to the units inside str_.
        std::u16string folder = s.substr(0, s.size() - 1);
        folder += kVMSDot;
        folder += name->Units();
        folder += kVMSClose;
        str_ = plat::UString(std::move(folder));
        return;
    }
    // This may change the text that `s` refers to, so `s` is not used from here on.
    AddFinishedSlash();
    *str_ += *name;
}

void CString::RemoveLinkDest() {
    if (!str_) return;
    const std::u16string& s = str_->Units();
    std::size_t arrow = s.find(kArrowHead);
    // The first ">" decides. At index 1, as in a text starting with "->", the text stays whole; at
    // index 0 nothing precedes it and the result is empty, not none.
    if (arrow == std::u16string::npos || arrow == 1) return;
    if (arrow == 0) {
        str_ = plat::UString();
        return;
    }
    // For "name -> x" the ">" is at 6, so `last` starts at 5, steps back over "-" and the blank to
    // 3, and 4 units remain: "name".
    std::size_t last = arrow - 1;
    while (last > 0 && IsArrowPart(s[last])) --last;  // the first unit always stays
    str_ = str_->Substring(0, last + 1);
}

CString CString::LastRemotePathComponent(ESrvTypes type) const {
    if (!str_) return CString();
    return CString(AppHelpLastRemotePathComponent(*str_, type));
}

CString CString::LastPathComponent() const {
    if (!str_) return CString();
    return CString(AppHelpLastPathComponent(*str_));
}

CString CString::SuperPathComponent() const {
    if (!str_) return CString();
    return CString(AppHelpStringByDeletingLastPathComponent(*str_));
}

// With none or a null component the result is a plain copy, so AppendPathComponent then changes
// nothing.
CString CString::StringByAppendingPathComponent(const plat::UString* component) const {
    if (!str_ || component == nullptr) return *this;
    return CString(AppHelpStringByAppendingPathComponent(*str_, *component));
}

void CString::AppendPathComponent(const plat::UString* component) {
    *this = StringByAppendingPathComponent(component);
}
