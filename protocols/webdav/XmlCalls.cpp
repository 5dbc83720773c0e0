// libxml2's functions as the multistatus reader calls them, each resolved the
// first time it is called, so that libxml2 (and the ICU it needs) loads only
// when a WebDAV listing is read. Built with hidden visibility, as the libcurl
// ones.
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/LazyLibrary.h"

namespace {

plat::CLazyLibrary& Xml() {
    static plat::CLazyLibrary library(OSTREL_LIBXML2_SONAME);
    return library;
}

// The library's own release function, read from its variable on first use.
void FreeThroughTheLibrary(void* memory) {
    static xmlFreeFunc* const real = static_cast<xmlFreeFunc*>(Xml().Symbol("xmlFree"));
    (*real)(memory);
}

}  // namespace

#define OSTREL_XML(name) static const auto real = plat::LazyFunction<decltype(&::name)>(Xml(), #name)

extern "C" {

xmlFreeFunc xmlFree = FreeThroughTheLibrary;

void xmlInitParser() {
    OSTREL_XML(xmlInitParser);
    real();
}

xmlDocPtr xmlReadMemory(const char* buffer, int size, const char* url, const char* encoding, int options) {
    OSTREL_XML(xmlReadMemory);
    return real(buffer, size, url, encoding, options);
}

xmlNodePtr xmlDocGetRootElement(const xmlDoc* doc) {
    OSTREL_XML(xmlDocGetRootElement);
    return real(doc);
}

xmlChar* xmlNodeGetContent(const xmlNode* node) {
    OSTREL_XML(xmlNodeGetContent);
    return real(node);
}

void xmlFreeDoc(xmlDocPtr doc) {
    OSTREL_XML(xmlFreeDoc);
    real(doc);
}

}  // extern "C"
