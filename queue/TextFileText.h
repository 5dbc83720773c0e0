// The text a text viewer shows for a file: at most its first 1,048,576
// bytes, decoded as UTF-8 (cut back to a whole character) or read as 8-bit
// text.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

inline constexpr std::size_t kViewerByteLimit = 1048576;

// Nothing when the file cannot be opened (the view keeps its text); "" for
// an empty file. With `convert`, text that is not UTF-8 falls back to the
// 8-bit reading.
std::optional<QString> TextFromFile(const std::string& path, bool convert);

// The length of the longest prefix of `bytes` that does not end inside a
// UTF-8 sequence.
std::size_t WholeUtf8Prefix(const char* bytes, std::size_t size);
