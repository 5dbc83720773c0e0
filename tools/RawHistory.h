// The raw command console's history: the last five commands sent, oldest
// first, and where Up and Down stand in it. After a command is sent the
// position is one past the newest, so Up shows the newest first and Down
// past the newest gives an empty line.
#pragma once

#include <deque>
#include <optional>
#include <string>

class RawHistory {
public:
    static constexpr std::size_t kKept = 5;

    void Add(const std::string& command);
    // The entry one older; none at the oldest.
    std::optional<std::string> Up();
    // The entry one newer, or "" once past the newest; none when already there.
    std::optional<std::string> Down();

    const std::deque<std::string>& Entries() const { return fEntries; }
    int Position() const { return fPosition; }

private:
    std::deque<std::string> fEntries;
    int fPosition = -1;
};
