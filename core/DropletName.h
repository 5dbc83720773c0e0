// A droplet's index name and the marker of the droplet template: the template
// carries the marker once, and a saved droplet has its index name written
// over it, which the droplet index maps to an address-book server and folder.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace droplet {

// "don't_remove_this!" in 16-bit little-endian characters without the high
// byte of its last one: 35 bytes.
inline constexpr std::size_t kMarkerLength = 35;
std::string_view Marker();
// The template is read in pieces of this size; a marker across two is not found.
inline constexpr std::size_t kTemplatePiece = 65536;

// Reads the open file from its position; true with the position on the
// marker's first byte when a piece holds the marker.
bool IsTemplateInFile(int fd);
// How many markers the file holds (read from its start, as IsTemplateInFile finds them).
int CountMarkers(int fd);

// The CRC-16 written with "%4X", then `now` in upper-case hexadecimal, then "#".
std::string GetIndexName(std::time_t now);
// Whether the name is ASCII and its first four bytes read as the CRC-16 of the rest.
bool CheckIndexName(std::string_view name);
// The droplet index key of an "index" text: the part before its first "#", and one "#".
std::string IndexKey(std::string_view index);

// The widened name written over the marker: each byte, then 0, in a zeroed
// slot of this many bytes (names of up to half of it).
inline constexpr std::size_t kSlotBytes = 512;
std::string WidenedSlot(std::string_view name);
// The ASCII text of a slot read back, up to its first 16-bit zero; "" when a
// character is not ASCII.
std::string NarrowedSlot(const char16_t* slot, std::size_t characters);

}  // namespace droplet
