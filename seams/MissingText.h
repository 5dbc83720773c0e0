// Where a test fake reports a key that the program's tables have no text
// for. The test executables install a handler that fails the running test;
// elsewhere the report is dropped.
#pragma once

#include <string_view>

namespace seams {

using MissingTextHandler = void (*)(std::string_view key);

inline MissingTextHandler& MissingTextReport() {
    static MissingTextHandler handler = nullptr;
    return handler;
}

inline void ReportMissingText(std::string_view key) {
    if (MissingTextHandler handler = MissingTextReport()) handler(key);
}

}  // namespace seams
