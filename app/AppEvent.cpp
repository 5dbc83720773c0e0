/*
 * Turns an event into its framed bytes and back. Encode writes the body through PutU32 and PutDesc
 * and puts its length in front; a receiver passes the header to FrameLength and then the body to
 * Decode, which walks it with a Reader. Both directions share one layout: big-endian numbers, and
 * for every value a type followed by a byte count or, for a list, an item count.
 */
#include "app/AppEvent.h"

namespace appevent {

namespace {

constexpr std::uint32_t kMagic = FourCC("OEV1");

// The highest byte goes first: 258 is written as 00 00 01 02.
void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutDesc(std::string& out, const Desc& desc) {
    PutU32(out, desc.type);
    if (desc.IsList()) {
        PutU32(out, static_cast<std::uint32_t>(desc.items.size()));
        for (const Desc& item : desc.items) PutDesc(out, item);
    } else {
        PutU32(out, static_cast<std::uint32_t>(desc.bytes.size()));
        out += desc.bytes;
    }
}

// Reads from the front of a view and shortens it with each success. It does not own the bytes, so
// they must outlive it.
class Reader {
public:
    explicit Reader(std::string_view bytes) : fRest(bytes) {}

    bool U32(std::uint32_t& value) {
        if (fRest.size() < 4) return false;
        value = 0;
        // The cast to an unsigned byte matters where char is signed: FF would otherwise widen to
        // FFFFFFFF and overwrite the bytes already read.
        for (int i = 0; i < 4; ++i) value = (value << 8) | std::uint8_t(fRest[i]);
        fRest.remove_prefix(4);
        return true;
    }
    bool Bytes(std::size_t count, std::string& out) {
        if (fRest.size() < count) return false;
        out.assign(fRest.substr(0, count));
        fRest.remove_prefix(count);
        return true;
    }
    bool Desc(appevent::Desc& desc, int depth, std::string* why) {
        std::uint32_t count = 0;
        if (!U32(desc.type) || !U32(count)) return Fail(why, "a value is cut off");
        if (!desc.IsList()) return Bytes(count, desc.bytes) || Fail(why, "a value is cut off");
        // A parameter's own value has depth 0, so lists may stand at depths 0 to 3, four inside
        // each other; a fifth is refused. This bounds the recursion.
        if (depth >= kMaxNesting) return Fail(why, "lists nest too deep");
        // Every item takes at least 8 bytes: a larger count cannot be true.
        if (count > fRest.size() / 8) return Fail(why, "a list announces more items than it holds");
        // Memory is taken only after the check above: with 80 bytes left, at most 10 items are
        // made.
        desc.items.resize(count);
        for (auto& item : desc.items)
            if (!Desc(item, depth + 1, why)) return false;
        return true;
    }
    bool AtEnd() const { return fRest.empty(); }
    std::size_t Left() const { return fRest.size(); }

    // Returns false so that callers can report and give up in one expression; the reason is
    // dropped when `why` is null.
    static bool Fail(std::string* why, const char* reason) {
        if (why) *why = reason;
        return false;
    }

private:
    std::string_view fRest;
};

}  // namespace

Desc Desc::Long(std::int32_t value) {
    std::string bytes;
    PutU32(bytes, static_cast<std::uint32_t>(value));
    return {kTypeLong, bytes, {}};
}

Desc Desc::Short(std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    return {kTypeShort, std::string{static_cast<char>(bits >> 8), static_cast<char>(bits & 0xFF)}, {}};
}

// The bytes FF FF FF FE give -2. A 'shor' value is not widened but yields nothing.
std::optional<std::int32_t> Desc::AsLong() const {
    if ((type != kTypeLong && type != kTypeAny) || bytes.size() != 4) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | std::uint8_t(c);
    return static_cast<std::int32_t>(value);
}

const Desc* Event::Param(std::uint32_t key) const {
    const auto found = params.find(key);
    return found == params.end() ? nullptr : &found->second;
}

std::optional<std::string> Desc::AsText(std::size_t maxBytes) const {
    if (type != kTypeText || bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

std::optional<std::string> Event::TextParam(std::uint32_t key, std::size_t maxBytes) const {
    const Desc* desc = Param(key);
    return desc ? desc->AsText(maxBytes) : std::nullopt;
}

std::string Encode(const Event& event) {
    std::string body;
    PutU32(body, kMagic);
    PutU32(body, event.eventClass);
    PutU32(body, event.eventId);
    PutU32(body, static_cast<std::uint32_t>(event.params.size()));
    for (const auto& [key, desc] : event.params) {
        PutU32(body, key);
        PutDesc(body, desc);
    }
    // The length is known only once the body is complete, so the header is made last. It does not
    // count its own 4 bytes.
    std::string frame;
    PutU32(frame, static_cast<std::uint32_t>(body.size()));
    return frame + body;
}

std::optional<std::size_t> FrameLength(std::string_view header) {
    if (header.size() < kFrameHeaderBytes) return std::nullopt;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kFrameHeaderBytes; ++i) length = (length << 8) | std::uint8_t(header[i]);
    // A body of exactly kMaxFrameBytes still passes.
    if (length > kMaxFrameBytes) return std::nullopt;
    return length;
}

bool Decode(std::string_view body, Event& event, std::string* why) {
    Reader reader(body);
    std::uint32_t magic = 0, count = 0;
    if (!reader.U32(magic) || magic != kMagic) return Reader::Fail(why, "not an event");
    if (!reader.U32(event.eventClass) || !reader.U32(event.eventId) || !reader.U32(count))
        return Reader::Fail(why, "the event header is cut off");
    // A parameter takes at least 12 bytes: key, type and count, 4 each. With 30 bytes left, a
    // count of 3 is refused before the loop starts.
    if (count > reader.Left() / 12) return Reader::Fail(why, "more parameters announced than sent");
    event.params.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key = 0;
        Desc desc;
        if (!reader.U32(key)) return Reader::Fail(why, "a parameter is cut off");
        if (!reader.Desc(desc, 0, why)) return false;
        // When a key comes twice, the later value replaces the earlier one.
        event.params[key] = std::move(desc);
    }
    return reader.AtEnd() || Reader::Fail(why, "bytes after the event");
}

}  // namespace appevent
