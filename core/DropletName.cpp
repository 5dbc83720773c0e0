/*
 * Finds the template's marker in an open file, and builds, checks and converts the index names
 * that take its place. The searches work through the descriptor's file position, which they move.
 * A name from GetIndexName passes CheckIndexName because both compute the CRC over everything
 * after the first four bytes. WidenedSlot and NarrowedSlot are the two directions between a name
 * and its 16-bit form.
 */
#include "core/DropletName.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/Codecs.h"

namespace droplet {

namespace {

constexpr char kMarkerText[] = "d.o.n.'.t._.r.e.m.o.v.e._.t.h.i.s.!";

// Reads up to `size` bytes, again after an interruption; -1 on an error.
ssize_t ReadPiece(int fd, char* buffer, std::size_t size) {
    ssize_t got;
    do got = read(fd, buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

std::uint16_t CrcOf(std::string_view bytes) {
    CRC16 crc(0);
    crc.UpdateCRC(bytes);
    return crc.GetCRC();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string_view Marker() {
    static const std::string marker = [] {
        std::string bytes(kMarkerText, sizeof kMarkerText - 1);
        // The dots of the literal stand for zero bytes. The first byte is a letter, so the loop
        // can start at 1.
        for (std::size_t i = 1; i < bytes.size(); ++i)
            if (bytes[i] == '.') bytes[i] = '\0';
        return bytes;
    }();
    return marker;
}

bool IsTemplateInFile(int fd) {
    const std::string_view marker = Marker();
    std::vector<char> piece(kTemplatePiece);
    for (;;) {
        const ssize_t got = ReadPiece(fd, piece.data(), piece.size());
        if (got < 0) return false;
        if (got == 0) return false;  // the end, with nothing read
        // Matching starts anew with each read, so the way back computed below never reaches beyond
        // the current piece.
        std::size_t matched = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
            if (piece[i] == marker[matched]) {
                if (++matched == marker.size()) {
                    // Back from the end of the piece to the marker's first byte.
                    const off_t back = static_cast<off_t>(marker.size() + static_cast<std::size_t>(got) - 1 - i);
                    // The position is at the end of the piece. If a 65536-byte piece has the
                    // marker at 100, the match completes at i = 134 and back is 65436, which leads
                    // to 100 again.
                    return lseek(fd, -back, SEEK_CUR) >= 0;
                }
            } else {
                matched = 0;
            }
        }
    }
}

// Moves the file position and does not restore it; a caller that goes on reading must seek first.
int CountMarkers(int fd) {
    if (lseek(fd, 0, SEEK_SET) < 0) return 0;
    int count = 0;
    while (IsTemplateInFile(fd)) {
        ++count;
        // Past this marker's first byte, for the next search.
        if (lseek(fd, 1, SEEK_CUR) < 0) break;
    }
    return count;
}

std::string GetIndexName(std::time_t now) {
    char time[32];
    std::snprintf(time, sizeof time, "%llX", static_cast<unsigned long long>(now));
    const std::string rest = std::string(time) + "#";
    char crc[8];
    // A 16-bit value padded to four places takes exactly four characters: 0xAB gives two spaces
    // and "AB". CheckIndexName relies on that width. The CRC covers the "#" too.
    std::snprintf(crc, sizeof crc, "%4X", static_cast<unsigned>(CrcOf(rest)));
    return std::string(crc) + rest;
}

bool CheckIndexName(std::string_view name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    // The length test also keeps substr from throwing on a name shorter than four bytes.
    const std::uint16_t crc = name.size() > 4 ? CrcOf(name.substr(4)) : 0;
    // "%4X" read back: leading spaces, then at least one hexadecimal digit.
    const std::string_view head = name.substr(0, 4);
    std::size_t at = 0;
    while (at < head.size() && head[at] == ' ') ++at;
    if (at == head.size() || HexDigit(head[at]) < 0) return false;
    unsigned value = 0;
    for (; at < head.size() && HexDigit(head[at]) >= 0; ++at) value = value * 16 + unsigned(HexDigit(head[at]));
    return value == crc;
}

std::string IndexKey(std::string_view index) {
    // Without a "#" the whole text is kept, so "12AB" and "12AB#7" both give the key "12AB#".
    return std::string(index.substr(0, index.find('#'))) + "#";
}

std::string WidenedSlot(std::string_view name) {
    std::string slot(kSlotBytes, '\0');
    // "AB" becomes 41 00 42 00 in hexadecimal, then zeros. Bytes after the 256th are dropped, and
    // a name of 256 bytes leaves no zero character at the end.
    for (std::size_t i = 0; i < name.size() && 2 * i + 1 < kSlotBytes; ++i) slot[2 * i] = name[i];
    return slot;
}

std::string NarrowedSlot(const char16_t* slot, std::size_t characters) {
    std::string text;
    // The count bounds the loop because a full slot has no terminating zero.
    for (std::size_t i = 0; i < characters && slot[i] != 0; ++i) {
        if (slot[i] > 0x7F) return {};
        text.push_back(static_cast<char>(slot[i]));
    }
    return text;
}

}  // namespace droplet
