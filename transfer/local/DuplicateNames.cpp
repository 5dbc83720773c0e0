/*
 * Appends the copy suffix, shortening only the base when both overflow.
 */
#include "transfer/local/DuplicateNames.h"

#include "core/LocalName.h"

namespace {

constexpr const char* kCopyWord = " copy";

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string DuplicateName(const std::string& name, int number) {
    std::string suffix = kCopyWord;
    if (number != 0) suffix += " " + std::to_string(number);
    std::string base = name;
    if (base.size() + suffix.size() > kMaxLocalComponentBytes) {
        // base[cut] is the first byte dropped: if it continues a character, the cut backs up to
        // drop that character whole.
        std::size_t cut = kMaxLocalComponentBytes - suffix.size();
        while (cut > 0 && IsContinuationByte(base[cut])) --cut;
        base.resize(cut);
    }
    return base + suffix;
}
