// The content test of the local search: whether a file's bytes hold a text.
//
// The bytes arrive in blocks; the matcher keeps the end of one block in
// front of the next, so a match that spans two blocks is found, and every
// position is tried (a text that starts inside a failed attempt, such as
// "aab" in "aaab", is found too). Without case sensitivity ASCII letters
// compare without case. With whole words the bytes on both sides of a match
// must be neither ASCII letters nor digits nor bytes of a multi-byte UTF-8
// character; the start and the end of the file count as such a side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileRef.h"

class CTextMatcher {
public:
    // An empty pattern matches nothing.
    CTextMatcher(std::string_view pattern, bool caseSensitive, bool wholeWord);

    // Starts over for a new file.
    void Reset();
    // True once the bytes given so far hold a match.
    bool Feed(const char* bytes, std::size_t length);
    // The end of the file: a match that ended the last block still counts.
    bool Finish();

    bool Found() const { return fFound; }
    const std::string& Pattern() const { return fPattern; }

private:
    bool SearchWindow(bool atEnd);
    bool IsWordByte(unsigned char byte) const;
    void KeepTail();

    std::string fPattern;  // upper-cased unless case-sensitive
    bool fCaseSensitive;
    bool fWholeWord;
    // The bytes still to look at: the kept end of earlier blocks, then the new block.
    std::string fWindow;
    bool fWindowAtFileStart = true;  // fWindow[0] is the file's first byte
    bool fFound = false;
};

// Reads the file's data in blocks of `blockBytes` and feeds the matcher; a
// file that cannot be opened or read, or that is no regular file, holds
// nothing. `stop` (when given) is asked between blocks.
bool FileContainsText(const plat::FSRef& file, CTextMatcher& matcher, std::size_t blockBytes,
                      bool (*stop)(void*) = nullptr, void* context = nullptr);
