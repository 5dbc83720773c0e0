#include "tools/DiffItem.h"

#include <locale.h>
#include <wchar.h>

#include <vector>

namespace {

// The locale diff runs in, so widths are counted as it counts them.
locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// The code point at `at` and its length in bytes; a byte that starts no
// valid sequence stands for itself.
char32_t Decode(std::string_view text, std::size_t at, std::size_t* length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    int count = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (count == 0 || at + static_cast<std::size_t>(count) > text.size()) {
        *length = 1;
        return byte;
    }
    char32_t code = count == 1 ? byte : byte & (0x7F >> count);
    for (int i = 1; i < count; ++i) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            *length = 1;
            return byte;
        }
        code = code << 6 | (next & 0x3F);
    }
    *length = static_cast<std::size_t>(count);
    return code;
}

// The byte offset at which each column starts, and the width of the line.
struct SColumns {
    std::vector<std::size_t> starts;  // starts[c]: the byte of column c
    int width = 0;
};

SColumns Columns(std::string_view line) {
    SColumns columns;
    const locale_t utf8 = Utf8Locale();
    const locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(nullptr);
    for (std::size_t at = 0; at < line.size();) {
        std::size_t length = 1;
        const char32_t code = Decode(line, at, &length);
        // diff starts the column count again after a carriage return and steps back on a backspace.
        if (code == U'\r') {
            columns.starts.clear();
            columns.width = 0;
            at += length;
            continue;
        }
        if (code == U'\b') {
            if (columns.width > 0) {
                columns.starts.pop_back();
                --columns.width;
            }
            at += length;
            continue;
        }
        int width = code < 0x80 ? (code >= 0x20 && code != 0x7F ? 1 : 0) : wcwidth(static_cast<wchar_t>(code));
        if (width < 0) width = 0;
        for (int i = 0; i < width; ++i) columns.starts.push_back(at);
        columns.width += width;
        at += length;
    }
    if (utf8) uselocale(previous);
    columns.starts.push_back(line.size());  // where a column past the end would start
    return columns;
}

}  // namespace

NDiffItem NDiffItem::InitWithString(std::string_view line) {
    NDiffItem item;
    const SColumns columns = Columns(line);
    if (columns.width <= kLeftColumns) {
        item.left = std::string(line);
        return item;
    }
    item.left = std::string(line.substr(0, columns.starts[kLeftColumns]));
    if (columns.width > kMarkerColumn) {
        switch (line[columns.starts[kMarkerColumn]]) {
            case '<': item.type = kDiffLeftOnly; break;
            case '>': item.type = kDiffRightOnly; break;
            case '|': item.type = kDiffChanged; break;
            default: item.type = kDiffSame; break;
        }
    }
    if (columns.width >= kRightColumn - 1) {
        const std::size_t start = columns.width >= kRightColumn ? columns.starts[kRightColumn] : line.size();
        item.right = std::string(line.substr(start));
    }
    return item;
}

NDiffItem NDiffItem::InitWithMessage(std::string message) {
    NDiffItem item;
    item.left = std::move(message);
    return item;
}
