#include "addressbook/RendezvousRecord.h"

#include <cctype>
#include <cstdlib>

namespace {

constexpr std::size_t kMinRecordLength = 14;
constexpr std::size_t kFieldWidth = 5;
constexpr std::size_t kBookPortAt = 4;
constexpr std::size_t kServerPortAt = 9;
constexpr std::size_t kAuthorizeAt = 14;

// The number a "%5d" field starts with, as the record's reader takes it:
// leading blanks skipped, digits up to the first other character.
int NumberAt(const std::string& text, std::size_t at) {
    const std::string field = text.substr(at, kFieldWidth);
    return static_cast<int>(std::strtol(field.c_str(), nullptr, 10));
}

}  // namespace

int GetRdvParam(const std::optional<std::string>& text, int field) {
    if (!text || text->size() < kMinRecordLength) return 0;
    switch (field) {
        case 1: return NumberAt(*text, kBookPortAt);
        case 2: return NumberAt(*text, kServerPortAt);
        case 3: return text->size() > kAuthorizeAt && (*text)[kAuthorizeAt] == 'A' ? 1 : 0;
        default: return 0;
    }
}
