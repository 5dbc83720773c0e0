// The events other programs (and a second start of this one) send the running
// program over its private local socket: an event class and id with keyed
// parameters, each a typed value or a list of them. The wire form is
// length-framed and every count and size in it is bounded before use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A four-character code as one number: 'GURL' is FourCC("GURL").
constexpr std::uint32_t FourCC(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

namespace appevent {

inline constexpr std::uint32_t kTypeText = FourCC("TEXT");
inline constexpr std::uint32_t kTypeLong = FourCC("long");
inline constexpr std::uint32_t kTypeShort = FourCC("shor");
inline constexpr std::uint32_t kTypeList = FourCC("list");
inline constexpr std::uint32_t kTypeAny = FourCC("****");
inline constexpr std::uint32_t kDirectParameter = FourCC("----");

// Bounds of the wire form: a larger frame is refused unread.
inline constexpr std::size_t kMaxFrameBytes = 1u << 20;
inline constexpr int kMaxNesting = 4;
inline constexpr std::size_t kFrameHeaderBytes = 4;

// One value: bytes of a type, or a list of values.
struct Desc {
    std::uint32_t type = kTypeText;
    std::string bytes;
    std::vector<Desc> items;  // for kTypeList

    static Desc Text(std::string_view text) { return {kTypeText, std::string(text), {}}; }
    static Desc Long(std::int32_t value);
    static Desc Short(std::int16_t value);
    static Desc Any(std::string_view bytes) { return {kTypeAny, std::string(bytes), {}}; }
    static Desc List(std::vector<Desc> items) { return {kTypeList, {}, std::move(items)}; }

    bool IsList() const { return type == kTypeList; }
    // The 32-bit integer of a 'long' value, or of 4 untyped bytes ('****');
    // nothing for any other type or size.
    std::optional<std::int32_t> AsLong() const;
    // The bytes of a 'TEXT' value of at most `maxBytes`; nothing otherwise.
    std::optional<std::string> AsText(std::size_t maxBytes) const;
};

struct Event {
    std::uint32_t eventClass = 0;
    std::uint32_t eventId = 0;
    std::map<std::uint32_t, Desc> params;

    const Desc* Param(std::uint32_t key) const;
    // A 'TEXT' parameter of at most `maxBytes` bytes; nothing when missing,
    // of another type or longer.
    std::optional<std::string> TextParam(std::uint32_t key, std::size_t maxBytes) const;
};

// The framed wire form: 4 bytes of body length (big-endian), then the body.
std::string Encode(const Event& event);
// The body length a frame header announces; nothing when it is above the bound.
std::optional<std::size_t> FrameLength(std::string_view header);
// Reads one body (without its header); false with the reason for anything
// malformed, truncated, too deep or with trailing bytes.
bool Decode(std::string_view body, Event& event, std::string* why = nullptr);

}  // namespace appevent
