#include "protocols/webdav/DavMultistatus.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "protocols/webdav/DavDate.h"
#include "protocols/webdav/DavPaths.h"

namespace dav {
namespace {

constexpr int kHttpStatusDigits = 3;

struct DocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

bool Named(const xmlNode* node, const char* localName) {
    return node && node->type == XML_ELEMENT_NODE && node->name &&
           strcasecmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

std::string TextOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    if (!content) return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

const xmlNode* FirstChild(const xmlNode* node, const char* localName) {
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
        if (Named(child, localName)) return child;
    return nullptr;
}

// "HTTP/1.1 200 OK" counts as 2xx; a propstat without a status too.
bool PropstatAccepted(const xmlNode* propstat) {
    const xmlNode* status = FirstChild(propstat, "status");
    if (!status) return true;
    const std::string text = TextOf(status);
    const std::size_t space = text.find(' ');
    if (space == std::string::npos || text.size() < space + 1 + kHttpStatusDigits) return false;
    return text[space + 1] == '2';
}

void ReadProperty(const xmlNode* property, SEntry* entry) {
    if (Named(property, "resourcetype")) {
        if (FirstChild(property, "collection")) entry->folder = true;
    } else if (Named(property, "getcontentlength")) {
        const std::string text = TextOf(property);
        char* end = nullptr;
        const unsigned long long size = std::strtoull(text.c_str(), &end, 10);
        if (!text.empty() && end && *end == '\0' && text[0] != '-') {
            entry->size = size;
            entry->hasSize = true;
        }
    } else if (Named(property, "getlastmodified")) {
        entry->modified = ParseHttpDate(TextOf(property));
    }
}

SEntry ReadResponse(const xmlNode* response) {
    SEntry entry;
    const xmlNode* href = FirstChild(response, "href");
    std::string escaped = href ? std::string(HrefPath(TextOf(href))) : std::string();
    while (escaped.size() > 1 && escaped.back() == '/') escaped.pop_back();
    entry.path = UnescapeOnce(escaped);
    // The name is cut at the server's own separators before it is decoded: an
    // escaped "/" (or NUL) stays in the name, where the listing refuses it.
    entry.name = UnescapeOnce(LastComponent(escaped));
    for (const xmlNode* child = response->children; child; child = child->next) {
        if (!Named(child, "propstat") || !PropstatAccepted(child)) continue;
        for (const xmlNode* prop = child->children; prop; prop = prop->next) {
            if (!Named(prop, "prop")) continue;
            for (const xmlNode* property = prop->children; property; property = property->next)
                ReadProperty(property, &entry);
        }
    }
    return entry;
}

void InitParserOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

bool ParseMultistatus(std::string_view xml, std::vector<SEntry>* entries) {
    entries->clear();
    InitParserOnce();
    // No network and no entity expansion: a listing is data, never a fetch.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocDeleter> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "multistatus.xml", nullptr, options));
    if (!doc) return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!Named(root, "multistatus")) return false;
    for (const xmlNode* child = root->children; child; child = child->next)
        if (Named(child, "response")) entries->push_back(ReadResponse(child));
    return true;
}

int SelfEntry(const std::vector<SEntry>& entries, const std::string& folder) {
    const std::string bare = ShownFolder(folder);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].path == bare || (bare == "/" && entries[i].path.empty())) return static_cast<int>(i);
    return entries.empty() ? -1 : 0;
}

}  // namespace dav
