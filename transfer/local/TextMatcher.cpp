#include "transfer/local/TextMatcher.h"

#include <string.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "core/MacFS.h"

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

CTextMatcher::CTextMatcher(std::string_view pattern, bool caseSensitive, bool wholeWord)
    : fPattern(pattern), fCaseSensitive(caseSensitive), fWholeWord(wholeWord) {
    if (!fCaseSensitive)
        for (char& c : fPattern) c = Upper(c);
}

void CTextMatcher::Reset() {
    fWindow.clear();
    fWindowAtFileStart = true;
    fFound = false;
}

bool CTextMatcher::IsWordByte(unsigned char byte) const {
    // Bytes of multi-byte UTF-8 characters belong to the word they sit in.
    return std::isalnum(byte) != 0 || byte >= 0x80;
}

bool CTextMatcher::Feed(const char* bytes, std::size_t length) {
    if (fFound || fPattern.empty() || length == 0) return fFound;
    const std::size_t start = fWindow.size();
    fWindow.append(bytes, length);
    if (!fCaseSensitive)
        for (std::size_t i = start; i < fWindow.size(); ++i) fWindow[i] = Upper(fWindow[i]);
    if (SearchWindow(false)) return true;
    KeepTail();
    return false;
}

bool CTextMatcher::Finish() {
    if (!fFound && !fPattern.empty()) fFound = SearchWindow(true);
    return fFound;
}

bool CTextMatcher::SearchWindow(bool atEnd) {
    const std::size_t length = fPattern.size();
    const char* base = fWindow.data();
    std::size_t from = 0;
    while (from + length <= fWindow.size()) {
        const void* hit = memmem(base + from, fWindow.size() - from, fPattern.data(), length);
        if (hit == nullptr) return false;
        const std::size_t at = static_cast<const char*>(hit) - base;
        const std::size_t end = at + length;
        if (!fWholeWord) return fFound = true;
        // A match that ends the window waits for the next block's first byte.
        if (end == fWindow.size() && !atEnd) return false;
        const bool startsWord = at == 0 ? fWindowAtFileStart : !IsWordByte(base[at - 1]);
        const bool endsWord = end == fWindow.size() || !IsWordByte(base[end]);
        if (startsWord && endsWord) return fFound = true;
        from = at + 1;
    }
    return false;
}

void CTextMatcher::KeepTail() {
    // A match not yet decided lies in the last `length` bytes; one byte more
    // keeps what stands before it.
    const std::size_t keep = fPattern.size() + 1;
    if (fWindow.size() <= keep) return;
    fWindow.erase(0, fWindow.size() - keep);
    fWindowAtFileStart = false;
}

bool FileContainsText(const plat::FSRef& file, CTextMatcher& matcher, std::size_t blockBytes,
                      bool (*stop)(void*), void* context) {
    matcher.Reset();
    int fork = -1;
    if (blockBytes == 0 || CMacFS::Open2GBDF(file, kForkRead, fork) != kNoErr) return false;
    std::vector<char> block(blockBytes);
    bool found = false;
    for (;;) {
        if (stop != nullptr && stop(context)) break;
        const ssize_t got = read(fork, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        // A read error holds nothing; the end of the file settles a match
        // that ended the last block.
        if (got < 0) break;
        if (got == 0) {
            found = matcher.Finish();
            break;
        }
        if (matcher.Feed(block.data(), static_cast<std::size_t>(got))) {
            found = true;
            break;
        }
    }
    // Only read from: closing cannot lose anything.
    (void)CMacFS::CloseFork(fork);
    return found;
}
