/*
 * Turns the service's XML and line-based answers into plain structs, and builds the XML and form
 * text sent to it. Documents go through libxml2's push parser: Open registers SAX callbacks that
 * track the open elements in an SParse and pass them to the Start and End of the feed or category
 * parser derived from it. The order is Open, then FeedParser for the bytes, then FinishParser, and
 * the owner frees the parser afterwards. The first refusal is final: it stops the parser, and
 * later calls return false with that reason kept.
 */
#include "protocols/youtube/YouTubeFeed.h"

#include <libxml/parser.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <mutex>

namespace yt {
namespace {

constexpr const char* kNotFeed = "the answer is no Atom feed";
constexpr const char* kNotCategories = "the answer is no category list";
constexpr const char* kDocumentType = "the answer declares a document type, which a feed may not";

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void InitParserOnce() {
    // call_once makes other threads wait until libxml2's global set-up is complete, so no parser
    // is created halfway through it.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// What the SAX callbacks share, whatever the document.
struct SParse {
    // Null until Open succeeds. SParse does not free it; CFeedReader's destructor and
    // ParseCategories do.
    xmlParserCtxtPtr parser = nullptr;
    // Non-empty means the parse has failed for good.
    std::string refusal;
    std::vector<std::string> open;  // local names of the open elements, outermost first
    std::string rootName;
    bool collecting = false;
    // The depth of the element whose text is being gathered; OnEnd compares against it to know
    // when that element closes.
    std::size_t collectDepth = 0;
    std::string text;

    virtual ~SParse() = default;
    // Called after the element was pushed onto open, and End before it is popped. In both,
    // open.back() is the element itself and open.size() its depth, with the root at 1.
    virtual void Start(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) = 0;
    virtual void End(const std::string& name, const std::string& text) = 0;

    void Refuse(const std::string& why) {
        // The first reason is kept, because what follows a stopped parse is often a mere
        // consequence of it.
        if (refusal.empty()) refusal = why;
        if (parser) xmlStopParser(parser);
    }
    // Call this from Start. It begins gathering at the current element, and a call while gathering
    // is ignored, so text of nested elements joins the outer one's.
    void Collect() {
        if (collecting) return;
        collecting = true;
        collectDepth = open.size();
        text.clear();
    }
    void Text(const xmlChar* data, int length) {
        if (!collecting || length <= 0) return;
        // libxml2 may deliver one text in several calls, so the limit applies to the sum. With
        // 16,000 bytes held, another 400 would make 16,400, past 16,384, and the answer is refused
        // before anything is appended.
        if (text.size() + static_cast<std::size_t>(length) > kMaxTextBytes) {
            Refuse("a text of the answer is longer than " + std::to_string(kMaxTextBytes) + " bytes");
            return;
        }
        text.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    }
};

// Without entity substitution libxml2 hands an attribute's "&amp;" on as "&#38;" (its other
// references it has replaced already).
std::string AttributeValue(std::string_view raw) {
    constexpr std::string_view kAmpersand = "&#38;";
    std::string value;
    value.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        // What was replaced is not scanned again: "a&#38;b" gives "a&b", and "&#38;#38;" gives
        // "&#38;", one level of escaping removed.
        if (raw.substr(at, kAmpersand.size()) == kAmpersand) {
            value += '&';
            at += kAmpersand.size();
        } else {
            value += raw[at++];
        }
    }
    return value;
}

// The context must be the SParse pointer itself, as Open passes it; a pointer to a derived struct
// sent through void* need not have the same address.
SParse* ParseOf(void* context) { return static_cast<SParse*>(context); }

void OnStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int attributeCount, int, const xmlChar** attributes) {
    SParse& p = *ParseOf(context);
    // Callbacks may still arrive after a refusal; they must not change the state any more.
    if (!p.refusal.empty()) return;
    // This is the local name. Prefixes are dropped, so "media:title" and Atom's "title" both
    // arrive as "title", and the parsers tell them apart by depth and parent.
    const std::string name = reinterpret_cast<const char*>(localName);
    if (p.open.empty() && p.rootName.empty()) p.rootName = name;
    std::vector<std::pair<std::string, std::string>> pairs;
    // Five pointers each: local name, prefix, URI, value start and value end.
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar* const* a = attributes + 5 * i;
        // An attribute's value points into the parser's buffer and has no terminating zero, so its
        // length comes from the two pointers.
        const std::size_t length = static_cast<std::size_t>(a[4] - a[3]);
        if (length > kMaxTextBytes) {
            p.Refuse("an attribute of the answer is longer than " + std::to_string(kMaxTextBytes) + " bytes");
            return;
        }
        pairs.emplace_back(reinterpret_cast<const char*>(a[0]),
                           AttributeValue(std::string_view(reinterpret_cast<const char*>(a[3]), length)));
    }
    // Pushed before Start, because the depth tests there count the element itself.
    p.open.push_back(name);
    p.Start(name, pairs);
}

void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    SParse& p = *ParseOf(context);
    if (p.open.empty() || !p.refusal.empty()) return;
    std::string text;
    // A child closing deeper down leaves the gathering on. For elements that were not gathered,
    // End receives an empty text.
    if (p.collecting && p.open.size() == p.collectDepth) {
        p.collecting = false;
        text = Trimmed(p.text);
    }
    const std::string name = p.open.back();
    p.End(name, text);
    p.open.pop_back();
}

void OnText(void* context, const xmlChar* data, int length) { ParseOf(context)->Text(data, length); }

void OnDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    // libxml2 reports the document type's name before it reads the declarations inside it, so
    // stopping here keeps them unread.
    ParseOf(context)->Refuse(kDocumentType);
}

void OnEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    ParseOf(context)->Refuse(kDocumentType);
}

// Takes the place of libxml2's own error printing. Malformed input is noticed through the parser's
// wellFormed flag instead.
void Quiet(void*, xmlErrorPtr) {}

bool Open(SParse& p, const char* fileName) {
    InitParserOnce();
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    // Without this mark libxml2 treats the handler as SAX1 and does not call the two
    // namespace-aware element callbacks.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &OnStart;
    handler.endElementNs = &OnEnd;
    handler.characters = &OnText;
    handler.cdataBlock = &OnText;
    handler.internalSubset = &OnDocumentType;
    handler.externalSubset = &OnDocumentType;
    handler.entityDecl = &OnEntityDeclaration;
    handler.serror = &Quiet;
    // libxml2 copies the handler, so a local one will do. It keeps the address of p, though, which
    // must not move while the parser lives; CFeedReader holds its state on the heap.
    p.parser = xmlCreatePushParserCtxt(&handler, &p, nullptr, 0, fileName);
    if (!p.parser) {
        p.refusal = "libxml2 could not be set up";
        return false;
    }
    // No network, no DTD and no entity substitution.
    (void)xmlCtxtUseOptions(p.parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    return true;
}

bool FeedParser(SParse& p, std::string_view bytes, const char* notThis) {
    if (!p.parser || !p.refusal.empty()) return false;
    while (!bytes.empty()) {
        // xmlParseChunk takes an int length, so large input is cut into pieces of 1 MiB: 2.5 MiB
        // goes in as 1, 1 and 0.5. Checking after each piece ends a bad document early.
        const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 << 20);
        (void)xmlParseChunk(p.parser, bytes.data(), static_cast<int>(piece), 0);
        // A reason given by a callback is more exact than this general one and is left in place.
        if (!p.parser->wellFormed && p.refusal.empty()) p.refusal = notThis;
        if (!p.refusal.empty()) return false;
        bytes.remove_prefix(piece);
    }
    return true;
}

// Ends the document, which is when a truncated one shows itself. The root's name is checked too,
// so a well-formed page of another kind, such as an XHTML error page, is not taken for an empty
// list.
bool FinishParser(SParse& p, const char* root, const char* notThis) {
    if (!p.parser || !p.refusal.empty()) return false;
    (void)xmlParseChunk(p.parser, nullptr, 0, 1);
    if (!p.refusal.empty() || !p.parser->wellFormed || p.rootName != root) {
        if (p.refusal.empty()) p.refusal = notThis;
        return false;
    }
    return true;
}

// An absent attribute and an empty one both give "". Keys are local names, without a prefix.
std::string Attribute(const std::vector<std::pair<std::string, std::string>>& attributes, const char* name) {
    for (const auto& [key, value] : attributes)
        if (key == name) return value;
    return {};
}

}  // namespace

struct CFeedReader::SState : SParse {
    Sink sink;
    bool inEntry = false;
    // Entries begun so far, for the limit on a page.
    std::size_t entries = 0;
    SVideo video;

    bool InEntryAt(std::size_t depth) const { return inEntry && open.size() == depth; }
    // The element's parent is named `parent`.
    bool Under(const char* parent) const { return open.size() >= 2 && open[open.size() - 2] == parent; }

    void Start(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) override {
        // Depth 2 under "feed" is a video's own entry; the same name deeper down is ignored. The
        // 1,001st entry refuses the page, though earlier ones have already gone to the sink.
        if (open.size() == 2 && name == "entry" && open[0] == "feed") {
            if (++entries > kMaxPageEntries) {
                Refuse("a feed page holds more than " + std::to_string(kMaxPageEntries) + " videos");
                return;
            }
            inEntry = true;
            video = SVideo();
            return;
        }
        if (!inEntry) return;
        // Depth 3 is a direct child of the entry, which keeps Atom's title apart from the media
        // group's.
        if (open.size() == 3 && (name == "title" || name == "published")) Collect();
        else if (open.size() == 3 && name == "link" && Attribute(attributes, "rel") == "edit")
            video.editLink = Attribute(attributes, "href");
        else if (name == "state" && Under("control")) video.state = Attribute(attributes, "name");
        else if (Under("group")) {
            // Later thumbnails are passed over once one has a URL.
            if (name == "thumbnail" && video.thumbnail.empty()) video.thumbnail = Attribute(attributes, "url");
            else if (name == "duration") {
                const std::string seconds = Attribute(attributes, "seconds");
                std::uint32_t value = 0;
                // The whole value must be a number: "75" gives 75, while "75s" or an absent
                // attribute leaves the duration at 0.
                const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
                if (error == std::errc() && end == seconds.data() + seconds.size()) video.duration = value;
            } else if (name == "videoid" || name == "uploaded" || name == "title") {
                Collect();
            }
        }
    }

    void End(const std::string& name, const std::string& value) override {
        if (!inEntry) return;
        if (open.size() == 2 && name == "entry") {
            inEntry = false;
            // Handed over as soon as the entry closes, so the reader itself holds one video at a
            // time.
            sink(std::move(video));
            video = SVideo();
            return;
        }
        // The entry's own title replaces one from the group, while the group's merely fills an
        // empty title. Dates work the other way round: "uploaded" from the group takes precedence
        // over "published", whichever comes first.
        if (open.size() == 3 && name == "title") video.title = value;
        else if (open.size() == 3 && name == "published" && !video.uploaded) video.uploaded = ParseFeedDate(value);
        else if (Under("group") && name == "videoid") video.id = value;
        else if (Under("group") && name == "uploaded") video.uploaded = ParseFeedDate(value);
        else if (Under("group") && name == "title" && video.title.empty()) video.title = value;
    }
};

// A failed set-up is not reported here. It leaves a refusal behind, and Feed and Finish return
// false because of it.
CFeedReader::CFeedReader(Sink sink) : fState(std::make_unique<SState>()) {
    fState->sink = std::move(sink);
    (void)Open(*fState, "feed.xml");
}

CFeedReader::~CFeedReader() {
    // The parser refers to fState, so it is freed in this body, before the unique_ptr releases the
    // state.
    if (fState->parser) xmlFreeParserCtxt(fState->parser);
}

bool CFeedReader::Feed(std::string_view bytes) { return FeedParser(*fState, bytes, kNotFeed); }
bool CFeedReader::Finish() { return FinishParser(*fState, "feed", kNotFeed); }
const std::string& CFeedReader::Refusal() const { return fState->refusal; }

bool ParseFeed(std::string_view xml, std::vector<SVideo>* videos, std::string* refusal) {
    videos->clear();
    // The list is all or nothing: videos collected before a refusal are cleared again below.
    CFeedReader reader([videos](SVideo&& video) { videos->push_back(std::move(video)); });
    const bool read = reader.Feed(xml) && reader.Finish();
    if (refusal) *refusal = reader.Refusal();
    if (!read) videos->clear();
    return read;
}

namespace {

struct SCategoryParse : SParse {
    std::vector<SCategory>* out = nullptr;
    // The category being read; empty between categories and for nested elements of the same name.
    std::optional<SCategory> current;
    bool assignable = false;

    void Start(const std::string& name, const std::vector<std::pair<std::string, std::string>>& attributes) override {
        if (open.size() == 2 && name == "category" && open[0] == "categories") {
            // Counts the categories kept so far, as those End drops do not enter the list.
            if (out->size() >= kMaxPageEntries) {
                Refuse("the category list holds more than " + std::to_string(kMaxPageEntries) + " categories");
                return;
            }
            current = SCategory{Attribute(attributes, "term"), Attribute(attributes, "label")};
            if (current->label.empty()) current->label = current->term;
            assignable = false;
        } else if (open.size() == 3 && current && name == "assignable") {
            assignable = true;
        }
    }
    void End(const std::string& name, const std::string&) override {
        if (open.size() == 2 && name == "category" && current) {
            // A category counts when it had an "assignable" child and a term; others are dropped
            // without an error.
            if (assignable && !current->term.empty()) out->push_back(std::move(*current));
            current.reset();
        }
    }
};

}  // namespace

bool ParseCategories(std::string_view xml, std::vector<SCategory>* categories, std::string* refusal) {
    categories->clear();
    SCategoryParse parse;
    parse.out = categories;
    // The steps run in order and stop at the first failure. The parser is freed below in either
    // case, and is null when Open itself failed.
    bool read = Open(parse, "categories.xml") && FeedParser(parse, xml, kNotCategories) &&
                FinishParser(parse, "categories", kNotCategories);
    if (parse.parser) xmlFreeParserCtxt(parse.parser);
    if (refusal) *refusal = parse.refusal;
    if (!read) categories->clear();
    return read;
}

namespace {

// Returns the rest of the first line that starts with key. With key "Auth=", the answer
// "SID=x\r\nAuth=abc\r\n" gives "abc". A key in the middle of a line does not match, and a last
// line without a newline still counts.
std::optional<std::string> LineValue(std::string_view answer, std::string_view key) {
    std::size_t at = 0;
    while (at < answer.size()) {
        std::size_t end = answer.find('\n', at);
        if (end == std::string_view::npos) end = answer.size();
        std::string_view line = answer.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, key.size()) == key) return std::string(line.substr(key.size()));
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LoginToken(std::string_view answer) {
    std::optional<std::string> token = LineValue(answer, "Auth=");
    // An empty token is of no use for a request, so it counts as none.
    if (token && token->empty()) return std::nullopt;
    return token;
}

std::string LoginError(std::string_view answer) { return LineValue(answer, "Error=").value_or(std::string()); }

std::optional<std::int64_t> ParseFeedDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS, fractions optional, then Z or +HH:MM / -HH:MM.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length, int* value) {
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, *value);
        // The field must be used up to its last character, so "1x" is no month.
        return error == std::errc() && end == text.data() + at + length;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(0, 4, &year) || !number(5, 2, &month) || !number(8, 2, &day) || !number(11, 2, &hour) ||
        !number(14, 2, &minute) || !number(17, 2, &second))
        return std::nullopt;
    // Second 60 is let through for leap seconds.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        // Fractions are dropped, not rounded.
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    }
    int offset = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        // The size test in the condition above leaves exactly six characters, so these reads stay
        // inside the text.
        int hours = 0, minutes = 0;
        if (!number(at + 1, 2, &hours) || !number(at + 4, 2, &minutes)) return std::nullopt;
        // "+02:00" gives (2 * 60 + 0) * 60 = 7200. It is subtracted at the end, so 10:20:30+02:00
        // becomes 08:20:30 UTC.
        offset = (hours * 60 + minutes) * 60 * (text[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0: May 2011 is 111 and 4.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the parts as UTC; mktime would apply the machine's own time zone.
    return static_cast<std::int64_t>(timegm(&parts)) - offset;
}

std::string XmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each character is replaced once, so the "&" of an inserted "&lt;" is not escaped again.
    // Bytes of multi-byte UTF-8 characters pass unchanged.
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Control characters have no place in an XML 1.0 text.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
                out += c;
        }
    }
    return out;
}

std::string FormEscaped(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // With a signed char, bytes from 0x80 up would be negative and index outside kHex below.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
            u == '.' || u == '~') {
            out += c;
        } else {
            out += '%';
            // Byte 0xC3 gives "%C3": the high half 12 is "C" and the low half 3 is "3". A space
            // becomes "%20", not "+".
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Texts typed by the user go through XmlEscaped, so a title such as "A & B" cannot break the
// document. Privacy is expressed by the presence of an element, with nothing written for a public
// video.
std::string UploadEntry(const SUploadInfo& info) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\" "
        "xmlns:yt=\"http://gdata.youtube.com/schemas/2007\">\n<media:group>\n";
    xml += "<media:title type=\"plain\">" + XmlEscaped(info.title) + "</media:title>\n";
    xml += "<media:description type=\"plain\">" + XmlEscaped(info.description) + "</media:description>\n";
    xml += "<media:category scheme=\"http://gdata.youtube.com/schemas/2007/categories.cat\">" +
           XmlEscaped(info.category) + "</media:category>\n";
    xml += "<media:keywords>" + XmlEscaped(info.keywords) + "</media:keywords>\n";
    if (info.isPrivate) xml += "<yt:private/>\n";
    xml += "</media:group>\n</entry>\n";
    return xml;
}

// The title is the one piece of metadata this entry carries.
std::string RenameEntry(const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<entry xmlns=\"http://www.w3.org/2005/Atom\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
           "<media:group><media:title type=\"plain\">" +
           XmlEscaped(title) + "</media:title></media:group></entry>\n";
}

}  // namespace yt
