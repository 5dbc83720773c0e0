// URL ordering by file name.
#include "core/qt/NCollections.h"

#include <QString>

#include <string>

#include "core/PathUtil.h"

namespace NCollections {

namespace {

QString LastComponent(const QUrl& url) {
    // path() decodes percent escapes by default, so "%20" takes part in the comparison as a space.
    // The named local keeps the buffer behind utf16() alive while its units are copied.
    QString path = url.path();
    std::u16string units(reinterpret_cast<const char16_t*>(path.utf16()),
                         static_cast<std::size_t>(path.size()));
    const plat::UString last = pathutil::LastPathComponent(plat::UString(units));
    return QString::fromUtf16(last.Units().data(), static_cast<qsizetype>(last.Length()));
}

}  // namespace

int PathNameCompare(const QUrl& a, const QUrl& b) {
    return QString::compare(LastComponent(a), LastComponent(b), Qt::CaseSensitive);
}

}  // namespace NCollections
