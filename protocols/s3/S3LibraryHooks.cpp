// Functions of libs3 that the program supplies in its place. libs3 calls its
// own helpers through the dynamic linker, and the executable exports these
// (CMakeLists.txt), so libs3 finds them before its own:
//
// - urlEncode: libs3's writes a space as "+", which a service reads as a
//   plus in a path; the key it signed is then not the key it asked for
//   (SignatureDoesNotMatch, or an object under another name). Here every
//   byte outside the unreserved set is %-encoded, a space as "%20", and a
//   part of only "." or ".." goes as "%2E" or "%2E%2E": libcurl would take
//   "a/../b" for "b" and send the request for another key, or a bucket.
// - parseIso8601Time: libs3's reads the service's UTC times with mktime, as
//   local times, so every listed time was off by the zone's offset. Here
//   they are read as what they are.
// - curl_multi_add_handle of libs3's own libcurl (taken by its symbol
//   version, so the WebDAV client's libcurl is never touched): libs3 tells
//   libcurl to follow every redirect, to any host, and to check no
//   certificate. A listing answered "307" showed another server's keys as the
//   bucket's, and any certificate passed. Each of libs3's requests is told
//   here, as it is handed to the request context, to follow none (the
//   redirect ends as the service's error) and to check the server's
//   certificate and name; a listing's request also gets its bound on the
//   answer's bytes (S3BodyLimit.h), and the request's handle is kept for its
//   answer's HTTP status, which libs3 never passes on (S3ResponseCode.h).
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "protocols/s3/S3BodyLimit.h"
#include "protocols/s3/S3Entries.h"
#include "protocols/s3/S3Paths.h"
#include "protocols/s3/S3ResponseCode.h"

namespace s3 {

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

}  // namespace

std::string UrlEncoded(const std::string& text, const char* kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    std::size_t partStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        const auto c = static_cast<unsigned char>(byte);
        if (byte == kSeparator) partStart = i + 1;
        std::size_t partEnd = text.find(kSeparator, partStart);
        if (partEnd == std::string::npos) partEnd = text.size();
        const bool dotPart = byte == '.' && (partEnd - partStart == 1 || partEnd - partStart == 2) &&
                             text.find_first_not_of('.', partStart) >= partEnd;
        if (!dotPart && (Unreserved(c) || (c != 0 && kept && std::strchr(kept, byte)))) {
            encoded += byte;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

namespace {

// The number of `count` digits at `text`, or -1.
int Digits(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::int64_t Iso8601Seconds(const char* text) {
    // "YYYY-MM-DDTHH:MM:SS", then any fraction, then "Z" or an offset "+HH:MM".
    if (!text || std::strlen(text) < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return -1;
    const int year = Digits(text, 4), month = Digits(text + 5, 2), day = Digits(text + 8, 2);
    const int hour = Digits(text + 11, 2), minute = Digits(text + 14, 2), second = Digits(text + 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return -1;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    std::int64_t seconds = timegm(&fields);
    const char* rest = text + 19;
    if (*rest == '.')
        for (++rest; *rest >= '0' && *rest <= '9'; ++rest) {
        }
    if ((*rest == '+' || *rest == '-') && Digits(rest + 1, 2) >= 0 && rest[3] == ':' && Digits(rest + 4, 2) >= 0) {
        const int offset = (Digits(rest + 1, 2) * 60 + Digits(rest + 4, 2)) * 60;
        seconds += *rest == '-' ? offset : -offset;
    }
    return seconds;
}

}  // namespace s3

namespace s3 {

// The libcurl libs3 links, and the version its functions carry there.
constexpr const char* kLibraryCurl = "libcurl-gnutls.so.4";
constexpr const char* kLibraryCurlVersion = "CURL_GNUTLS_3";

thread_local SBodyLimit* tNextLimit = nullptr;
thread_local void** tNextHandle = nullptr;

// libcurl's progress callback: a non-zero answer ends the transfer.
int KeepWithinLimit(void* data, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* limit = static_cast<SBodyLimit*>(data);
    if (received < 0) return 0;
    limit->received = static_cast<std::uint64_t>(received);
    if (limit->received <= limit->bytes) return 0;
    limit->exceeded = true;
    return 1;
}

template <typename F>
F LibraryCurlFunction(const char* name) {
    // Loaded by then: libs3 calls this through it.
    void* library = dlopen(kLibraryCurl, RTLD_LAZY | RTLD_NOLOAD);
    return library ? reinterpret_cast<F>(dlvsym(library, name, kLibraryCurlVersion)) : nullptr;
}

void SetNextBodyLimit(SBodyLimit* limit) { tNextLimit = limit; }

void SetNextRequestHandle(void** slot) { tNextHandle = slot; }

long ResponseCode(void* handle) {
    using GetInfo = CURLcode (*)(CURL*, CURLINFO, ...);
    static const auto get = LibraryCurlFunction<GetInfo>("curl_easy_getinfo");
    long code = 0;
    if (!handle || !get || get(static_cast<CURL*>(handle), CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
    return code;
}

std::string ResponseHeader(void* handle, const char* name) {
    using GetHeader = CURLHcode (*)(CURL*, const char*, size_t, unsigned int, int, curl_header**);
    static const auto get = LibraryCurlFunction<GetHeader>("curl_easy_header");
    curl_header* header = nullptr;
    // Request -1: the last answer of the transfer, after any redirect or "100 Continue".
    if (!handle || !get || get(static_cast<CURL*>(handle), name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
        !header || !header->value)
        return {};
    return header->value;
}

}  // namespace s3

extern "C" {

// libs3's contract: `dest` holds three bytes for each of at most
// `maxSrcSize` bytes of `src` and the end. Those bytes are encoded; 0 says
// `src` went on beyond them, 1 that it ended. libs3 hands over texts that do
// not end within their length (a signature's base-64 form in an array just
// long enough for it) and uses what was encoded. A "/" stays, as libs3's
// own keeps it (a key's folders are path segments).
__attribute__((visibility("default"))) int urlEncode(char* dest, const char* src, int maxSrcSize) {
    if (!dest) return 0;
    *dest = 0;
    if (!src) return 1;
    if (maxSrcSize < 0) return *src == 0;
    const std::size_t length = strnlen(src, static_cast<std::size_t>(maxSrcSize));
    const std::string encoded = s3::UrlEncoded(std::string(src, length), s3::kPathKept);
    encoded.copy(dest, encoded.size());
    dest[encoded.size()] = 0;
    return src[length] == 0 ? 1 : 0;
}

// libs3's contract: seconds since 1970, or -1 for a text that is no such time.
__attribute__((visibility("default"))) int64_t parseIso8601Time(const char* str) { return s3::Iso8601Seconds(str); }


__attribute__((visibility("default"))) CURLMcode ostrel_s3_multi_add_handle(CURLM* multi, CURL* easy) {
    using AddHandle = CURLMcode (*)(CURLM*, CURL*);
    using SetOption = CURLcode (*)(CURL*, CURLoption, ...);
    static const auto add = s3::LibraryCurlFunction<AddHandle>("curl_multi_add_handle");
    static const auto set = s3::LibraryCurlFunction<SetOption>("curl_easy_setopt");
    // Taken before anything can fail: a slot never outlives the request it was named for.
    void** const handleSlot = s3::tNextHandle;
    s3::tNextHandle = nullptr;
    if (!add || !set) return CURLM_INTERNAL_ERROR;
    if (set(easy, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK || set(easy, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
        set(easy, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK)
        return CURLM_BAD_EASY_HANDLE;
    // libs3 keeps its handles for later requests: a request without a bound clears the last one's.
    s3::SBodyLimit* const limit = s3::tNextLimit;
    s3::tNextLimit = nullptr;
    using Progress = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    const Progress progress = limit ? &s3::KeepWithinLimit : nullptr;
    if (set(easy, CURLOPT_XFERINFOFUNCTION, progress) != CURLE_OK ||
        set(easy, CURLOPT_XFERINFODATA, static_cast<void*>(limit)) != CURLE_OK ||
        set(easy, CURLOPT_NOPROGRESS, limit ? 0L : 1L) != CURLE_OK)
        return CURLM_BAD_EASY_HANDLE;
    const CURLMcode added = add(multi, easy);
    // A handle that was not added goes back to libs3's pool at once: only a running request's is kept.
    if (handleSlot && added == CURLM_OK) *handleSlot = easy;
    return added;
}
__asm__(".symver ostrel_s3_multi_add_handle, curl_multi_add_handle@CURL_GNUTLS_3");

}  // extern "C"
