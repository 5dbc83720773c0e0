/*
 * Holds a fixed table of toolbar items and finds entries in it by identifier or tag. The default
 * set, the allowed set and the saved arrangement are plain lists of identifiers, and
 * ItemForIdentifier turns one back into its table entry. Separators and spaces have identifiers
 * but no entry, so the lookup gives null for them and IsSpacer recognises them instead. The
 * arrangement is stored as an array of strings and read back in the same order.
 */
#include "app/wnd/ToolbarItems.h"

#include "seams/SettingsStore.h"

namespace toolbar {

// Built on the first call and never changed, so the pointers the lookups return stay valid while
// the program runs. A tag is not an index: 13 is missing, so tag 14 sits at index 13.
const std::vector<ToolbarItemSpec>& Items() {
    // Identifier "-*MFCrNs^" (tag 17) has no label and is never offered: no item.
    static const std::vector<ToolbarItemSpec> items = {
        {0, "-*MWSMg^", "ABook", "toolAB", EToolAction::kShowAddrBook, "Ctrl+Shift+B", "toolAddressBook"},
        {1, "-*MFStop^", "AStop", "toolStop", EToolAction::kStopFtp, "Ctrl+.", "toolStop"},
        {2, "-*MFRefr^", "ARefr", "toolRefresh", EToolAction::kRefresh, "F5", "toolRefresh"},
        {3, "-*MFCopy^", "ACopy", "toolCopy", EToolAction::kUpDownCopy, "F6", "toolCopy"},
        {4, "-*MFNFol^", "ANFol", "toolNewfolder", EToolAction::kNewFolder, "Ctrl+Shift+N", "toolNewFolder"},
        {5, "-*MFCalc^", "ACalc", "toolCalc", EToolAction::kCalcDirSize, "Ctrl+Shift+S", "toolCalcSize"},
        {6, "-*MFView^", "AView", "toolView", EToolAction::kViewFile, "F3", "toolView"},
        {7, "-*MFDele^", "ADel", "toolDelete", EToolAction::kDeleteItem, "Del", "toolDelete"},
        {8, "-*MFFind^", "AFind", "toolFind", EToolAction::kFindFile, "Ctrl+F", "toolFind"},
        {9, "-*MFEdit^", "AEdit", "toolEdit", EToolAction::kEdit, "F4", "toolEdit"},
        {10, "-*MFInfo^", "AInfo", "toolInfo", EToolAction::kGetInfo, "Ctrl+I", "toolInfo"},
        {11, "-*MFSync^", "ASync", "toolSynchro", EToolAction::kNothing, "", "toolSync"},
        {12, "-*MFQCon^", "AQConn", "toolQuick", EToolAction::kQuickConnect, "Ctrl+K", "toolQuickConnect"},
        {14, "-*MFQBrn^", "ABurn", "toolBurn", EToolAction::kNothing, "", "toolBurn"},
        {15, "-*MFQDis^", "ADisc", "toolDisc", EToolAction::kDisconnectFtp, "Ctrl+Shift+D", "toolDisconnect"},
        {16, "-*MFQMal^", "AMail", "toolMail", EToolAction::kSendMailWithLink, "Ctrl+Shift+M", "toolMail"},
    };
    return items;
}

const ToolbarItemSpec* ItemForIdentifier(const QString& identifier) {
    for (const ToolbarItemSpec& item : Items())
        if (identifier == QLatin1String(item.identifier)) return &item;
    return nullptr;
}

const ToolbarItemSpec* ItemForTag(int tag) {
    for (const ToolbarItemSpec& item : Items())
        if (item.tag == tag) return &item;
    return nullptr;
}

bool IsSpacer(const QString& identifier) {
    return identifier == QLatin1String(kSeparator) || identifier == QLatin1String(kSpace) ||
           identifier == QLatin1String(kFlexibleSpace);
}

QStringList DefaultItemIdentifiers(bool v3Started, const QString& abDefItem) {
    QStringList identifiers{QStringLiteral("-*MWSMg^")};
    // An empty abDefItem is skipped so that no blank identifier enters the list.
    if (!v3Started && !abDefItem.isEmpty()) identifiers << abDefItem;
    identifiers << QStringLiteral("-*MFFind^");
    return identifiers;
}

// Narrower than the table: stop, refresh, copy and disconnect, among others, have entries but are
// not offered here.
QStringList AllowedItemIdentifiers(const QStringList& serverIds) {
    QStringList identifiers;
    for (const char* id : {"-*MWSMg^", "-*MFNFol^", "-*MFCalc^", "-*MFView^", "-*MFDele^", "-*MFFind^", "-*MFEdit^",
                           "-*MFInfo^", "-*MFQMal^"})
        identifiers << QString::fromLatin1(id);
    identifiers << serverIds;
    identifiers << QString::fromLatin1(kSeparator) << QString::fromLatin1(kSpace)
                << QString::fromLatin1(kFlexibleSpace);
    return identifiers;
}

QStringList LoadConfiguration(const seams::SettingsStore& store, const QStringList& defaults) {
    const plat::Value saved = store.value(kConfigurationKey);
    const plat::Array* list = saved.AsArray();
    // Only a value that is not an array falls back to the defaults; a saved empty array gives an
    // empty list, and elements that are not strings are skipped.
    if (!list) return defaults;
    QStringList identifiers;
    for (const plat::Value& item : *list)
        if (const plat::UString* text = item.AsString()) identifiers << QString::fromStdString(text->ToUTF8());
    return identifiers;
}

bool SaveConfiguration(seams::SettingsStore& store, const QStringList& identifiers) {
    plat::Array list;
    // Text that fails the conversion is saved as an empty string, so the list keeps its length and
    // order.
    for (const QString& identifier : identifiers)
        list.emplace_back(plat::UString::FromUTF8(identifier.toStdString()).value_or(plat::UString()));
    return store.setValue(kConfigurationKey, plat::Value(std::move(list)));
}

}  // namespace toolbar
