// The import of another "Bookmarks" store (another profile's, an export from
// another computer): the file opened for reading only, its groups and
// servers listed, and the selection or everything copied into the address
// book. Importing is idempotent: a group lands in the user group of its name
// when there is one, and a server already there (same name, address and
// user) is not copied again, so importing the same file twice adds nothing
// the second time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/ABObjectID.h"
#include "addressbook/BookmarksStore.h"

class CAddressBookDB;

class NImportAB {
public:
    explicit NImportAB(CAddressBookDB& book) : book_(book) {}

    // Opens the chosen file; false (nothing listed) when it is not a readable store.
    bool Open(const std::string& path);
    const std::string& Path() const { return path_; }

    struct SGroupRow {
        ABObjectID id;
        std::string name;
    };
    struct SServerRow {
        ABObjectID id;
        std::string name;
        std::string address;
    };
    // The file's groups that hold servers, in its order, and one group's servers.
    const std::vector<SGroupRow>& Groups() const { return groups_; }
    std::vector<SServerRow> ServersOf(const ABObjectID& group) const;

    // The sheet's end: a code below 1 imports nothing; code 1 the selection
    // (one group with servers selected: those servers; otherwise the selected
    // groups whole); any other code everything. Answers the servers copied.
    std::size_t ImportDone(int returnCode, const std::vector<ABObjectID>& selectedGroups,
                           const std::vector<ABObjectID>& selectedServers);

private:
    std::optional<ABObjectID> TargetGroup(const std::string& name);
    bool CopyServer(const ABObjectID& source, const ABObjectID& group);

    CAddressBookDB& book_;
    CBookmarksStore source_;
    std::string path_;
    std::vector<SGroupRow> groups_;
};
