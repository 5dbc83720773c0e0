// The memory one listing may hold: its entries and their names, counted as they are added, so a
// server that lists without end stops with an error long before the memory runs out, while a
// folder of well over a million entries is listed whole. Every protocol's listing keeps one.
#pragma once

#include <cstddef>
#include <string>

class FileInfoClass;

class CListingBudget {
public:
    // What a listing may hold: 1,200,000 entries of 30-byte names take 229 MiB by this count
    // (200 bytes each), and with the 20 MiB or so the program takes besides, a listing that
    // fills the budget stays below 256 MiB.
    static constexpr std::size_t kBytes = std::size_t{232} * 1024 * 1024;

    explicit CListingBudget(std::size_t bytes = kBytes) : fBytes(bytes) {}

    // Counts one entry just added to the listing: its block, its place in the list, its name and
    // the shown name it holds of its own. False once the listing holds more than its budget (and
    // from then on).
    bool AddEntry(const FileInfoClass& entry);
    // Counts a string of `length` bytes the listing keeps (a key, a line) in an object of
    // `objectBytes` (the string's with whatever holds it).
    bool AddText(std::size_t objectBytes, std::size_t length) { return AddBytes(objectBytes + HeapBytes(length)); }
    bool AddBytes(std::size_t bytes) {
        fHeld += bytes;
        return !Exceeded();
    }
    bool Exceeded() const { return fHeld > fBytes; }
    std::size_t Held() const { return fHeld; }
    std::size_t Bytes() const { return fBytes; }

    // The one text of a listing that outgrew its budget.
    std::string ExceededText() const;

    // What one entry with an ASCII name of `nameLength` bytes takes: the entry's heap block, its
    // place in the list and the name's own block when the name does not fit in place.
    static std::size_t EntryBytes(std::size_t nameLength);
    // The room the allocator gives a block of `bytes` (its header and rounding).
    static std::size_t BlockBytes(std::size_t bytes);
    // The heap room a string of `length` bytes takes beside its object (none when it fits in place).
    static std::size_t HeapBytes(std::size_t length);

private:
    std::size_t fBytes;
    std::size_t fHeld = 0;
};
