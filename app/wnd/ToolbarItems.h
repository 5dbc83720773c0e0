// The window's toolbar: its items by identifier, the default and allowed
// sets, and the configuration the user arranged, kept in the settings store.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace seams {
class SettingsStore;
}

// What a click on an item asks for.
enum class EToolAction {
    kShowAddrBook,
    kStopFtp,
    kRefresh,
    kUpDownCopy,
    kNewFolder,
    kCalcDirSize,
    kViewFile,
    kDeleteItem,
    kFindFile,
    kEdit,
    kGetInfo,
    kNothing,
    kQuickConnect,
    kDisconnectFtp,
    kSendMailWithLink,
    kConnectServer,  // an address-book server's item (tag -2)
};

struct ToolbarItemSpec {
    int tag;
    const char* identifier;
    const char* labelKey;
    const char* imageName;
    EToolAction action;
    // A keyboard shortcut in portable text form ("" for none) and the
    // action's object name, so every item is reachable without a mouse.
    const char* shortcut;
    const char* objectName;
};

namespace toolbar {

inline constexpr const char* kToolbarIdentifier = "zvektoolbar4";
// The item identifiers the user arranged, in order, under this key.
inline constexpr const char* kConfigurationKey = "ToolbarConfiguration zvektoolbar4";
inline constexpr int kServerItemTag = -2;
// Identifiers of the separator and spaces.
inline constexpr const char* kSeparator = "NSToolbarSeparatorItem";
inline constexpr const char* kSpace = "NSToolbarSpaceItem";
inline constexpr const char* kFlexibleSpace = "NSToolbarFlexibleSpaceItem";

const std::vector<ToolbarItemSpec>& Items();
const ToolbarItemSpec* ItemForIdentifier(const QString& identifier);
const ToolbarItemSpec* ItemForTag(int tag);
bool IsSpacer(const QString& identifier);

// `v3Started` off and a server identifier in `abDefItem`: it stands between
// the address book and Find.
QStringList DefaultItemIdentifiers(bool v3Started, const QString& abDefItem);
QStringList AllowedItemIdentifiers(const QStringList& serverIds);

// The saved arrangement, or the default one when none was saved; unknown
// identifiers other than servers are kept for the item factory to refuse.
QStringList LoadConfiguration(const seams::SettingsStore& store, const QStringList& defaults);
bool SaveConfiguration(seams::SettingsStore& store, const QStringList& identifiers);

}  // namespace toolbar
