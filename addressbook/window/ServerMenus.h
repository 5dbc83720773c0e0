// The address-book menu of a pane's server button: the fixed "Address Book"
// item (tag 1) and a separator, then, with exactly one group, that group's
// servers; with any other number of groups the groups, each opening into its
// servers when shown. The title says which pane and which shape: "ABL" or
// "ABR", plus "S" (servers) or "G" (groups); a group's submenu is titled
// with its menu's title and "*".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/window/ABTableModels.h"

struct SServerMenuEntry {
    enum class EKind { kFixed, kSeparator, kGroup, kServer };
    EKind kind = EKind::kServer;
    std::string title;
    std::string icon;  // an icon name (ABIcons.h)
    int tag = 0;
    std::optional<ABObjectID> group;  // kGroup: the group it opens
    std::optional<SServerRow> server;  // kServer
    std::int64_t groupSortIndex = 0;   // kServer: the role of its group
};

struct SServerMenu {
    std::string title;
    std::vector<SServerMenuEntry> entries;
};

inline constexpr int kServerMenuAddressBookTag = 1;
// The two fixed entries before the list.
inline constexpr std::size_t kServerMenuFixedEntries = 2;

// `addressBookTitle`: the fixed item's text.
SServerMenu AddressBookMenu(CAddressBookDB& db, bool left, const std::string& addressBookTitle);
// The servers of one group, in the order its table shows them.
std::vector<SServerMenuEntry> GroupServerEntries(CAddressBookDB& db, const ABObjectID& group);
// What choosing a server connects.
SServerConversion RecordOfEntry(CAddressBookDB& db, const SServerRow& row);
