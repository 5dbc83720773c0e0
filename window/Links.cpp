/*
 * Turns a selection into link text in one pass over the items. MakeLinks first settles a base by
 * kind of pane and protocol, then whether the links are signed, and only then replaces the base
 * with the web one. The loop builds a path for each item and either signs it or joins it to that
 * base. The expiry doubles as the switch between signed and plain links, and can drop to 0 midway.
 */
#include "window/Links.h"

#include "core/ProtocolFacts.h"

namespace window {

namespace {

constexpr const char* kHttpScheme = "http://";
constexpr const char* kUpName = "..";
constexpr std::uint32_t kFolderBit = 0x04;

struct SWebBase {
    std::string base;
    std::string path;
};

// The web address made the links' base: what follows its first "http://",
// the host up to the first "/" and the path from it on.
SWebBase WebBase(const std::string& address) {
    // An empty address gives an empty base, which MakeLinks later takes as the sign to put out the
    // notice instead of links.
    if (address.empty()) return {};
    std::string rest = address;
    const std::size_t scheme = rest.find(kHttpScheme);
    if (scheme != std::string::npos) rest.erase(0, scheme + std::string(kHttpScheme).size());
    SWebBase web;
    const std::size_t slash = rest.find('/');
    const std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
    if (slash != std::string::npos) web.path = rest.substr(slash);
    web.base = kHttpScheme + host;
    return web;
}

std::string Joined(const std::string& folder, const std::string& relative) {
    // "/pub" and "a.txt" give "/pub/a.txt"; an empty folder returns the relative path as it is.
    if (folder.empty()) return relative;
    if (folder.back() == '/' || (!relative.empty() && relative.front() == '/')) return folder + relative;
    return folder + "/" + relative;
}

std::string Link(const std::string& base, const std::string& path) {
    const bool direct = (!base.empty() && base.back() == '/') || (!path.empty() && path.front() == '/');
    return direct ? base + path : base + "/" + path;
}

}  // namespace

bool WantsExpiry(const SLinkRequest& request) {
    return request.remote && ProtocolFacts(request.protocol).signsLinks && request.asHttp;
}

std::optional<SLinks> MakeLinks(const SLinkRequest& request, std::int64_t expiry, const LinkSigner& sign) {
    // Only an empty selection gives nothing; a selection whose rows are all skipped below still
    // returns links, with empty text.
    if (request.items.empty()) return std::nullopt;
    std::string base;
    std::string webAddress = request.webAddress;
    const SProtocolFacts& facts = ProtocolFacts(request.protocol);
    if (request.remote && facts.signsLinks) {
        // Links that are signed go to the endpoint itself; the web address is not used.
        webAddress.clear();
        base = request.s3Base;
    } else if (request.remote) {
        const std::string scheme = facts.linkScheme;
        base = request.userPass ? scheme + request.user + ":" + request.password + "@" + request.address + "/"
                                : scheme + request.address + "/";
    } else {
        base = "file://";
        expiry = 0;
    }
    if (!WantsExpiry(request)) expiry = 0;
    std::string webPath;
    // Must follow the settling of expiry: while links are to be signed, the base keeps s3Base for
    // entries whose signing fails.
    if (request.asHttp && expiry == 0) {
        const SWebBase web = WebBase(webAddress);
        base = web.base;
        webPath = web.path;
    }
    std::size_t entries = 0;
    // The count takes in ".." as well, so ".." selected with one file counts as two and sets no
    // url.
    for (const SLinkItem& item : request.items)
        if (item.hasEntry) ++entries;
    const bool single = entries == 1;

    SLinks links;
    for (const SLinkItem& item : request.items) {
        if (!item.hasEntry || item.name == kUpName) continue;
        if (request.remote && facts.linksArePages) {
            links.text += item.displayName + "\n" + item.permissions + (single ? "" : "\n\n");
            continue;
        }
        std::string path;
        if (request.remote) {
            path = Joined(request.remoteFolder, item.relativePath);
            if (item.attributes & kFolderBit) path += "/";
        } else {
            if (item.localPath.empty()) continue;
            path = item.localPath;
        }
        if (request.remote && expiry != 0) {
            const std::string signedLink = sign ? sign(path) : std::string();
            if (!signedLink.empty()) {
                links.text += (links.text.empty() ? "" : "\n") + signedLink;
                continue;
            }
            // No signed link: this entry and those after it take plain ones.
            expiry = 0;
        }
        if (base.empty()) {
            // Assigned, not appended, so several items still give the notice once.
            links.text = kNoWebAddressText;
            continue;
        }
        if (!webPath.empty() && path.compare(0, webPath.size(), webPath) == 0) path.erase(0, webPath.size());
        links.text += Link(base, path) + (single ? "" : "\n");
        if (single) links.url = base + path;
    }
    return links;
}

}  // namespace window
