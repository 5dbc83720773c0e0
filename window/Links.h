// The links of a pane's selected items, as copy path, send link and drags
// hand them on: file links for local items, server links by protocol (the
// user and password only when asked), web links through the record's web
// address, signed expiring links for S3 objects and a video item's own page.
// Plain values in, text out: the pane and the expiry picker are read by the
// caller (PaneLinks).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace window {

// One selected row.
struct SLinkItem {
    bool hasEntry = true;       // rows without an entry are skipped
    std::string name;           // the entry's name (".." is skipped)
    std::string relativePath;   // a remote row's path below the pane's folder
    std::uint32_t attributes = 0;
    std::string localPath;      // a local entry's POSIX path ("" when it has none)
    std::string displayName;    // a video item's title
    std::string permissions;    // a video item's own link
};

struct SLinkRequest {
    bool remote = false;
    std::int16_t protocol = 0;
    std::string address;
    std::string user;
    std::string password;
    std::string webAddress;     // the record's web address (HttpUrl)
    std::string remoteFolder;   // the pane's folder in the server's encoding
    // "http://host" of an S3 pane's endpoint, for its links without a signature.
    std::string s3Base;
    bool asHttp = false;
    bool userPass = false;
    std::vector<SLinkItem> items;
};

struct SLinks {
    std::string text;
    // The one link as a URL, when exactly one entry was selected.
    std::optional<std::string> url;
};

// An S3 object's signed link from its path ("/bucket/key"), "" when none.
using LinkSigner = std::function<std::string(const std::string& path)>;

// The message in place of web links when the record has no web address.
inline constexpr const char* kNoWebAddressText = "HTTP URL is not set in server details.";

// The links; nothing when no item is selected. `expiry` (seconds since
// 1970, 0: none) signs the links of an S3 pane asked for as web links.
std::optional<SLinks> MakeLinks(const SLinkRequest& request, std::int64_t expiry, const LinkSigner& sign);

// Whether MakeLinks wants an expiry for these links (an S3 pane's web links).
bool WantsExpiry(const SLinkRequest& request);

}  // namespace window
