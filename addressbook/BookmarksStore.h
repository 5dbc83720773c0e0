// The address book's store: the SQLite file "Bookmarks" in the program's
// support folder (mode 0600 in a 0700 folder), one table per entity with the
// columns named as the attributes. "TreeNode" holds what every node has
// (name, date, parent) and which entity it is; "Group", "Server" and "Path"
// hold each entity's own attributes for the same row.
//
// Edits gather in one open transaction: readers on this connection see them
// at once, and QuickSave or Save commits them (the discarded ones never reach
// the file). The server editor's edits are a savepoint of their own inside it
// (an edit session): OK keeps them, Cancel rolls them back, and a save made
// meanwhile by anything else commits everything but them. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/ABObjectID.h"
#include "addressbook/NodeAttributes.h"
#include "transfer/SqliteUtil.h"

struct sqlite3_session;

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
    // Opens another "Bookmarks" file (another profile's, an export) for
    // reading only; false when it is missing, damaged or not such a store.
    bool OpenReadOnly(const std::string& path);
    void Close();
    bool IsOpen() const;
    const std::string& Path() const { return db_.Path(); }
    // Whether the file was missing when it was opened.
    bool WasCreated() const { return created_; }
    // A damaged file found at the opening was kept aside under this name and
    // a new store begun; "" when the file was sound.
    const std::string& SetAsidePath() const { return setAside_; }

    // --- Saving ---
    bool HasChanges() const { return editing_; }
    // Both commit the pending edits; their difference is the caller's (the
    // full save also records window state). False when the commit fails, and
    // the edits stay pending.
    bool QuickSave() { return Commit(); }
    bool Save() { return Commit(); }
    // Drops every pending edit, an open edit session's too.
    void DiscardChanges();
    // Commits so far, for the callers that must know a save happened.
    int CommitCount() const { return commits_; }

    // --- The editor's session ---
    // Opens the savepoint that the editor's edits go into; false when the
    // store is closed or one is open already.
    bool BeginEditSession();
    bool InEditSession() const { return session_ != nullptr || sessionLifted_; }
    // OK: the session's edits join the pending ones (a save writes them).
    void KeepEditSession();
    // Cancel: the session's edits are undone; what others saved meanwhile stays.
    void RollbackEditSession();
    // For an edit made by anyone but the editor while a session is open: the
    // session's edits are set aside while it lives (its reads and writes see
    // the store without them) and come back afterwards.
    class OutsideEditSession {
    public:
        explicit OutsideEditSession(CBookmarksStore& store);
        ~OutsideEditSession();
        OutsideEditSession(const OutsideEditSession&) = delete;
        OutsideEditSession& operator=(const OutsideEditSession&) = delete;

    private:
        CBookmarksStore& store_;
    };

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
    bool CommitPending();
    void LiftSession();
    void RestoreSession();
    bool StartRecording();
    void StopRecording();
    // Row ids handed out by a transaction that was rolled back are never
    // handed out again: the id sequence is moved past them.
    void KeepIdsIssued();
    void NoteIssued(std::int64_t row);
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
    std::string setAside_;
    // The open session's record of its edits; none while it is set aside.
    sqlite3_session* session_ = nullptr;
    bool sessionLifted_ = false;
    int outsideDepth_ = 0;
    // The session's edits while set aside (a changeset).
    std::vector<unsigned char> liftedEdits_;
    std::int64_t lastIssuedRow_ = 0;
};
