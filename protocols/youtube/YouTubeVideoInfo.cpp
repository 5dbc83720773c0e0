/*
 * Builds the request paths for a video's info page and its download, and reads the page that comes
 * back. VideoToken takes the token out of that page, and ChosenLink turns page, id and token into
 * a link, by way of StreamLinks or, when that finds nothing, FallbackPath. Both readers undo the
 * page's escapes once before they search it. The functions keep no state between calls.
 */
#include "protocols/youtube/YouTubeVideoInfo.h"

namespace yt {

std::string FormatParameter(int format) {
    switch (format) {
        case 1: return {};
        case 2: return "&fmt=22";
        case 3: return "&fmt=37";
        default: return "&fmt=18";
    }
}

std::string InfoPath(const std::string& id, const std::string& format) {
    return "/get_video_info?video_id=" + id + "&el=&pd=default&eurl=&gl=US&hl=en" + format;
}

std::string FallbackPath(const std::string& id, const std::string& token, const std::string& format) {
    return "/get_video?asv=&video_id=" + id + "&t=" + token + "&eurl=&el=&ps=default&gl=US&hl=en" + format;
}

std::string Unescaped(std::string_view text) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the "%", so a cut-off "%2" at the end is copied as
        // it stands, as is one with a non-hex digit.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%26" gives 2 * 16 + 6 = 38, "&". The result is not scanned again, so "%2526"
                // becomes "%26" and needs a second call.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> VideoToken(std::string_view page, const std::string& id) {
    const std::string text = Unescaped(page);
    if (id.empty() || text.find("&video_id=" + id) == std::string::npos) return std::nullopt;
    const std::size_t at = text.find("&token=");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t from = at + 7;
    const std::size_t end = text.find('&', from);
    // A token with no "&" after it may be cut short, so it is refused like an empty one.
    if (end == std::string::npos || end == from) return std::nullopt;
    return text.substr(from, end - from);
}

std::vector<SStreamLink> StreamLinks(std::string_view page) {
    static const struct {
        const char* tag;
        const char* resolution;
    } kTags[] = {{"tag=35", "1080p"}, {"tag=43", "720p"}, {"tag=18", "480p"}, {"tag=5", "360p"}};
    std::vector<SStreamLink> links;
    const std::string text = Unescaped(page);
    const std::size_t first = text.find("url=");
    if (first == std::string::npos) return links;
    const std::size_t last = text.find("&keywords=", first);
    if (last == std::string::npos) return links;
    const std::string list = text.substr(first, last - first);
    std::size_t at = 0;
    bool firstItem = true;
    while (at <= list.size()) {
        std::size_t end = list.find(",url=", at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        // The separator ",url=" swallows the prefix of later items, so the first alone still
        // carries it: "url=A,url=B" gives "A" and "B".
        if (firstItem && item.compare(0, 4, "url=") == 0) item.erase(0, 4);
        firstItem = false;
        const std::size_t quality = item.find("&quality");
        // The link is escaped once more inside the page, hence this second pass; the tags below
        // are looked for in the item before it.
        const std::string url = Unescaped(quality == std::string::npos ? item : item.substr(0, quality));
        for (const auto& tag : kTags)
            if (item.find(tag.tag) != std::string::npos) links.push_back({url, tag.resolution});
        if (end == list.size()) break;
        at = end + 5;
    }
    return links;
}

std::string ChosenLink(std::string_view page, const std::string& id, const std::string& token,
                       const std::string& format) {
    const std::vector<SStreamLink> links = StreamLinks(page);
    if (links.empty()) return FallbackPath(id, token, format);
    const std::string& url = links.front().url;
    return url.substr(0, url.find("&http://"));
}

}  // namespace yt
