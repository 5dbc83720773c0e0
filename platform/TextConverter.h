// A text-encoding converter from one encoding to another, over iconv.
//
// A converter keeps shift state between calls, like the converters it stands
// in for, so it is NOT safe for concurrent use: callers that share one
// serialise every Convert and Flush themselves.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/Encoding.h"

namespace plat {

enum class ConvertStatus {
    kOK,              // the whole input was converted
    kOutputFull,      // the output ran out; what fitted was written
    kUnrepresentable, // a character has no form in the target encoding
    kInvalidInput     // the input is not valid in the source encoding (also
                      // a character cut off at the end of the input)
};

class TextConverter {
public:
    // Nothing when either encoding is unknown or iconv cannot pair them.
    static std::unique_ptr<TextConverter> Make(TextEncoding from, TextEncoding to);

    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    TextEncoding From() const { return from_; }
    TextEncoding To() const { return to_; }

    // Converts `inBytes` bytes of `in` into at most `outCapacity` bytes of
    // `out`, starting from the initial shift state. `*outWritten` (when given)
    // receives the bytes written and `*inUsed` (when given) the input bytes
    // consumed; on a failure status both stop at the failing character.
    ConvertStatus Convert(const void* in, std::size_t inBytes, void* out,
                          std::size_t outCapacity, std::size_t* outWritten,
                          std::size_t* inUsed = nullptr);

    // Writes what ends the current shift state (nothing for stateless
    // encodings) into at most `outCapacity` bytes; returns the byte count.
    std::size_t Flush(void* out, std::size_t outCapacity);


private:
    TextConverter(void* handle, TextEncoding from, TextEncoding to);

    void* handle_;  // iconv_t
    TextEncoding from_;
    TextEncoding to_;
};

// The two converters of one server connection: local Unicode (UTF-16) to the
// server's encoding and back. Either is null when it cannot be made.
struct TextConverterPair {
    std::unique_ptr<TextConverter> localToRemote;
    std::unique_ptr<TextConverter> remoteToLocal;

    static TextConverterPair ForServer(TextEncoding serverEncoding);
};

}  // namespace plat
