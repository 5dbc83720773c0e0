/*
 * Converts stored address book values into the text shown for them and back, with one static pair
 * for passwords and one for permission bits. Each function lets None through first, then goes by
 * the type the value holds. A reverse function writes the form its partner reads, so the marker,
 * the filler threshold and the end byte belong to both directions and have to change together.
 */
#include "services/ui/logic/ValueTransformers.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint8_t kMarker = '$';
constexpr std::uint8_t kEnd = 0;
constexpr std::uint8_t kLastControlByte = 31;
constexpr std::uint8_t kControlFillerStandIn = '.';

plat::Value TextValue(const QString& text) {
    return plat::Value(plat::UString::FromUTF8(text.toStdString()).value_or(plat::UString()));
}

QString TextOf(const plat::UString& text) { return QString::fromStdString(text.ToUTF8()); }

// A real loses its fraction, text is read as decimal up to the first character that does not fit,
// and other types count as 0.
std::int64_t IntegerOf(const plat::Value& value) {
    if (const std::int64_t* integer = value.AsInteger()) return *integer;
    if (const double* real = value.AsReal()) return static_cast<std::int64_t>(*real);
    if (const bool* flag = value.AsBool()) return *flag ? 1 : 0;
    if (const plat::UString* text = value.AsString()) return std::strtoll(text->ToUTF8().c_str(), nullptr, 10);
    return 0;
}

}  // namespace

plat::Value NPasswordTransformer::transformedValue(const plat::Value& stored) {
    if (stored.IsNone()) return {};
    const plat::Data* bytes = stored.AsData();
    if (!bytes || bytes->empty()) return TextValue(QString());
    // Data without an end byte is read to its full size.
    std::size_t length = 0;
    while (length < bytes->size() && (*bytes)[length] != kEnd) ++length;
    QByteArray clear;
    // Position 0 is the marker.
    for (std::size_t i = 1; i < length;) {
        const std::uint8_t scrambled = (*bytes)[i];
        clear.append(static_cast<char>(scrambled ^ kScrambleKey));
        // 'A' (65) scrambles to 190, which is at least 181, so its filler is stepped over too.
        i += scrambled >= kFillerFrom ? 2 : 1;
    }
    return TextValue(QString::fromUtf8(clear).trimmed());
}

plat::Value NPasswordTransformer::reverseTransformedValue(const plat::Value& shown) {
    if (shown.IsNone()) return {};
    const plat::UString* text = shown.AsString();
    if (!text || text->ToUTF8().empty()) return plat::Value(plat::Data());
    // Text of spaces alone trims to nothing yet still stores the marker and end byte, unlike an
    // empty text.
    const QByteArray clear = TextOf(*text).trimmed().toUtf8();
    plat::Data stored;
    stored.reserve(2 + 2 * std::size_t(clear.size()));
    stored.push_back(kMarker);
    for (char c : clear) {
        const auto byte = static_cast<std::uint8_t>(c);
        const auto scrambled = static_cast<std::uint8_t>(byte ^ kScrambleKey);
        stored.push_back(scrambled);
        if (scrambled < kFillerFrom) continue;
        const auto filler = static_cast<std::uint8_t>((byte ^ kFillerKey) + kFillerOffset);
        // 'J' (74) scrambles to 181 and gets the filler 16 + 15 = 31, so '.' is stored instead.
        stored.push_back(filler <= kLastControlByte ? kControlFillerStandIn : filler);
    }
    stored.push_back(kEnd);
    return plat::Value(std::move(stored));
}

plat::Value NChModTransformer::transformedValue(const plat::Value& stored) {
    if (stored.IsNone()) return {};
    const unsigned permissions = static_cast<unsigned>(~IntegerOf(stored)) & kPermissionBits;
    char text[8];
    std::snprintf(text, sizeof text, "%03o", permissions);
    return plat::Value(plat::UString::Lit(text));
}

plat::Value NChModTransformer::reverseTransformedValue(const plat::Value& shown) {
    if (shown.IsNone()) return {};
    // Text is read as octal: "755" is 493, whose complement within nine bits is 18.
    std::int64_t permissions = 0;
    if (const plat::UString* text = shown.AsString())
        permissions = std::strtoll(text->ToUTF8().c_str(), nullptr, 8);
    else
        permissions = IntegerOf(shown);
    return plat::Value(static_cast<std::int64_t>(~permissions & kPermissionBits));
}
