// The lock flag and the creator and type codes of a local item. This file
// system has neither, so a locked item is one whose owner may not write it
// (the copier reads a lock the same way), and the two four-character codes
// are kept in the item's own extended attributes, which copies keep.
#pragma once

#include <optional>
#include <string>

namespace lockcodes {

inline constexpr const char* kCreatorAttribute = "user.ostrel.creator";
inline constexpr const char* kTypeAttribute = "user.ostrel.type";
inline constexpr std::size_t kCodeLength = 4;

// Empty when the item cannot be read (or is a link, which has no mode here).
std::optional<bool> IsLocked(const std::string& path);
// Clears or gives back the owner's write bit; false when the item cannot be
// reached or is a link (a link is never followed).
bool SetLocked(const std::string& path, bool locked);

struct SCodes {
    std::string creator;
    std::string type;
};
// The codes as stored; an item without them has two empty codes.
SCodes ReadCodes(const std::string& path);
// Each code is its text cut or padded with spaces to four bytes. False when
// a code is empty or the attributes cannot be written (a file system
// without user attributes, a locked item).
bool WriteCodes(const std::string& path, const std::string& creator, const std::string& type);
// A typed code as it would be stored: four bytes, space padded.
std::string FourCharCode(const std::string& text);

}  // namespace lockcodes
