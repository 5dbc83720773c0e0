// Argument lists for starting programs: formatted one argument at a time,
// always ending with a null entry, ready for execv.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sftp {

inline constexpr std::size_t kArgInitialSlots = 32;
inline constexpr std::size_t kArgMaxLength = 1024;

class ArgList {
public:
    ArgList() = default;
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;

    // Formats one argument (at most kArgMaxLength bytes) and appends it. The
    // slots start at 32 and double before an append that would leave fewer
    // than two free (the argument and the null entry).
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::size_t Count() const { return fArgs.size(); }
    std::size_t Slots() const { return fSlots; }
    const std::string& operator[](std::size_t i) const { return fArgs[i]; }
    // The entries and a null entry; valid until the next Add.
    char* const* Argv();

private:
    std::vector<std::string> fArgs;
    std::vector<char*> fPointers;
    std::size_t fSlots = 0;
};

}  // namespace sftp
