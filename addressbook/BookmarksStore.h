// The address book's store: the SQLite file "Bookmarks" in the program's
// support folder (mode 0600 in a 0700 folder), one table per entity with the
// columns named as the attributes. "TreeNode" holds what every node has
// (name, date, parent) and which entity it is; "Group", "Server" and "Path"
// hold each entity's own attributes for the same row.
//
// Edits gather in one open transaction: readers on this connection see them
// at once, and QuickSave or Save commits them (the discarded ones never reach
// the file). Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/ABObjectID.h"
#include "addressbook/NodeAttributes.h"
#include "transfer/SqliteUtil.h"

// A server looked up by name (optional), address and user, inside or outside
// one parent.
struct SServerMatch {
    bool matchName = true;
    std::optional<std::string> name;
    std::optional<std::string> address;
    std::optional<std::string> user;
    ABObjectID parent;
    bool insideParent = true;  // false: any parent but this one
};

class CBookmarksStore {
public:
    inline static constexpr const char* kFileName = "Bookmarks";

    CBookmarksStore();
    ~CBookmarksStore();
    CBookmarksStore(const CBookmarksStore&) = delete;
    CBookmarksStore& operator=(const CBookmarksStore&) = delete;

    // The support folder's "Bookmarks".
    static std::string DefaultPath();
    // Opens (making when missing) the file and its tables. A folder or file
    // of ours that others could read is made private first. False when the
    // file cannot be opened: the store then stays closed and finds nothing.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;
    const std::string& Path() const { return db_.Path(); }
    // Whether the file was missing when it was opened.
    bool WasCreated() const { return created_; }

    // --- Saving ---
    bool HasChanges() const { return editing_; }
    // Both commit the pending edits; their difference is the caller's (the
    // full save also records window state). False when the commit fails, and
    // the edits stay pending.
    bool QuickSave() { return Commit(); }
    bool Save() { return Commit(); }
    // Drops every pending edit.
    void DiscardChanges();
    // Commits so far, for the callers that must know a save happened.
    int CommitCount() const { return commits_; }

    // --- Nodes ---
    std::optional<ABObjectID> InsertGroup(const SGroupAttributes& group);
    std::optional<ABObjectID> InsertServer(const ABObjectID& parent, const SServerAttributes& server);
    std::optional<ABObjectID> InsertPath(const ABObjectID& parent, const SPathAttributes& path);
    std::optional<SGroupAttributes> ReadGroup(const ABObjectID& id) const;
    std::optional<SServerAttributes> ReadServer(const ABObjectID& id) const;
    std::optional<SPathAttributes> ReadPath(const ABObjectID& id) const;
    bool WriteGroup(const ABObjectID& id, const SGroupAttributes& group);
    bool WriteServer(const ABObjectID& id, const SServerAttributes& server);
    bool WritePath(const ABObjectID& id, const SPathAttributes& path);
    // Removes the node with everything it contains.
    bool Delete(const ABObjectID& id);
    bool Exists(const ABObjectID& id) const;
    std::optional<ABObjectID> ParentOf(const ABObjectID& id) const;

    // --- Queries ---
    // Groups by sortIndex (then age), from `minSortIndex` up.
    std::vector<ABObjectID> Groups(std::int64_t minSortIndex = 0) const;
    std::optional<ABObjectID> GroupWithSortIndex(std::int64_t sortIndex) const;
    // Children in the order they were made.
    std::vector<ABObjectID> ServersOf(const ABObjectID& group) const;
    std::vector<ABObjectID> PathsOf(const ABObjectID& server) const;
    std::optional<ABObjectID> FindServer(const SServerMatch& match) const;
    std::optional<ABObjectID> FindServerNamed(const std::string& name) const;

private:
    bool Edit();
    bool Commit();
    std::optional<ABObjectID> InsertNode(EABEntity entity, const std::optional<std::string>& name,
                                         const std::optional<plat::Date>& date,
                                         const std::optional<ABObjectID>& parent);
    bool WriteNode(const ABObjectID& id, const std::optional<std::string>& name,
                   const std::optional<plat::Date>& date);
    std::vector<ABObjectID> Children(const ABObjectID& parent, EABEntity entity) const;

    SqliteDb db_;
    bool editing_ = false;
    bool created_ = false;
    int commits_ = 0;
};
