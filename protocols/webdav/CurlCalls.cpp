// libcurl's functions as the WebDAV client calls them, each resolved the first
// time it is called: a run that never speaks HTTP does not load libcurl and the
// dozen libraries it brings (Kerberos, LDAP, SSH, IDN...) at start.
// Built with hidden visibility: these names never leave the program, so a
// library that links another libcurl of its own (libs3) keeps calling its own.
#include <curl/curl.h>

#include <cstdarg>

#include "platform/LazyLibrary.h"

namespace {

plat::CLazyLibrary& Curl() {
    static plat::CLazyLibrary library(OSTREL_CURL_SONAME);
    return library;
}

}  // namespace

// The real function of that name, resolved once.
#define OSTREL_CURL(name) \
    static const auto real = plat::LazyFunction<decltype(&::name)>(Curl(), #name)

extern "C" {

CURLcode curl_global_init(long flags) {
    OSTREL_CURL(curl_global_init);
    return real(flags);
}

CURL* curl_easy_init() {
    OSTREL_CURL(curl_easy_init);
    return real();
}

// The option's number says the type of its value.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    OSTREL_CURL(curl_easy_setopt);
    va_list values;
    va_start(values, option);
    CURLcode code = CURLE_OK;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = real(handle, option, va_arg(values, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = real(handle, option, va_arg(values, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        code = real(handle, option, va_arg(values, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = real(handle, option, va_arg(values, curl_off_t));
    } else {
        code = real(handle, option, va_arg(values, void*));
    }
    va_end(values);
    return code;
}

// Every kind of information is returned through a pointer.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    OSTREL_CURL(curl_easy_getinfo);
    va_list values;
    va_start(values, info);
    void* result = va_arg(values, void*);
    va_end(values);
    return real(handle, info, result);
}

CURLcode curl_easy_pause(CURL* handle, int bitmask) {
    OSTREL_CURL(curl_easy_pause);
    return real(handle, bitmask);
}

void curl_easy_cleanup(CURL* handle) {
    OSTREL_CURL(curl_easy_cleanup);
    real(handle);
}

const char* curl_easy_strerror(CURLcode code) {
    OSTREL_CURL(curl_easy_strerror);
    return real(code);
}

void curl_free(void* p) {
    OSTREL_CURL(curl_free);
    real(p);
}

CURLM* curl_multi_init() {
    OSTREL_CURL(curl_multi_init);
    return real();
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    OSTREL_CURL(curl_multi_add_handle);
    return real(multi, handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    OSTREL_CURL(curl_multi_remove_handle);
    return real(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    OSTREL_CURL(curl_multi_perform);
    return real(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extraFds[], unsigned int extraCount, int timeoutMs,
                          int* numberOfFds) {
    OSTREL_CURL(curl_multi_poll);
    return real(multi, extraFds, extraCount, timeoutMs, numberOfFds);
}

CURLMcode curl_multi_fdset(CURLM* multi, fd_set* reading, fd_set* writing, fd_set* failing, int* highest) {
    OSTREL_CURL(curl_multi_fdset);
    return real(multi, reading, writing, failing, highest);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    OSTREL_CURL(curl_multi_info_read);
    return real(multi, left);
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    OSTREL_CURL(curl_multi_cleanup);
    return real(multi);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    OSTREL_CURL(curl_slist_append);
    return real(list, text);
}

void curl_slist_free_all(struct curl_slist* list) {
    OSTREL_CURL(curl_slist_free_all);
    real(list);
}

CURLU* curl_url() {
    OSTREL_CURL(curl_url);
    return real();
}

void curl_url_cleanup(CURLU* url) {
    OSTREL_CURL(curl_url_cleanup);
    real(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    OSTREL_CURL(curl_url_get);
    return real(url, what, part, flags);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    OSTREL_CURL(curl_url_set);
    return real(url, what, part, flags);
}

}  // extern "C"
