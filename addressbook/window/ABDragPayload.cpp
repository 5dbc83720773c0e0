/*
 * Packs dragged entries into Qt mime data and unpacks them again. An entry's dictionary is
 * serialised to a property list of its own, and those byte blobs become the items of one outer
 * list, so reading has to decode twice. IsABDrag looks for the info format, the same one
 * ReadABDrag decodes. ServerDragURL prepares the address that MakeABDrag may add.
 */
#include "addressbook/window/ABDragPayload.h"

#include "platform/PropertyListBytes.h"

namespace {

QByteArray Bytes(const plat::Data& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

plat::Data FromBytes(const QByteArray& bytes) { return plat::Data(bytes.begin(), bytes.end()); }

const char* SchemeOf(std::int64_t protocol) {
    switch (protocol) {
        case 1: return "sftp";
        case 2: return "ftps";
        case 4: case 10: return "https";
        case 11: return "s3";
        default: return "ftp";
    }
}

}  // namespace

std::unique_ptr<QMimeData> MakeABDrag(const std::vector<plat::Dictionary>& archives,
                                      const std::optional<QUrl>& singleURL) {
    auto data = std::make_unique<QMimeData>();
    plat::Array items;
    for (const plat::Dictionary& archive : archives) items.emplace_back(plat::BinaryPropertyList(archive));
    data->setText(QString::fromLatin1(kABDragText));
    data->setData(QString::fromLatin1(kABDragInfoType), Bytes(plat::BinaryPropertyList(plat::Value(items))));
    data->setData(QString::fromLatin1(kABDragMarkType), QByteArray());
    // With two or more archives a URL passed in is left out, since it could stand for just one of
    // them.
    if (archives.size() == 1 && singleURL) data->setUrls({*singleURL});
    return data;
}

bool IsABDrag(const QMimeData& data) { return data.hasFormat(QString::fromLatin1(kABDragInfoType)); }

std::vector<plat::Dictionary> ReadABDrag(const QMimeData& data) {
    std::vector<plat::Dictionary> archives;
    const std::optional<plat::Value> list =
        plat::ValueFromPropertyList(FromBytes(data.data(QString::fromLatin1(kABDragInfoType))));
    if (!list || !list->AsArray()) return archives;
    for (const plat::Value& item : *list->AsArray()) {
        // An item that is not data, or does not decode to a dictionary, is skipped, so the result
        // can be shorter than the list.
        if (!item.AsData()) continue;
        const std::optional<plat::Value> archive = plat::ValueFromPropertyList(*item.AsData());
        if (archive && archive->AsDictionary()) archives.push_back(*archive->AsDictionary());
    }
    return archives;
}

std::optional<QUrl> ServerDragURL(std::int64_t protocol, const std::string& address) {
    if (address.empty()) return std::nullopt;
    QString text = QString::fromStdString(address);
    if (!text.contains(QStringLiteral("://"))) text = QString::fromLatin1(SchemeOf(protocol)) + "://" + text;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    url.setUserInfo(QString());
    return url;
}
