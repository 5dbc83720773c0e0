// Cuts a listing line into words in place, the way the parsers read it: a
// word ends at the first separator, which is overwritten by the terminator,
// and what follows that one separator is the rest of the line.
#pragma once

#if defined(__SSE2__)
#include <cstdint>
#include <emmintrin.h>
#endif

namespace listing {

#if defined(__SSE2__)
// Sixteen bytes at a time: the padded columns of a long listing make byte loops mispredict at
// every word. A load starts at the byte asked for (the word cut just before it is still being
// written, and a load over it would wait for that write) and never crosses into the next page,
// so none can fault past the line's terminator; near a page's end the bytes go one by one. The
// bytes read past the terminator are never used, which the sanitizers cannot see.
#define OSTREL_LISTING_WHOLE_BLOCKS __attribute__((no_sanitize_address, no_sanitize_thread))

inline constexpr std::uintptr_t kWordBlock = 16;
inline constexpr std::uintptr_t kPageSize = 4096;  // the smallest page: larger ones are multiples of it

inline bool BlockInPage(const char* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & (kPageSize - 1)) <= kPageSize - kWordBlock;
}

// The bytes of the block at `p` that are blanks or tabs, and with `terminator` the line's end
// too, as bits.
OSTREL_LISTING_WHOLE_BLOCKS inline unsigned BlockSeparators(const char* p, bool terminator) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
    if (terminator) found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#undef OSTREL_LISTING_WHOLE_BLOCKS

// The first byte from `p` that is no blank or tab.
inline char* SkipBlankRun(char* p) {
    for (; BlockInPage(p); p += kWordBlock) {
        const unsigned other = ~BlockSeparators(p, false) & 0xFFFFu;
        if (other != 0) return p + __builtin_ctz(other);
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The first blank, tab or terminator from `p`.
inline char* FindWordEnd(char* p) {
    for (; BlockInPage(p); p += kWordBlock) {
        const unsigned found = BlockSeparators(p, true);
        if (found != 0) return p + __builtin_ctz(found);
    }
    while (static_cast<unsigned char>(*p) > ' ' || (*p != '\0' && *p != ' ' && *p != '\t')) ++p;
    return p;
}
#else
inline char* SkipBlankRun(char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

inline char* FindWordEnd(char* p) {
    // Every byte above the blank is part of a word: one comparison for most of them.
    while (static_cast<unsigned char>(*p) > ' ' || (*p != '\0' && *p != ' ' && *p != '\t')) ++p;
    return p;
}
#endif

// Blanks and tabs separate most columns.
inline constexpr const char* kBlanks = " \t";

class CListingWords {
public:
    explicit CListingWords(char* line) : pos_(line) {}

    // The next word, or null at the end of the line. Leading separators are
    // skipped.
    char* Next(const char* separators = kBlanks) {
        if (separators == kBlanks) {
            pos_ = SkipBlankRun(pos_);
        } else {
            while (*pos_ != '\0' && IsSeparator(*pos_, separators)) ++pos_;
        }
        if (*pos_ == '\0') {
            ended_ = '\0';
            return nullptr;
        }
        char* word = pos_;
        if (separators == kBlanks) {
            pos_ = FindWordEnd(pos_);
        } else {
            while (*pos_ != '\0' && !IsSeparator(*pos_, separators)) ++pos_;
        }
        ended_ = *pos_;
        if (*pos_ != '\0') {
            if (cutCount_ < kKeptCuts) cuts_[cutCount_++] = SCut{pos_, *pos_};
            *pos_++ = '\0';
        }
        return word;
    }

    // Puts back the separators that the first kKeptCuts words were cut at, so that another
    // reader can take the line as it came.
    void Restore() {
        for (int i = 0; i < cutCount_; ++i) *cuts_[i].at = cuts_[i].separator;
        cutCount_ = 0;
    }

    // The separator that ended the last word ('\0' at the end of the line).
    char Ended() const { return ended_; }
    // Everything after the separator that ended the last word ("" at the end).
    char* Rest() const { return pos_; }

private:
    static bool IsSeparator(char c, const char* separators) {
        // The usual separators without walking their list: every word of every line asks.
        if (separators == kBlanks) return c == ' ' || c == '\t';
        for (const char* s = separators; *s != '\0'; ++s)
            if (*s == c) return true;
        return false;
    }

    struct SCut {
        char* at;
        char separator;
    };
    static constexpr int kKeptCuts = 12;

    char* pos_;
    char ended_ = '\0';
    SCut cuts_[kKeptCuts];  // only the first cutCount_ are set: a line is cut each time it is read
    int cutCount_ = 0;
};

}  // namespace listing
