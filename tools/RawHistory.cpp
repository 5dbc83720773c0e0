/*
 * Steps a cursor through sent commands, which every Add puts back past the newest entry.
 */
#include "tools/RawHistory.h"

void RawHistory::Add(const std::string& command) {
    fEntries.push_back(command);
    // Trimming comes first: a sixth command leaves five entries and position 5.
    if (fEntries.size() > kKept) fEntries.pop_front();
    fPosition = int(fEntries.size());
}

std::optional<std::string> RawHistory::Up() {
    if (fPosition <= 0) return std::nullopt;
    --fPosition;
    return fEntries[std::size_t(fPosition)];
}

std::optional<std::string> RawHistory::Down() {
    if (fPosition < 0 || fPosition >= int(fEntries.size())) return std::nullopt;
    ++fPosition;
    if (fPosition == int(fEntries.size())) return std::string();
    return fEntries[std::size_t(fPosition)];
}
