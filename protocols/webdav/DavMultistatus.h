// The multistatus document a PROPFIND answers with, read into one entry per
// response. Elements are matched by their local names, so any namespace
// prefix (D:, d:, lp1:, none) reads the same; only properties of a propstat
// whose status is 2xx count.
//
// The document is read as a stream as it arrives: no tree is built, so a
// listing costs what its entries cost, whatever the size of the text. A
// document that declares a document type (and with it entities) is refused
// before any declaration is read, and so is a text longer than kMaxTextBytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/webdav/DavAddress.h"

namespace dav {

// The longest text one element of a response may hold (an href, a status, a date).
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;

struct SEntry {
    std::string href;   // as the server wrote it, blanks around it left out
    std::string path;   // the href's path, decoded once, without a trailing "/"
    std::string name;   // its last component
    bool folder = false;
    bool hasSize = false;
    std::uint64_t size = 0;
    std::optional<std::int64_t> modified;  // seconds since 1970, UTC
};

// Reads a multistatus document given in pieces; each response goes to the
// sink the moment its end is read. A sink that answers false ends the reading
// there: the document is refused, with kSinkStopped as the reason.
class CMultistatusReader {
public:
    using Sink = std::function<bool(SEntry&&)>;
    static constexpr const char* kSinkStopped = "the reading was ended after an entry";
    explicit CMultistatusReader(Sink sink);
    ~CMultistatusReader();
    CMultistatusReader(const CMultistatusReader&) = delete;
    CMultistatusReader& operator=(const CMultistatusReader&) = delete;

    // The next bytes of the document; false once it is refused (nothing more is read).
    bool Feed(std::string_view bytes);
    // The end of the document: true when it was one whole multistatus document.
    bool Finish();
    // Why the document was refused, for the reply.
    const std::string& Refusal() const;

    struct SState;

private:
    std::unique_ptr<SState> fState;
};

// The responses in document order; false when the text is no XML document,
// holds no multistatus element, or is refused. `refusal` gets the reason.
bool ParseMultistatus(std::string_view xml, std::vector<SEntry>* entries, std::string* refusal = nullptr);

// The listed folder's own entry among `entries` (its path equals `folder`,
// or, when none does, the first one), or -1 when there is none.
int SelfEntry(const std::vector<SEntry>& entries, const std::string& folder);

// Whether `href` names an item directly inside `folder` (decoded, ending in
// "/") on `server`: a whole URL of another scheme, host or port is not, and
// neither is a path (absolute or relative to the folder, dot segments
// resolved) whose parent is another folder or that is the folder itself.
bool IsDirectChild(std::string_view href, const SAddress& server, const std::string& folder);

}  // namespace dav
