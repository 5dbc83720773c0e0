/*
 * Copies servers and their paths from a second bookmarks store, opened for reading only, into the
 * address book's store. Open comes first and fills groups_, from which ImportDone later takes the
 * groups to copy. For each of them ImportDone finds or makes a target group through TargetGroup
 * and passes the servers one by one to CopyServer, which skips those already there.
 */
#include "addressbook/window/NImportAB.h"

#include <algorithm>

#include "addressbook/AddressBookDB.h"

bool NImportAB::Open(const std::string& path) {
    // Cleared before the file is opened, so a failed open does not leave the groups of an earlier
    // file listed.
    groups_.clear();
    path_ = path;
    if (!source_.OpenReadOnly(path)) return false;
    // Only groups that hold servers: the file's separator and its empty
    // computed groups (Bonjour, Local Network, ...) have nothing to import.
    for (const ABObjectID& id : source_.Groups()) {
        const std::optional<SGroupAttributes> group = source_.ReadGroup(id);
        if (group && group->sortIndex != kGroupSeparator && !source_.ServersOf(id).empty())
            groups_.push_back({id, group->name.value_or(std::string())});
    }
    return true;
}

std::vector<NImportAB::SServerRow> NImportAB::ServersOf(const ABObjectID& group) const {
    std::vector<SServerRow> rows;
    for (const ABObjectID& id : source_.ServersOf(group)) {
        const std::optional<SServerAttributes> server = source_.ReadServer(id);
        if (server) rows.push_back({id, server->name.value_or(std::string()), server->address.value_or(std::string())});
    }
    return rows;
}

std::optional<ABObjectID> NImportAB::TargetGroup(const std::string& name) {
    // A user group of that name already there takes the servers; the fixed
    // groups of the file become user groups of their names.
    CBookmarksStore& store = book_.Store();
    for (const ABObjectID& id : store.Groups(kGroupUser)) {
        const std::optional<SGroupAttributes> group = store.ReadGroup(id);
        // The first match in the store's order wins, and the name must be equal to the letter,
        // case included.
        if (group && group->sortIndex == kGroupUser && !group->isSpecialGroup && group->name == name) return id;
    }
    return book_.NewGroupWithName(name);
}

bool NImportAB::CopyServer(const ABObjectID& source, const ABObjectID& group) {
    std::optional<SServerAttributes> server = source_.ReadServer(source);
    if (!server) return false;
    CBookmarksStore& store = book_.Store();
    SServerMatch match;
    match.name = server->name;
    match.address = server->address;
    match.user = server->user;
    // The search is tied to the target group, so the same server in another group does not stop
    // the copy.
    match.parent = group;
    if (store.FindServer(match)) return false;  // imported before
    // The copy carries the time of the import, not the date in the file.
    server->date = book_.Now();
    const std::optional<ABObjectID> copy = store.InsertServer(group, *server);
    if (!copy) return false;
    // Paths come along only with a server inserted just now; one that was already there keeps its
    // own paths untouched.
    for (const ABObjectID& path : source_.PathsOf(source))
        if (const std::optional<SPathAttributes> attributes = source_.ReadPath(path)) store.InsertPath(*copy, *attributes);
    return true;
}

std::size_t NImportAB::ImportDone(int returnCode, const std::vector<ABObjectID>& selectedGroups,
                                  const std::vector<ABObjectID>& selectedServers) {
    if (returnCode < 1 || !source_.IsOpen()) return 0;
    std::vector<ABObjectID> chosen;
    bool onlySelectedServers = false;
    if (returnCode == 1) {
        // Selected servers narrow the import only when exactly one group is selected. With two
        // groups and three servers selected, both groups are copied whole.
        onlySelectedServers = selectedGroups.size() == 1 && !selectedServers.empty();
        // Walking groups_ rather than the selection keeps the file's order and drops ids that are
        // not in the list.
        for (const SGroupRow& row : groups_)
            if (std::find(selectedGroups.begin(), selectedGroups.end(), row.id) != selectedGroups.end())
                chosen.push_back(row.id);
    } else {
        for (const SGroupRow& row : groups_) chosen.push_back(row.id);
    }
    std::size_t copied = 0;
    for (const ABObjectID& group : chosen) {
        // The ids in chosen all come from groups_, so this search finds its row and the result is
        // used without a check.
        const auto row = std::find_if(groups_.begin(), groups_.end(), [&](const SGroupRow& r) { return r.id == group; });
        std::vector<ABObjectID> servers;
        for (const ABObjectID& id : source_.ServersOf(group))
            if (!onlySelectedServers ||
                std::find(selectedServers.begin(), selectedServers.end(), id) != selectedServers.end())
                servers.push_back(id);
        // Tested before TargetGroup, which would otherwise create a group with nothing to put in
        // it.
        if (servers.empty()) continue;
        const std::optional<ABObjectID> target = TargetGroup(row->name);
        if (!target) continue;
        for (const ABObjectID& server : servers) copied += CopyServer(server, *target) ? 1 : 0;
    }
    // Written by the address book's next save.
    return copied;
}
