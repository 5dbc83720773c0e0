/*
 * Turns a WebDAV multistatus answer into entries while it arrives, without building a document
 * tree. Feed pushes bytes into a libxml2 push parser, whose callbacks find the shared state
 * through the context pointer; a stack of open element kinds there decides what a name means at
 * its place. Properties wait until their propstat closes, and the entry goes to the sink when its
 * response closes. The first refusal is final: it stops the parser and makes later calls fail.
 * Feed takes the bytes in document order, then Finish tells whether the whole was a multistatus
 * document. The last two functions compare entries and hrefs with the folder that was listed.
 */
#include "protocols/webdav/DavMultistatus.h"

#include <libxml/parser.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "protocols/webdav/DavDate.h"
#include "protocols/webdav/DavPaths.h"

namespace dav {
namespace {

constexpr int kHttpStatusDigits = 3;
constexpr const char* kNotMultistatus = "the answer is no multistatus document";
constexpr const char* kDocumentType = "the answer declares a document type, which a listing may not";

// Where an element stands in the document, as far as the listing cares.
enum class EKind {
    // Anything met where the listing has no use for it. Children of such an element are kOther as
    // well, so a whole unknown subtree passes without effect.
    kOther,
    kMultistatus,
    kResponse,
    kHref,
    kPropstat,
    kProp,
    kStatus,
    kResourceType,
    kLength,
    kModified,
};

bool IsTextKind(EKind kind) {
    return kind == EKind::kHref || kind == EKind::kStatus || kind == EKind::kLength || kind == EKind::kModified;
}

// Compares the local name only and in any case; the namespace plays no part, so "D:href" and
// "HREF" both match "href".
bool Named(const xmlChar* name, const char* localName) {
    return name && strcasecmp(reinterpret_cast<const char*>(name), localName) == 0;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// "HTTP/1.1 200 OK" counts as 2xx.
bool StatusAccepted(const std::string& text) {
    // The code starts after the first space: in "HTTP/1.1 200 OK" that space is at index 8, so at
    // least 12 characters are needed and the one at index 9 is tested. A shorter text, or one
    // without a space, is not accepted.
    const std::size_t space = text.find(' ');
    if (space == std::string::npos || text.size() < space + 1 + kHttpStatusDigits) return false;
    return text[space + 1] == '2';
}

void InitParserOnce() {
    // Readers may be created on several threads at once; call_once lets one of them initialise
    // libxml2 while the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

struct CMultistatusReader::SState {
    Sink sink;
    xmlParserCtxtPtr parser = nullptr;
    std::vector<EKind> open;  // the elements open now, outermost first
    bool sawRoot = false;
    bool rootIsMultistatus = false;
    std::string refusal;
    // The text of the element being read (and of everything inside it).
    bool collecting = false;
    // The size of `open` right after the collected element was pushed, by which End recognises
    // that element's own end.
    std::size_t collectDepth = 0;
    std::string text;
    // The response being read.
    SEntry entry;
    // Set by the first href of a response; further ones are then kOther and cannot replace its
    // path and name.
    bool haveHref = false;
    // Its propstat being read: the properties count once its status is known to be 2xx.
    bool propFolder = false;
    std::optional<std::uint64_t> propSize;
    // The outer optional tells whether the property was read in this propstat, the inner one is
    // the value the entry receives.
    std::optional<std::optional<std::int64_t>> propModified;
    bool haveStatus = false;
    // Starts out true, so a propstat that carries no status still counts.
    bool statusAccepted = true;

    // Keeps the first reason only. The reason is stored before the parser is stopped, so Feed and
    // Finish report it rather than the general one about the document's form.
    void Refuse(const std::string& why) {
        if (refusal.empty()) refusal = why;
        if (parser) xmlStopParser(parser);
    }

    // Judges a name by its parent, the top of `open`, so it must run before the element itself is
    // pushed. An href deep inside some property is therefore never taken for the response's own.
    EKind KindOf(const xmlChar* name) const {
        if (open.empty()) return Named(name, "multistatus") ? EKind::kMultistatus : EKind::kOther;
        switch (open.back()) {
            case EKind::kMultistatus: return Named(name, "response") ? EKind::kResponse : EKind::kOther;
            case EKind::kResponse:
                if (Named(name, "href") && !haveHref) return EKind::kHref;
                return Named(name, "propstat") ? EKind::kPropstat : EKind::kOther;
            case EKind::kPropstat:
                if (Named(name, "prop")) return EKind::kProp;
                return Named(name, "status") && !haveStatus ? EKind::kStatus : EKind::kOther;
            case EKind::kProp:
                if (Named(name, "resourcetype")) return EKind::kResourceType;
                if (Named(name, "getcontentlength")) return EKind::kLength;
                return Named(name, "getlastmodified") ? EKind::kModified : EKind::kOther;
            case EKind::kResourceType: return EKind::kOther;
            default: return EKind::kOther;
        }
    }

    void Start(const xmlChar* name) {
        if (!sawRoot) {
            sawRoot = true;
            rootIsMultistatus = Named(name, "multistatus");
        }
        const EKind kind = KindOf(name);
        // A folder shows as a collection element directly inside resourcetype. It is noticed here
        // because it has no kind of its own.
        if (!open.empty() && open.back() == EKind::kResourceType && Named(name, "collection")) propFolder = true;
        if (kind == EKind::kResponse) {
            entry = SEntry();
            haveHref = false;
        } else if (kind == EKind::kPropstat) {
            propFolder = false;
            propSize.reset();
            propModified.reset();
            haveStatus = false;
            statusAccepted = true;
        }
        open.push_back(kind);
        if (IsTextKind(kind) && !collecting) {
            collecting = true;
            collectDepth = open.size();
            text.clear();
        }
    }

    // One text may come in several pieces, which are joined here. The limit is checked before
    // appending, so the buffer never grows past kMaxTextBytes.
    void Text(const xmlChar* data, int length) {
        if (!collecting || length <= 0) return;
        if (text.size() + static_cast<std::size_t>(length) > kMaxTextBytes) {
            Refuse("a text of the answer is longer than " + std::to_string(kMaxTextBytes) + " bytes");
            return;
        }
        text.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }

    void End() {
        if (open.empty()) return;
        const EKind kind = open.back();
        // With <href>/a<x>b</x></href> in a response, href is collected at depth 3. The end of x
        // finds depth 4 and changes nothing; the end of href finds 3 and hands over "/ab".
        if (collecting && open.size() == collectDepth) {
            collecting = false;
            EndText(kind, Trimmed(text));
        }
        open.pop_back();
        // The status may stand after the properties it judges, so they are copied only here. Those
        // of a 404 propstat are dropped, while several accepted propstats add up in one entry, a
        // later value replacing an earlier one.
        if (kind == EKind::kPropstat && statusAccepted) {
            if (propFolder) entry.folder = true;
            if (propSize) {
                entry.size = *propSize;
                entry.hasSize = true;
            }
            if (propModified) entry.modified = *propModified;
        } else if (kind == EKind::kResponse) {
            // The entry is moved out, so it is set afresh before anything else can touch it. A
            // false from the sink ends the reading with kSinkStopped as its reason.
            const bool goOn = sink(std::move(entry));
            entry = SEntry();
            if (!goOn) Refuse(kSinkStopped);
        }
    }

    void EndText(EKind kind, const std::string& value) {
        switch (kind) {
            case EKind::kHref: {
                haveHref = true;
                entry.href = value;
                // Slashes at the end are dropped so that a folder's last component is its name,
                // but a lone "/" stays for the root. "/a/b%2Fc/" becomes "/a/b%2Fc", which gives
                // the name "b/c" and the path "/a/b/c".
                std::string escaped(HrefPath(value));
                while (escaped.size() > 1 && escaped.back() == '/') escaped.pop_back();
                entry.path = UnescapeOnce(escaped);
                // The name is cut at the server's own separators before it is decoded: an
                // escaped "/" (or NUL) stays in the name, where the listing refuses it.
                entry.name = UnescapeOnce(LastComponent(escaped));
                break;
            }
            case EKind::kStatus:
                haveStatus = true;
                statusAccepted = StatusAccepted(value);
                break;
            case EKind::kLength: {
                char* end = nullptr;
                const unsigned long long size = std::strtoull(value.c_str(), &end, 10);
                // The whole text must be a number: "12a" and an empty text leave the size unset.
                // The minus sign is tested by hand because strtoull takes "-1" and wraps it round
                // to a huge value.
                if (!value.empty() && end && *end == '\0' && value[0] != '-') propSize = size;
                break;
            }
            case EKind::kModified: propModified = ParseHttpDate(value); break;
            default: break;
        }
    }
};

namespace {

CMultistatusReader::SState* StateOf(void* context) { return static_cast<CMultistatusReader::SState*>(context); }

void OnStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
             const xmlChar**) {
    StateOf(context)->Start(localName);
}

void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) { StateOf(context)->End(); }

void OnText(void* context, const xmlChar* data, int length) { StateOf(context)->Text(data, length); }

// A listing is data: a document type, and with it any entity or external
// subset, is refused before one declaration of it is read.
void OnDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    StateOf(context)->Refuse(kDocumentType);
}

void OnEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    StateOf(context)->Refuse(kDocumentType);
}

// The parser's own messages stay out of standard error; the result says it all.
void Quiet(void*, xmlErrorPtr) {}

}  // namespace

CMultistatusReader::CMultistatusReader(Sink sink) : fState(std::make_unique<SState>()) {
    InitParserOnce();
    fState->sink = std::move(sink);
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    // Without this mark libxml2 ignores the namespace-aware element callbacks and the structured
    // error handler. The table may be a local because the parser context copies it.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &OnStart;
    handler.endElementNs = &OnEnd;
    handler.characters = &OnText;
    handler.cdataBlock = &OnText;
    handler.internalSubset = &OnDocumentType;
    handler.externalSubset = &OnDocumentType;
    handler.entityDecl = &OnEntityDeclaration;
    handler.serror = &Quiet;
    fState->parser = xmlCreatePushParserCtxt(&handler, fState.get(), nullptr, 0, "multistatus.xml");
    if (!fState->parser) {
        fState->refusal = "libxml2 could not be set up";
        return;
    }
    // No network, no DTD and no entity substitution: a listing is data, never a fetch.
    (void)xmlCtxtUseOptions(fState->parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

CMultistatusReader::~CMultistatusReader() {
    // The parser holds a bare pointer to the state, so it is freed here, before the members are
    // destroyed.
    if (fState->parser) xmlFreeParserCtxt(fState->parser);
}

// False means that no more bytes are wanted, and Refusal says why. Entries that reached the sink
// before the fault are not taken back.
bool CMultistatusReader::Feed(std::string_view bytes) {
    SState& s = *fState;
    if (!s.parser || !s.refusal.empty()) return false;
    while (!bytes.empty()) {
        // The parser takes an int's worth at a time.
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 << 20);
        (void)xmlParseChunk(s.parser, bytes.data(), static_cast<int>(piece), 0);
        // The form is judged by wellFormed and not by the call's result, which also reports
        // namespace errors.
        if (!s.parser->wellFormed && s.refusal.empty()) s.refusal = kNotMultistatus;
        if (!s.refusal.empty()) return false;
        bytes.remove_prefix(piece);
    }
    return true;
}

// Needed after the last Feed: only the closing call shows that the document was cut short. The
// root is judged here too, so a well-formed page with another root passes Feed without giving an
// entry and fails now.
bool CMultistatusReader::Finish() {
    SState& s = *fState;
    if (!s.parser || !s.refusal.empty()) return false;
    // A namespace the parser frowns on is no fault of the document's form: only that counts.
    (void)xmlParseChunk(s.parser, nullptr, 0, 1);
    if (!s.refusal.empty() || !s.parser->wellFormed || !s.rootIsMultistatus) {
        if (s.refusal.empty()) s.refusal = kNotMultistatus;
        return false;
    }
    return true;
}

const std::string& CMultistatusReader::Refusal() const { return fState->refusal; }

bool ParseMultistatus(std::string_view xml, std::vector<SEntry>* entries, std::string* refusal) {
    entries->clear();
    CMultistatusReader reader([entries](SEntry&& entry) {
        entries->push_back(std::move(entry));
        return true;
    });
    const bool read = reader.Feed(xml) && reader.Finish();
    if (refusal) *refusal = reader.Refusal();
    // Entries read before a fault are thrown away, so the caller gets the full listing or none.
    if (!read) entries->clear();
    return read;
}

// Finds the entry that stands for the listed folder itself. When no path matches, the first entry
// is taken; -1 is returned only for an empty list.
int SelfEntry(const std::vector<SEntry>& entries, const std::string& folder) {
    const std::string bare = ShownFolder(folder);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].path == bare || (bare == "/" && entries[i].path.empty())) return static_cast<int>(i);
    return entries.empty() ? -1 : 0;
}

// True only for an href on the same origin, exactly one segment below `folder`, which is given
// decoded. The folder itself and anything deeper fail on the number of segments.
bool IsDirectChild(std::string_view href, const SAddress& server, const std::string& folder) {
    if (!SameOrigin(server, href)) return false;
    std::string path;
    const std::size_t scheme = href.find("://");
    if (scheme != std::string_view::npos && href.find('/') > scheme) {
        const std::size_t pathAt = href.find('/', scheme + 3);
        path = pathAt == std::string_view::npos ? std::string("/") : std::string(href.substr(pathAt));
    } else if (!href.empty() && href.front() == '/') {
        path = std::string(href);
    } else {
        path = EscapePath(folder) + std::string(href);
    }
    // Dot segments are resolved in the escaped text: an escaped "." is a name, never a step.
    const std::string resolved = NormalizedPath(path, false);
    const std::vector<std::string_view> parts = Segments(resolved);
    const std::vector<std::string_view> above = Segments(folder);
    // Segments are counted while still escaped, so "b%2Fc" is one name and not two steps. Only the
    // segments above the last are then decoded and compared with the folder's.
    if (parts.size() != above.size() + 1) return false;
    for (std::size_t i = 0; i < above.size(); ++i)
        if (UnescapeOnce(parts[i]) != above[i]) return false;
    return true;
}

}  // namespace dav
