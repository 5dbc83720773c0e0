/*
 * Turns transcript messages into a text file, one finished line at a time. AddMessage gathers text
 * in a pending line until a CR, an LF or a change of style ends it; WritePending then formats and
 * flushes it. A failed write is remembered and shows in what Close returns.
 */
#include "enginectl/CtlTranscript.h"

#include <cerrno>
#include <cstring>

namespace enginectl {

CTranscriptFile::~CTranscriptFile() {
    // A destructor cannot report; callers that care call Close() first.
    (void)Close();
}

bool CTranscriptFile::Open(const std::string& path, std::string* error) {
    fFile = std::fopen(path.c_str(), "w");
    if (!fFile) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string CTranscriptFile::FormatLine(unsigned style, std::string_view text) {
    char prefix[8];
    // The remainder keeps the prefix to two digits: style 7 gives "07 ", 123 gives "23 ".
    std::snprintf(prefix, sizeof prefix, "%02u ", style % 100);
    std::string line(prefix);
    line.append(text);
    line += '\n';
    return line;
}

void CTranscriptFile::WritePending() {
    // An LF after a CR finds nothing pending, so CR LF ends one line; empty lines are dropped too.
    if (fPending.empty()) return;
    const std::string line = FormatLine(fPendingStyle, fPending);
    fPending.clear();
    if (!fFile) return;
    if (std::fwrite(line.data(), 1, line.size(), fFile) != line.size()) fWriteFailed = true;
    // Flushed per line so that a run that hangs still leaves its dialogue behind.
    if (std::fflush(fFile) != 0) fWriteFailed = true;
}

void CTranscriptFile::AddMessage(std::string_view message) {
    if (message.empty()) return;
    const unsigned style = static_cast<unsigned char>(message.front());
    message.remove_prefix(1);
    if (!fPending.empty() && style != fPendingStyle) WritePending();
    fPendingStyle = style;
    for (const char c : message) {
        if (c == '\r' || c == '\n') {
            WritePending();
        } else {
            fPending += c;
        }
    }
}

bool CTranscriptFile::Close() {
    WritePending();
    if (!fFile) return !fWriteFailed;
    if (std::fclose(fFile) != 0) fWriteFailed = true;
    // Without this the destructor would close the same file again after an explicit Close.
    fFile = nullptr;
    return !fWriteFailed;
}

}  // namespace enginectl
