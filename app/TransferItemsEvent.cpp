/*
 * Turns an event into checked transfer items and turns the outcome into a reply. The result starts
 * as refused and becomes accepted only after the version, base folder and record list have passed,
 * so an early return is a refusal that may carry the fields read so far. The item list is read
 * last and does not alter the result.
 */
#include "app/TransferItemsEvent.h"

namespace {

constexpr std::uint32_t kServersAndFolder = FourCC("Finf");
constexpr std::uint32_t kItemList = FourCC("Ftms");
constexpr std::uint32_t kResultKey = FourCC("errn");
constexpr std::uint32_t kAcceptedKey = FourCC("Crep");
constexpr const char* kNotSet = "HF_Value_Not_Set";

// On failure `out` keeps its old text, so callers test the result before using a string shared
// between fields.
bool ReadText(const appevent::Desc& desc, std::string& out) {
    const auto text = desc.AsText(TransferItems::kMaxTextBytes);
    if (!text) return false;
    out = *text;
    return true;
}

void ReadRecords(const appevent::Desc& list, TransferItems& items) {
    // Records lie end to end in one flat list, and the version sets the stride. At version 210, 16
    // entries make two records of eight; at 209 they make two of seven, and the two left over are
    // ignored.
    const std::size_t perRecord = items.version < TransferItems::kNamedRecordsVersion ? 7 : 8;
    const std::size_t count = list.items.size() / perRecord;
    for (std::size_t r = 0; r < count; ++r) {
        const auto* item = &list.items[r * perRecord];
        CServerInfo record;
        std::string text;
        if (ReadText(item[0], text)) {
            record.addr = text.c_str();
            // A seven-item record carries no name, so its address doubles as one.
            if (perRecord == 7) record.name = CString(plat::UString::FromUTF8(text).value_or(plat::UString()));
        }
        if (ReadText(item[1], text)) record.user = text.c_str();
        // The marker text counts as absent, leaving the field at its default.
        if (ReadText(item[2], text) && text != kNotSet) record.pass = text.c_str();
        if (ReadText(item[3], text) && text != kNotSet)
            record.remote = CString(plat::UString::FromUTF8(text).value_or(plat::UString()));
        if (auto code = item[4].AsLong()) record.protocol = static_cast<std::int16_t>(*code);
        if (auto passive = item[5].AsLong()) record.passive = *passive != 0;
        if (auto index = item[6].AsLong()) record.index = *index;
        if (perRecord == 8 && ReadText(item[7], text))
            record.name = CString(plat::UString::FromUTF8(text).value_or(plat::UString()));
        items.records.push_back(std::move(record));
    }
}

void ReadItems(const appevent::Desc* list, TransferItems& items) {
    if (!list || !list->IsList()) return;
    for (const auto& entry : list->items) {
        // A malformed entry is skipped alone; the entries after it are still read.
        if (!entry.IsList() || entry.items.size() < 2) continue;
        std::string relative;
        const auto number = entry.items[1].AsLong();
        if (!ReadText(entry.items[0], relative) || !number) continue;
        // An empty relative name means the base folder itself; base "/a" with "b" gives "/a/b".
        // The number is what gets kept, not the path.
        const std::string joined = relative.empty() ? items.baseFolder : items.baseFolder + "/" + relative;
        if (!joined.empty()) items.acceptedItems.push_back(*number);
    }
}

}  // namespace

TransferItems ReadTransferItems(const appevent::Event& event) {
    TransferItems items;
    const appevent::Desc* info = event.Param(kServersAndFolder);
    if (!info || !info->IsList() || info->items.empty()) return items;
    std::size_t next = 0;
    // The version is optional. Without a leading number it stays 0, which selects seven-item
    // records, and the first entry is taken as the base folder.
    if (info->items[0].type == appevent::kTypeLong) {
        // A version that is no 32-bit number makes the event unreadable.
        const auto version = info->items[0].AsLong();
        if (!version) return items;
        items.version = *version;
        next = 1;
    }
    if (next >= info->items.size()) return items;
    const appevent::Desc& base = info->items[next++];
    if (base.type != appevent::kTypeAny || base.bytes.empty() || base.bytes.size() > TransferItems::kMaxTextBytes)
        return items;
    items.baseFolder = base.bytes;
    if (next >= info->items.size() || !info->items[next].IsList()) return items;
    const appevent::Desc& records = info->items[next];
    // A list of exactly one entry is refused, while an empty one passes and yields no records.
    if (records.items.size() == 1) return items;
    ReadRecords(records, items);
    items.result = TransferItems::kAccepted;
    ReadItems(event.Param(kItemList), items);
    return items;
}

appevent::Event ReplyToCN(const TransferItems& items) {
    appevent::Event reply;
    reply.params[kResultKey] = appevent::Desc::Short(items.result);
    if (!items.acceptedItems.empty()) {
        std::vector<appevent::Desc> numbers;
        for (std::int32_t number : items.acceptedItems) {
            appevent::Desc desc = appevent::Desc::Long(number);
            // The number keeps its contents and changes its type tag alone.
            desc.type = appevent::kTypeAny;
            numbers.push_back(std::move(desc));
        }
        reply.params[kAcceptedKey] = appevent::Desc::List(std::move(numbers));
    }
    return reply;
}
