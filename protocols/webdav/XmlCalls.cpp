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

xmlParserCtxtPtr xmlCreatePushParserCtxt(xmlSAXHandlerPtr sax, void* userData, const char* chunk, int size,
                                         const char* filename) {
    OSTREL_XML(xmlCreatePushParserCtxt);
    return real(sax, userData, chunk, size, filename);
}

int xmlCtxtUseOptions(xmlParserCtxtPtr context, int options) {
    OSTREL_XML(xmlCtxtUseOptions);
    return real(context, options);
}

int xmlParseChunk(xmlParserCtxtPtr context, const char* chunk, int size, int terminate) {
    OSTREL_XML(xmlParseChunk);
    return real(context, chunk, size, terminate);
}

void xmlStopParser(xmlParserCtxtPtr context) {
    OSTREL_XML(xmlStopParser);
    real(context);
}

void xmlFreeParserCtxt(xmlParserCtxtPtr context) {
    OSTREL_XML(xmlFreeParserCtxt);
    real(context);
}

}  // extern "C"
