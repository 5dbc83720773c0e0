/*
 * Sorts status numbers into success and refusal, and boils an HTML error page down to a line of
 * plain text. PageText finds the body's bounds with FindTag, then copies what lies outside tags in
 * one pass.
 */
#include "protocols/webdav/DavStatus.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace dav {
namespace {

struct SText {
    long status;
    const char* text;
};
constexpr SText kTexts[] = {{400, "Bad Request"},          {403, "Forbidden"},
                            {404, "Item Not Found"},       {409, "Conflict"},
                            {412, "Precondition Failed"},  {415, "Unsupported Media Type"},
                            {422, "Unprocessable Entity"}, {423, "Locked"},
                            {424, "Failed Dependency"},    {502, "Bad Gateway"},
                            {507, "the server's storage is full"}};
constexpr const char* kUnknownText = "Unknown response";
constexpr long kClassDivisor = 100;
constexpr long kLowClassDivisor = 10;

// Where `tag` ("<body" or "</body") begins in `text` from `from` on, whatever its case.
std::size_t FindTag(std::string_view text, std::string_view tag, std::size_t from) {
    // The bound keeps the comparison inside the view, which need not end in a null byte.
    for (std::size_t at = from; at + tag.size() <= text.size(); ++at)
        if (strncasecmp(text.data() + at, tag.data(), tag.size()) == 0) return at;
    return std::string_view::npos;
}

}  // namespace

bool IsSuccess(long status) {
    // 207 gives 2 and 404 gives 4; a low 20 also gives 2, while 0 gives 0 and so is no success.
    const long kind = status >= kClassDivisor ? status / kClassDivisor : status / kLowClassDivisor;
    return kind == 1 || kind == 2;
}

const char* RefusalText(long status) {
    for (const SText& t : kTexts)
        if (t.status == status) return t.text;
    return kUnknownText;
}

std::string PageText(std::string_view html, std::size_t limit) {
    const std::size_t open = FindTag(html, "<body", 0);
    if (open == std::string_view::npos) return {};
    const std::size_t start = html.find('>', open);
    if (start == std::string_view::npos) return {};
    std::size_t end = FindTag(html, "</body", start);
    // A page cut off before its closing tag still yields the text it has.
    if (end == std::string_view::npos) end = html.size();
    std::string text;
    bool inTag = false;
    // Starting as if after a blank drops leading blanks; a tag leaves the flag alone, so "a <b> b"
    // folds to "a b".
    bool blank = true;
    // The limit counts bytes kept, not bytes read, so long markup does not use it up.
    for (std::size_t i = start + 1; i < end && text.size() < limit; ++i) {
        const char c = html[i];
        if (c == '<') inTag = true;
        if (inTag) {
            if (c == '>') inTag = false;
            continue;
        }
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (space && blank) continue;
        text += space ? ' ' : c;
        blank = space;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace dav
