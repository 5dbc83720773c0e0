// The video site's public pages a download reads: the video-info page of an
// id, the token it holds, its stream links, and the fallback link made from
// the token when it names no stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yt {

// The longest video-info page read; a page that goes on is refused.
inline constexpr std::size_t kMaxInfoPageBytes = 1024 * 1024;

// The format parameter: 0 "&fmt=18" (the default), 1 none, 2 "&fmt=22", 3 "&fmt=37".
std::string FormatParameter(int format);

// "/get_video_info?video_id=ID&el=&pd=default&eurl=&gl=US&hl=en" + format.
std::string InfoPath(const std::string& id, const std::string& format);
// "/get_video?asv=&video_id=ID&t=TOKEN&eurl=&el=&ps=default&gl=US&hl=en" + format.
std::string FallbackPath(const std::string& id, const std::string& token, const std::string& format);

// Percent escapes (and "+" left alone) undone once.
std::string Unescaped(std::string_view text);

// The token of the page, once its escapes are undone: it must name the id
// ("&video_id=ID") and hold "&token=" followed by the token and a further "&".
std::optional<std::string> VideoToken(std::string_view page, const std::string& id);

struct SStreamLink {
    std::string url;
    std::string resolution;
};
// The stream links of the page, one record per known tag an item holds, in
// the order 35, 43, 18, 5 within each item.
std::vector<SStreamLink> StreamLinks(std::string_view page);

// The link a download asks for: the first stream's (up to "&http://"), or
// the fallback with the token.
std::string ChosenLink(std::string_view page, const std::string& id, const std::string& token,
                       const std::string& format);

}  // namespace yt
