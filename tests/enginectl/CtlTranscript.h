// The transcript file of enginectl: every line of the engine's transcript
// messages as "SS text", SS being the message's style byte in two digits.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace enginectl {

class CTranscriptFile {
public:
    CTranscriptFile() = default;
    ~CTranscriptFile();
    CTranscriptFile(const CTranscriptFile&) = delete;
    CTranscriptFile& operator=(const CTranscriptFile&) = delete;

    // Creates or empties the file; false with errno's text in *error.
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return fFile != nullptr; }

    // One transcript message: the style byte, then text whose lines end in
    // CR or LF. A message may stop inside a line (the engine cuts long texts
    // into pieces); the next piece of the same style continues it.
    void AddMessage(std::string_view message);
    // Writes a line still waiting for its end and closes the file; false
    // when a write failed at any time.
    bool Close();

    // The lines of one message as the file shows them, for the tests.
    static std::string FormatLine(unsigned style, std::string_view text);

private:
    void WritePending();

    std::FILE* fFile = nullptr;
    std::string fPending;  // the started line
    unsigned fPendingStyle = 0;
    bool fWriteFailed = false;
};

}  // namespace enginectl
