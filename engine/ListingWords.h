// Cuts a listing line into words in place, the way the parsers read it: a
// word ends at the first separator, which is overwritten by the terminator,
// and what follows that one separator is the rest of the line.
#pragma once

namespace listing {

// Blanks and tabs separate most columns.
inline constexpr const char* kBlanks = " \t";

class CListingWords {
public:
    explicit CListingWords(char* line) : pos_(line) {}

    // The next word, or null at the end of the line. Leading separators are
    // skipped.
    char* Next(const char* separators = kBlanks) {
        if (separators == kBlanks) {
            while (*pos_ == ' ' || *pos_ == '\t') ++pos_;
        } else {
            while (*pos_ != '\0' && IsSeparator(*pos_, separators)) ++pos_;
        }
        if (*pos_ == '\0') {
            ended_ = '\0';
            return nullptr;
        }
        char* word = pos_;
        if (separators == kBlanks) {
            // Every byte above the blank is part of a word: one comparison for most of them.
            while (static_cast<unsigned char>(*pos_) > ' ' || (*pos_ != '\0' && *pos_ != ' ' && *pos_ != '\t')) ++pos_;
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
    SCut cuts_[kKeptCuts] = {};
    int cutCount_ = 0;
};

}  // namespace listing
