/*
 * Matches names against star templates and splits paths into last component and parent.
 * SplitFileName has to run first: it leaves upper-case pieces and two end flags in the object,
 * which SearchingFileMatch then reads without changing them. The path functions are static and
 * share no state; they take the VMS branch only when `vms` points to true, and that branch may
 * change the flag for the caller. The VMS parent is found by locating the VMS last component
 * within the path.
 */
#include "core/Dir.h"

#include <cctype>

namespace {

constexpr char kStar = '*';
constexpr char kSlash = '/';
constexpr char kBackslash = '\\';
constexpr char kVMSOpen = '[';
constexpr char kVMSClose = ']';
constexpr char kVMSDot = '.';

std::string UpperCopy(const char* text) {
    std::string copy = text != nullptr ? text : "";
    // The cast to unsigned char is needed: toupper is undefined for negative values, which bytes
    // above 0x7F give where char is signed.
    for (char& c : copy) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return copy;
}

// The index of the last "/", else of the last "\", else npos.
std::size_t LastSeparator(const std::string& path) {
    // A "/" wins even when a "\" follows it: "a/b\c" splits after "a/", so its last component is
    // "b\c".
    std::size_t slash = path.rfind(kSlash);
    return slash != std::string::npos ? slash : path.rfind(kBackslash);
}

// The path without a final "/" (or DOS "\"), as remote paths are compared.
std::string WithoutFinalSlash(const char* path) {
    XString trimmed(path);
    trimmed.RemoveFinishedSlash(kSrvTypeGuess);
    return trimmed.str();
}

}  // namespace

bool CDir::SplitFileName(const char* pattern, bool contains) {
    pattern_ = UpperCopy(pattern);
    pieces_.clear();
    startsWithStar_ = false;
    endsWithStar_ = false;
    // With no pieces SearchingFileMatch accepts every name, which is also how a template of stars
    // alone behaves.
    if (pattern_.empty()) return true;
    startsWithStar_ = pattern_.front() == kStar;
    endsWithStar_ = contains || pattern_.back() == kStar;
    std::size_t start = 0;
    while (start <= pattern_.size() && pieces_.size() < kMaxPieces) {
        std::size_t star = pattern_.find(kStar, start);
        std::size_t end = star == std::string::npos ? pattern_.size() : star;
        // Neighbouring stars give an empty range, which is skipped: "A**B" yields the pieces A and
        // B, like "A*B".
        if (end > start) pieces_.push_back(pattern_.substr(start, end - start));
        if (star == std::string::npos) break;
        start = star + 1;
    }
    return true;
}

bool CDir::SearchingFileMatch(const char* name) const {
    if (pieces_.empty()) return true;
    const std::string upper = UpperCopy(name);
    std::size_t from = 0;  // where the next piece may begin
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const std::string& piece = pieces_[i];
        bool anchoredAtStart = i == 0 && !startsWithStar_;
        std::size_t at;
        // A single piece without stars meets both anchors: it must end the name here and also
        // begin at 0 below, so "ABC" matches only "ABC".
        if (i + 1 == pieces_.size() && !endsWithStar_) {
            // The last piece must close the name, after the pieces before it.
            if (upper.size() < from + piece.size()) return false;
            // `from` keeps the last piece off bytes already used: "AB*BC" refuses "ABC", because 3
            // is less than 2 + 2.
            at = upper.size() - piece.size();
            if (upper.compare(at, piece.size(), piece) != 0) return false;
        } else {
            // The leftmost place leaves the most room for later pieces, so no backtracking is
            // needed. For a first piece anchored at the start, any place but 0 means the name does
            // not begin with it.
            at = upper.find(piece, from);
            if (at == std::string::npos) return false;
        }
        if (anchoredAtStart && at != 0) return false;
        from = at + piece.size();
    }
    return true;
}

XString CDir::SubDirName(const char* path, bool* vms) {
    std::string text = path != nullptr ? path : "";
    if (vms != nullptr && *vms) return VMSSubDirName(text, vms);
    text = WithoutFinalSlash(text.c_str());
    std::size_t separator = LastSeparator(text);
    if (separator == std::string::npos) return XString(text.c_str());
    return XString(text.substr(separator + 1).c_str());
}

XString CDir::VMSSubDirName(const std::string& path, bool* vms) {
    std::size_t close = path.rfind(kVMSClose);
    // Text after the bracket is a plain file name: "[A.B]F.TXT" gives "F.TXT" and the flag is
    // cleared.
    if (close != std::string::npos && close + 1 < path.size()) {
        *vms = false;
        return XString(path.substr(close + 1).c_str());
    }
    if (close != std::string::npos) {
        // Only a dot inside the brackets separates folders ("DISK.X:[A]" has none).
        std::size_t open = path.rfind(kVMSOpen, close);
        std::size_t dot = path.rfind(kVMSDot, close);
        bool inside = dot != std::string::npos && (open == std::string::npos || dot > open);
        // In "[A.B]" the dot is at 2 and the bracket at 4, so one byte from 3 is taken: "B". The
        // flag stays true on this way out.
        if (inside) return XString(path.substr(dot + 1, close - dot - 1).c_str());
    }
    *vms = true;
    return XString(path.c_str());
}

XString CDir::SuperDirName(const char* path, bool* vms) {
    std::string text = path != nullptr ? path : "";
    if (vms != nullptr && *vms) return VMSSuperDirName(text, vms);
    text = WithoutFinalSlash(text.c_str());
    std::size_t separator = LastSeparator(text);
    if (separator == std::string::npos) return XString(text.c_str());
    // The separator is kept, so the parent still ends in it.
    return XString(text.substr(0, separator + 1).c_str());
}

XString CDir::VMSSuperDirName(const std::string& path, bool* vms) {
    if (path.size() <= 1) return XString(path.c_str());
    std::string name = SubDirName(path.c_str(), vms).str();
    // The search runs from the back because the name may also occur earlier: in "[A.A]" the folder
    // to cut is the one at 3, not at 1.
    std::size_t at = name.empty() ? std::string::npos : path.rfind(name);
    // A name at 0 is the whole path, as for "[A]", which has no parent to cut out and is returned
    // unchanged.
    if (at == std::string::npos || at == 0) return XString(path.c_str());
    std::string parent = path.substr(0, at);
    // Cutting "[A.B]" before B leaves "[A.", whose dot becomes the closing bracket. Cutting
    // "[A.B]F" already leaves "[A.B]".
    if (parent.back() == kVMSDot) parent.back() = kVMSClose;
    return XString(parent.c_str());
}

void CDir::StrUpper(char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) {
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    }
}
