// QString forms of the path rules, and shortened texts.
#include "core/qt/NString.h"

#include <QStringDecoder>

#include <algorithm>
#include <string>

#include "core/PathUtil.h"

namespace NString {

namespace {

// Both sides hold UTF-16 units, so the conversions copy without decoding.
plat::UString ToUString(const QString& text) {
    return plat::UString(
        std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString ToQString(const plat::UString& text) {
    const std::u16string& units = text.Units();
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

}  // namespace

// The path functions from here to PathWithPercents hold no rules of their own: each converts its
// arguments, calls its pathutil namesake and converts any text result back, so a path rule changes
// in pathutil.
ESrvTypes GuessPathType(const QString& path) { return pathutil::GuessPathType(ToUString(path)); }

QString StringByAddingFinishedSlash(const QString& path) {
    return ToQString(pathutil::StringByAddingFinishedSlash(ToUString(path)));
}

QString StringByAddingFinishedSlash(const QString& path, ESrvTypes type) {
    return ToQString(pathutil::StringByAddingFinishedSlash(ToUString(path), type));
}

QString StringByAppendingRemotePathComponent(const QString& path, const QString& component,
                                             ESrvTypes type) {
    return ToQString(
        pathutil::StringByAppendingRemotePathComponent(ToUString(path), ToUString(component), type));
}

// An ESrvTypes value would also convert to bool, but the overload above matches it exactly; only a
// real bool lands here.
QString StringByAppendingRemotePathComponent(const QString& path, const QString& component,
                                             bool vmsFile) {
    return ToQString(
        pathutil::StringByAppendingRemotePathComponent(ToUString(path), ToUString(component), vmsFile));
}

QString LastRemotePathComponent(const QString& path, ESrvTypes type) {
    return ToQString(pathutil::LastRemotePathComponent(ToUString(path), type));
}

QString SuperRemotePathComponent(const QString& path, ESrvTypes type) {
    return ToQString(pathutil::SuperRemotePathComponent(ToUString(path), type));
}

bool IsAbsolutePath(const QString& path, ESrvTypes type) {
    return pathutil::IsAbsolutePath(ToUString(path), type);
}

QString PathWithPercents(const QString& path) {
    return ToQString(pathutil::PathWithPercents(ToUString(path)));
}

// --- Shortened texts ---

namespace {

const QString kEllipsis = QStringLiteral("...");

// A cut inside a surrogate pair drops the whole pair, so the result may be one unit shorter than
// `count`. The range test keeps at() within the text.
QString Head(const QString& text, qsizetype count) {
    if (count > 0 && count <= text.size() && text.at(count - 1).isHighSurrogate()) --count;
    return text.left(count);
}

// Mirror of Head: a low surrogate at `start` has lost its high half to the cut and goes too. With
// `count` 0, `start` equals the size and at() is skipped.
QString Tail(const QString& text, qsizetype count) {
    qsizetype start = text.size() - count;
    if (start >= 0 && start < text.size() && text.at(start).isLowSurrogate()) --count;
    return text.right(count);
}

}  // namespace

QString StringByAbbreviating(const QString& text) {
    if (text.size() < kAbbreviateFrom) return text;
    return Head(text, kAbbreviateHead) + kEllipsis + Tail(text, kAbbreviateTail);
}

QString StringByAbbreviating(const QString& text, qsizetype pre, qsizetype suff) {
    pre = std::max<qsizetype>(pre, 0);
    // At least 1, because the tail below takes suff - 1 units and must not go negative.
    suff = std::max<qsizetype>(suff, 1);
    // With pre 4 and suff 4, 11 units (4 + 4 + 3) come back whole, while "abcdefghijkl" (12)
    // becomes "abcd...jkl".
    if (text.size() <= pre + suff + kEllipsis.size()) return text;
    return Head(text, pre) + kEllipsis + Tail(text, suff - 1);
}

std::optional<QString> StringWithCString(const char* bytes, std::size_t length) {
    // Tested before the pointer, so null bytes with length 0 count as a success, not as nullopt.
    if (length == 0) return QString(QLatin1String(""));
    if (bytes == nullptr) return std::nullopt;
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object; the conversion to QString does the decoding, so hasError()
    // means something only afterwards.
    QString text = decoder.decode(QByteArrayView(bytes, static_cast<qsizetype>(length)));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace NString
