/*
 * Builds the address-book menu as plain data from the database and finds the connection record
 * behind a chosen server. AddressBookMenu reads the groups and, for a single group, appends what
 * GroupServerEntries returns; otherwise a group entry carries just its id, from which its servers
 * can be listed later. Each server entry holds its whole row, which RecordOfEntry needs.
 */
#include "addressbook/window/ServerMenus.h"

#include "addressbook/window/ABIcons.h"
#include "addressbook/window/ABSortRules.h"

namespace {

constexpr const char* kGroupFolderIcon = "ftp_folder";
constexpr const char* kAddressBookIcon = "toolAB";

}  // namespace

std::vector<SServerMenuEntry> GroupServerEntries(CAddressBookDB& db, const ABObjectID& group) {
    ABServersModel servers(db);
    // A group that cannot be read counts as one with default attributes, so its servers are still
    // asked for, in the default order.
    const std::int64_t sortIndex = db.Store().ReadGroup(group).value_or(SGroupAttributes{}).sortIndex;
    servers.Reload(group, ABSortState().ServerSortDescriptors(sortIndex));
    std::vector<SServerMenuEntry> entries;
    for (const SServerRow& row : servers.Rows()) {
        SServerMenuEntry entry;
        entry.kind = SServerMenuEntry::EKind::kServer;
        // A server with neither name nor address still gets a visible title.
        entry.title = row.node.Attributes().NameOrAddress().value_or(kNoName);
        entry.icon = IconForProtocol(row.node.Attributes().protocol);
        entry.server = row;
        entry.groupSortIndex = sortIndex;
        entries.push_back(std::move(entry));
    }
    return entries;
}

SServerMenu AddressBookMenu(CAddressBookDB& db, bool left, const std::string& addressBookTitle) {
    SServerMenu menu;
    menu.title = left ? "ABL" : "ABR";
    menu.entries.push_back({SServerMenuEntry::EKind::kFixed, addressBookTitle, kAddressBookIcon,
                            kServerMenuAddressBookTag, std::nullopt, std::nullopt});
    menu.entries.push_back({SServerMenuEntry::EKind::kSeparator, "", "", 0, std::nullopt, std::nullopt});
    ABGroupsModel groups(db);
    groups.Reload(ABSortState().GroupSortDescriptors());
    // For the left pane one group gives "ABLS"; two groups give "ABLG", and so does none, with
    // nothing after the separator.
    if (groups.Rows().size() == 1) {
        menu.title += "S";
        for (SServerMenuEntry& entry : GroupServerEntries(db, groups.Rows().front()))
            menu.entries.push_back(std::move(entry));
        return menu;
    }
    menu.title += "G";
    for (int row = 0; row < groups.rowCount(); ++row) {
        SServerMenuEntry entry;
        // The separator group stays a separator.
        if (groups.SortIndexAt(row) == kGroupSeparator) {
            entry.kind = SServerMenuEntry::EKind::kSeparator;
        } else {
            entry.kind = SServerMenuEntry::EKind::kGroup;
            entry.title = db.NameOf(groups.Rows()[row]);
            entry.icon = kGroupFolderIcon;
            entry.group = groups.Rows()[row];
        }
        menu.entries.push_back(std::move(entry));
    }
    return menu;
}

// A row with a stored original is converted by the database from that original, any other from the
// node it carries.
SServerConversion RecordOfEntry(CAddressBookDB& db, const SServerRow& row) {
    return row.stored ? db.CServerInfoOfOryginal(row.stored) : row.node.CServerInfo();
}
