// iconv-backed text converter.
#include "platform/TextConverter.h"

#include <cerrno>
#include <iconv.h>

namespace plat {

namespace {

const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);

iconv_t Handle(void* h) { return static_cast<iconv_t>(h); }

// The longest character of the encodings we know, in bytes.
constexpr std::size_t kMaxCharBytes = 4;

// True when `bytes` starts with a whole valid character of `encoding`. iconv
// reports both malformed input and a character the target lacks as EILSEQ;
// this tells the two apart.
bool StartsWithCharacter(const char* bytes, std::size_t size, TextEncoding encoding) {
    for (std::size_t length = 1; length <= kMaxCharBytes && length <= size; ++length) {
        if (DecodeBytes(std::string_view(bytes, length), encoding)) return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<TextConverter> TextConverter::Make(TextEncoding from, TextEncoding to) {
    const char* fromName = IconvName(from);
    const char* toName = IconvName(to);
    if (fromName == nullptr || toName == nullptr) return nullptr;
    iconv_t cd = iconv_open(toName, fromName);
    if (cd == kNoHandle) return nullptr;
    return std::unique_ptr<TextConverter>(new TextConverter(cd, from, to));
}

TextConverter::TextConverter(void* handle, TextEncoding from, TextEncoding to)
    : handle_(handle), from_(from), to_(to) {}

TextConverter::~TextConverter() {
    // Closing a valid descriptor cannot fail in a way we could act on.
    iconv_close(Handle(handle_));
}

ConvertStatus TextConverter::Convert(const void* in, std::size_t inBytes, void* out,
                                     std::size_t outCapacity, std::size_t* outWritten,
                                     std::size_t* inUsed) {
    // Start from the initial shift state: a shared converter may have been
    // left mid-sequence by an earlier failed call.
    iconv(Handle(handle_), nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(static_cast<const char*>(in));
    std::size_t inLeft = inBytes;
    char* outPtr = static_cast<char*>(out);
    std::size_t outLeft = outCapacity;
    std::size_t result = iconv(Handle(handle_), &inPtr, &inLeft, &outPtr, &outLeft);
    int err = errno;
    if (outWritten != nullptr) *outWritten = outCapacity - outLeft;
    if (inUsed != nullptr) *inUsed = inBytes - inLeft;
    if (result != static_cast<std::size_t>(-1)) return ConvertStatus::kOK;
    switch (err) {
        case E2BIG: return ConvertStatus::kOutputFull;
        case EILSEQ:
            return StartsWithCharacter(static_cast<const char*>(in) + (inBytes - inLeft), inLeft,
                                       from_)
                       ? ConvertStatus::kUnrepresentable
                       : ConvertStatus::kInvalidInput;
        default: return ConvertStatus::kInvalidInput;
    }
}

std::size_t TextConverter::Flush(void* out, std::size_t outCapacity) {
    char* outPtr = static_cast<char*>(out);
    std::size_t outLeft = outCapacity;
    // A failure here (E2BIG) leaves the shift sequence unwritten, which is
    // what a too-small buffer allows; the count says what went.
    iconv(Handle(handle_), nullptr, nullptr, &outPtr, &outLeft);
    return outCapacity - outLeft;
}

TextConverterPair TextConverterPair::ForServer(TextEncoding serverEncoding) {
    TextConverterPair pair;
    pair.localToRemote = TextConverter::Make(kEncodingUTF16, serverEncoding);
    pair.remoteToLocal = TextConverter::Make(serverEncoding, kEncodingUTF16);
    return pair;
}

}  // namespace plat
