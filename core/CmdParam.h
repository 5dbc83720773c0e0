// The three text parameters of a queued command, each possibly absent. The
// record owns copies, so the caller's texts may go away once it is queued.
#pragma once

#include <optional>
#include <string>

class CCmdParam {
public:
    static constexpr int kCount = 3;

    CCmdParam() = default;
    // Copies each text; a null text stays absent.
    CCmdParam(const char* first, const char* second = nullptr, const char* third = nullptr);
    CCmdParam(const CCmdParam&) = default;
    CCmdParam& operator=(const CCmdParam&) = default;
    ~CCmdParam() = default;

    void Set(const char* first, const char* second = nullptr, const char* third = nullptr);
    // The text at `index` (0 to 2), or null when absent or out of range. The
    // pointer stays valid until the record changes.
    const char* Get(int index) const;
    const char* First() const { return Get(0); }
    const char* Second() const { return Get(1); }
    const char* Third() const { return Get(2); }

private:
    std::optional<std::string> texts_[kCount];
};
