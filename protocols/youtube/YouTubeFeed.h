// The documents of the video service's Atom protocol: the uploads feed (read
// as a stream as it arrives, one video at a time), the category list, the
// log-in answer, and the entries sent for an upload and a rename.
//
// Feeds are data: a document that declares a document type (and with it any
// entity) is refused before a declaration is read, no text may be longer than
// kMaxTextBytes, and a page holds at most kMaxPageEntries videos, so however a
// service misbehaves a page costs bounded memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/VideoUploadSheet.h"

namespace yt {

inline constexpr std::size_t kMaxTextBytes = 16 * 1024;
inline constexpr std::size_t kMaxPageEntries = 1000;
// The videos of one listing page, as the client asks for them.
inline constexpr int kPageSize = 40;
// The publication state of a video that can be shown (any other shows no thumbnail).
inline constexpr const char* kStateRestricted = "restricted";

struct SVideo {
    std::string title;
    std::string id;
    std::optional<std::int64_t> uploaded;  // seconds since 1970, UTC
    std::uint32_t duration = 0;            // seconds
    std::string thumbnail;                 // the first thumbnail's URL
    std::string editLink;                  // where it is deleted and renamed
    std::string state;                     // the publication state, "" when none was given
};

// Reads an uploads feed given in pieces; each video goes to the sink when its entry ends.
class CFeedReader {
public:
    using Sink = std::function<void(SVideo&&)>;
    explicit CFeedReader(Sink sink);
    ~CFeedReader();
    CFeedReader(const CFeedReader&) = delete;
    CFeedReader& operator=(const CFeedReader&) = delete;

    bool Feed(std::string_view bytes);
    // True when the whole text was one Atom feed.
    bool Finish();
    const std::string& Refusal() const;

    struct SState;

private:
    std::unique_ptr<SState> fState;
};

bool ParseFeed(std::string_view xml, std::vector<SVideo>* videos, std::string* refusal = nullptr);

// The assignable categories of a category document, in document order;
// false (with the reason) when it is no category document.
bool ParseCategories(std::string_view xml, std::vector<SCategory>* categories, std::string* refusal = nullptr);

// "Auth=..." of a log-in answer's lines; nothing when the answer holds none.
std::optional<std::string> LoginToken(std::string_view answer);
// "Error=..." of a refused log-in's lines ("" when none).
std::string LoginError(std::string_view answer);

// "2011-05-04T10:20:30.000Z" (an offset in place of Z too) as seconds since 1970.
std::optional<std::int64_t> ParseFeedDate(std::string_view text);

// The Atom entry of an upload's metadata, and of a rename.
std::string UploadEntry(const SUploadInfo& info);
std::string RenameEntry(const std::string& title);
// Text escaped for an XML element or attribute.
std::string XmlEscaped(std::string_view text);
// A form value escaped for application/x-www-form-urlencoded.
std::string FormEscaped(std::string_view text);


}  // namespace yt
