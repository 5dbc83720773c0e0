// Where the words of a whole listing line lie, read once as bits: a reader of a line's usual
// layout takes each word's start and end from bit scans instead of a loop per word. Words are
// runs of bytes that are no blank, tab or terminator, as CListingWords cuts them; offsets are
// counted from the line's first byte.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace listing {

class CLineMask {
public:
    // Lines longer than this are left to the word-by-word readers.
    static constexpr std::size_t kMostBytes = 192;

    // Reads `line` to its terminator. False for a line longer than kMostBytes or one that holds
    // a line feed: the caller then reads it the general way.
    bool Read(const char* line);

    // The terminator's offset.
    std::size_t End() const { return fEnd - fShift; }

    // The first `most` words (fewer when the line has fewer): where each starts and where it
    // ends (at a blank, a tab or the terminator). Returns how many there are.
    std::size_t Words(std::size_t* starts, std::size_t* ends, std::size_t most) const {
        if (FirstWordsOfTwoChunks(starts, ends, most)) return most;
        std::size_t started = 0, ended = 0;
        std::uint64_t carry = 0;  // whether the last byte of the chunk before was in a word
        for (std::size_t chunk = 0; chunk < fChunks && ended < most; ++chunk) {
            const std::uint64_t word = fWord[chunk];
            const std::uint64_t before = word << 1 | carry;  // bit i: byte i - 1 is in a word
            carry = word >> (kChunkBytes - 1);
            const std::size_t base = chunk * kChunkBytes - fShift;
            for (std::uint64_t first = word & ~before; first != 0 && started < most; first &= first - 1)
                starts[started++] = base + static_cast<std::size_t>(__builtin_ctzll(first));
            for (std::uint64_t after = ~word & before; after != 0 && ended < most; after &= after - 1)
                ends[ended++] = base + static_cast<std::size_t>(__builtin_ctzll(after));
        }
        return ended;
    }

private:
    // Sixty-four bytes, one bit each; such an aligned chunk never spans two pages.
    static constexpr std::size_t kChunkBytes = 64;

    // The `most` set bits of low and then high, lowest first, without a branch that depends on
    // where they lie (the word lengths of a listing vary from line to line, and each loop that
    // ended at a different turn cost a misprediction). False when there are fewer.
    static bool TakeBits(std::uint64_t low, std::uint64_t high, std::size_t base, std::size_t* out, std::size_t most) {
        constexpr std::uint64_t kTopBit = std::uint64_t{1} << (kChunkBytes - 1);
        std::uint64_t exhausted = 0;
        for (std::size_t i = 0; i < most; ++i) {
            const std::uint64_t inHigh = 0 - static_cast<std::uint64_t>(low == 0);  // all ones when low is spent
            const std::uint64_t bits = low | (high & inHigh);
            exhausted |= static_cast<std::uint64_t>(bits == 0);
            // The top bit keeps the count defined once both are spent; the result is then unused.
            out[i] = base + (inHigh & kChunkBytes) + static_cast<std::size_t>(__builtin_ctzll(bits | kTopBit));
            low &= low - 1;
            high &= (high - 1) | ~inHigh;
        }
        return exhausted == 0;
    }

    // Words() when the first `most` words start and end within the first two chunks.
    bool FirstWordsOfTwoChunks(std::size_t* starts, std::size_t* ends, std::size_t most) const {
        const std::uint64_t low = fWord[0];
        const std::uint64_t high = fChunks > 1 ? fWord[1] : 0;
        const std::uint64_t lowBefore = low << 1;
        const std::uint64_t highBefore = high << 1 | low >> (kChunkBytes - 1);
        const std::size_t base = 0 - fShift;
        // A word's end is the first byte after it; an end in a third chunk is not seen here.
        return TakeBits(low & ~lowBefore, high & ~highBefore, base, starts, most) &&
               TakeBits(~low & lowBefore, ~high & highBefore, base, ends, most);
    }
    static constexpr std::size_t kChunks = 4;  // the longest line from the latest aligned start
    static_assert(kMostBytes + kChunkBytes <= kChunks * kChunkBytes);

    std::uint64_t fWord[kChunks] = {};  // bytes in a word; none before the line or from its end
    std::size_t fChunks = 0;            // chunks read
    std::size_t fShift = 0;             // the line's offset in the first chunk
    std::size_t fEnd = 0;               // the terminator's bit
};

#if defined(__SSE2__)
namespace line_mask {

// The bits of the sixteen bytes at `p` equal to either byte.
inline unsigned EitherOf(__m128i bytes, char a, char b) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(a)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(b)))));
}

}  // namespace line_mask

// Aligned chunks of sixty-four bytes, each read only when the one before held no terminator:
// such a chunk starts at or before the terminator, so it lies in a page the line uses and no read
// can fault. The bytes read before the line and past its terminator are never used, which the
// sanitizers cannot see.
__attribute__((no_sanitize_address, no_sanitize_thread)) inline bool CLineMask::Read(const char* line) {
    constexpr std::size_t kBlock = 16;
    const auto address = reinterpret_cast<std::uintptr_t>(line);
    const char* chunk = reinterpret_cast<const char*>(address & ~std::uintptr_t{kChunkBytes - 1});
    fShift = static_cast<std::size_t>(line - chunk);
    for (std::size_t at = 0; at < kChunks; ++at, chunk += kChunkBytes) {
        std::uint64_t stops = 0, ends = 0;
        for (std::size_t block = 0; block < kChunkBytes / kBlock; ++block) {
            const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(chunk + block * kBlock));
            const unsigned end = line_mask::EitherOf(bytes, '\0', '\n');
            stops |= static_cast<std::uint64_t>(line_mask::EitherOf(bytes, ' ', '\t') | end) << (block * kBlock);
            ends |= static_cast<std::uint64_t>(end) << (block * kBlock);
        }
        std::uint64_t word = ~stops;
        if (at == 0) {
            word &= ~std::uint64_t{0} << fShift;  // bytes before the line
            ends &= ~std::uint64_t{0} << fShift;
        }
        if (ends != 0) {
            const auto bit = static_cast<std::size_t>(__builtin_ctzll(ends));
            fWord[at] = word & ((std::uint64_t{1} << bit) - 1);
            fChunks = at + 1;
            fEnd = at * kChunkBytes + bit;
            return line[End()] == '\0' && End() <= kMostBytes;
        }
        fWord[at] = word;
    }
    return false;
}
#else
inline bool CLineMask::Read(const char* line) {
    fShift = 0;
    for (std::size_t at = 0; at <= kMostBytes; ++at) {
        const char c = line[at];
        if (c == '\0' || c == '\n') {
            fChunks = at / kChunkBytes + 1;
            fEnd = at;
            return c == '\0';
        }
        if (c != ' ' && c != '\t') fWord[at / kChunkBytes] |= std::uint64_t{1} << (at % kChunkBytes);
    }
    return false;
}
#endif

}  // namespace listing
