/*
 * Keeps address book nodes as rows in SQLite, with edits gathered in a transaction that the first
 * edit opens and a save commits. A node is a TreeNode row plus a row of the same id in its
 * entity's table; the TreeNode row is written first, because the other refers to it. The editor's
 * session is a savepoint with a change recorder, so its edits can be lifted out as a changeset,
 * the rest committed, and the edits applied again on top. The highest id issued is remembered
 * outside the transaction, so that a rollback does not free ids for reuse.
 */
#include "addressbook/BookmarksStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "addressbook/BookmarksSchema.h"
#include "addressbook/BookmarksStatement.h"
#include "services/NAppHelp.h"

namespace {

// Makes the folder and its missing parents, and takes group and other access
// away from the store's own folder when it is ours.
bool MakeStoreFolder(const std::string& folder) {
    // The error is left unread: the stat below decides whether there is a folder. A bare file name
    // has an empty parent path, which stat refuses, so Open then fails.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // A folder of another user is used with the mode it has; ours must end up with exactly
    // kPrivateFolderMode, or the opening fails.
    if (info.st_uid == geteuid() && (info.st_mode & 0777) != sqlutil::kPrivateFolderMode)
        return chmod(folder.c_str(), sqlutil::kPrivateFolderMode) == 0;
    return true;
}

bool SetUpTables(SqliteDb& db) {
    char* message = nullptr;
    const int code = sqlite3_exec(db.Handle(), "PRAGMA foreign_keys = ON;", nullptr, nullptr, &message);
    if (code == SQLITE_OK) {
        sqlite3_free(message);
        message = nullptr;
        if (sqlite3_exec(db.Handle(), bookmarks::kCreateTables, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
    }
    db.Report(std::string("cannot make the tables: ") + (message != nullptr ? message : "?"));
    sqlite3_free(message);
    return false;
}

// ROLLBACK TO undoes the edits but leaves the savepoint itself open, so a successful rollback is
// followed by a release.
constexpr const char* kSessionSavepoint = "SAVEPOINT editor";
constexpr const char* kSessionRelease = "RELEASE editor";
constexpr const char* kSessionRollback = "ROLLBACK TO editor";

// Brings the editor's edits back after an edit of others: the editor's
// value wins where both changed a row; a row the other edit removed stays
// removed; edits that would leave a node without its parent are dropped.
int KeepEditorsEdit(void*, int conflict, sqlite3_changeset_iter*) {
    // DATA means the row is there but no longer has the values the editor started from. ABORT on a
    // foreign key makes SQLite undo the whole changeset, not just the offending edit, and
    // RestoreSession reports it. The default covers a missing row, an inserted row whose key is
    // taken and other constraint failures: only that edit is skipped.
    switch (conflict) {
        case SQLITE_CHANGESET_DATA: return SQLITE_CHANGESET_REPLACE;
        case SQLITE_CHANGESET_FOREIGN_KEY: return SQLITE_CHANGESET_ABORT;
        default: return SQLITE_CHANGESET_OMIT;
    }
}

}  // namespace

CBookmarksStore::CBookmarksStore() : db_("Bookmarks") {}

CBookmarksStore::~CBookmarksStore() { Close(); }

std::string CBookmarksStore::DefaultPath() {
    return NAppHelp::ApplicationSupportFolder() + "/" + kFileName;
}

bool CBookmarksStore::Open(const std::string& path) {
    Close();
    const std::filesystem::path file(path);
    if (!MakeStoreFolder(file.parent_path().string())) {
        std::fprintf(stderr, "Bookmarks: cannot make the folder of %s\n", path.c_str());
        return false;
    }
    created_ = !std::filesystem::exists(file);
    if (!db_.Open(path, SetUpTables)) return false;
    setAside_ = db_.SetAsidePath();
    BookmarksStatement sequence(db_.Handle(), "SELECT seq FROM sqlite_sequence WHERE name = 'TreeNode'");
    // sqlite_sequence holds the highest id issued for TreeNode and has no row for it until the
    // first insert, so a new store starts at 0.
    lastIssuedRow_ = sequence.Step() ? sequence.Integer(0) : 0;
    return true;
}

bool CBookmarksStore::OpenReadOnly(const std::string& path) {
    Close();
    created_ = false;
    if (!db_.OpenReadOnly(path)) return false;
    // A store has the node table the others hang on.
    BookmarksStatement tables(db_.Handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'TreeNode'");
    if (!tables.Step()) {
        db_.Close();
        return false;
    }
    return true;
}

void CBookmarksStore::Close() {
    // Comes before the connection closes: the rollback needs it, and SQLite wants a session
    // deleted before its connection.
    DiscardChanges();
    db_.Close();
    setAside_.clear();
}

bool CBookmarksStore::IsOpen() const { return db_.IsOpen(); }

// Opens the transaction at the first edit and joins it afterwards. HasChanges reports editing_, so
// it turns true here even if the write that follows fails.
bool CBookmarksStore::Edit() {
    if (!db_.IsOpen()) return false;
    if (editing_) return true;
    if (!db_.Exec("BEGIN")) return false;
    editing_ = true;
    return true;
}

bool CBookmarksStore::Commit() {
    // Only OK commits the editor's edits: a save meanwhile leaves them out.
    if (session_ == nullptr) return CommitPending();
    // The session is lifted, the rest commits, and only then does the destructor put the edits
    // back, in a new transaction; HasChanges is therefore normally true again after a successful
    // save. If the commit fails, the edits return into the transaction still open. Inside a living
    // OutsideEditSession the session is already lifted, so session_ is null and the plain path
    // above is taken.
    OutsideEditSession others(*this);
    return CommitPending();
}

bool CBookmarksStore::CommitPending() {
    // With nothing pending this succeeds without counting a commit, so CommitCount moves only when
    // a transaction was really committed.
    if (!editing_) return true;
    if (!db_.Exec("COMMIT")) return false;
    editing_ = false;
    ++commits_;
    return true;
}

void CBookmarksStore::DiscardChanges() {
    StopRecording();
    // Clearing this as well keeps an OutsideEditSession that is still alive from bringing the
    // dropped edits back when it ends.
    sessionLifted_ = false;
    liftedEdits_.clear();
    if (!editing_) return;
    editing_ = false;
    // A failed rollback leaves SQLite to drop the transaction when the
    // connection closes; nothing of it was committed either way.
    if (db_.IsOpen() && !sqlite3_get_autocommit(db_.Handle())) (void)db_.Exec("ROLLBACK");
    KeepIdsIssued();
}

// --- The editor's session ---

bool CBookmarksStore::StartRecording() {
    if (sqlite3session_create(db_.Handle(), "main", &session_) != SQLITE_OK) {
        session_ = nullptr;
        return false;
    }
    // Every table of the store; none is created while a session records.
    if (sqlite3session_attach(session_, nullptr) != SQLITE_OK) {
        StopRecording();
        return false;
    }
    return true;
}

void CBookmarksStore::StopRecording() {
    if (session_ != nullptr) sqlite3session_delete(session_);
    session_ = nullptr;
}

bool CBookmarksStore::BeginEditSession() {
    // The transaction has to exist before the savepoint: a savepoint opened on its own starts one,
    // and its release would commit the editor's edits to the file. InEditSession also counts a
    // session set aside, so a second one cannot begin while the first waits to return.
    if (InEditSession() || !Edit()) return false;
    if (!db_.Exec(kSessionSavepoint)) return false;
    if (StartRecording()) return true;
    (void)db_.Exec(kSessionRelease);  // an empty savepoint: nothing to keep or lose
    return false;
}

void CBookmarksStore::KeepEditSession() {
    // While the session is set aside session_ is null, so neither this nor RollbackEditSession has
    // any effect then.
    if (session_ == nullptr) return;
    StopRecording();
    // A release that fails leaves the savepoint to the transaction's commit,
    // which writes it all the same.
    (void)db_.Exec(kSessionRelease);
}

void CBookmarksStore::RollbackEditSession() {
    if (session_ == nullptr) return;
    StopRecording();
    if (db_.Exec(kSessionRollback)) (void)db_.Exec(kSessionRelease);
    KeepIdsIssued();
}

void CBookmarksStore::LiftSession() {
    if (session_ == nullptr) return;
    liftedEdits_.clear();
    int size = 0;
    void* changes = nullptr;
    // The changeset must be taken before the rollback, since the recorder reads the rows' present
    // values from the database to build it. With no edits the buffer stays empty, and
    // RestoreSession then just opens a fresh session.
    if (sqlite3session_changeset(session_, &size, &changes) == SQLITE_OK && changes != nullptr)
        liftedEdits_.assign(static_cast<unsigned char*>(changes), static_cast<unsigned char*>(changes) + size);
    sqlite3_free(changes);
    StopRecording();
    sessionLifted_ = true;
    if (db_.Exec(kSessionRollback)) (void)db_.Exec(kSessionRelease);
    // The others' edits must not take the ids the editor's hold.
    KeepIdsIssued();
}

void CBookmarksStore::RestoreSession() {
    if (!sessionLifted_) return;
    sessionLifted_ = false;
    std::vector<unsigned char> edits;
    edits.swap(liftedEdits_);
    if (!Edit() || !db_.Exec(kSessionSavepoint)) return;
    // Recording starts before the edits are applied, so the new session contains them and can be
    // lifted again at the next save.
    if (!StartRecording()) {
        (void)db_.Exec(kSessionRelease);
        return;
    }
    if (edits.empty()) return;
    // The apply works in a savepoint of its own: when it fails none of the edits remain, and the
    // session stays open without them.
    if (sqlite3changeset_apply(db_.Handle(), static_cast<int>(edits.size()), edits.data(), nullptr, KeepEditorsEdit,
                               nullptr) != SQLITE_OK)
        db_.Report("the edits of the open server editor could not be kept");
}

CBookmarksStore::OutsideEditSession::OutsideEditSession(CBookmarksStore& store) : store_(store) {
    // The counter lets these objects nest: 0 to 1 lifts the session, 1 to 2 does nothing, and only
    // the step from 1 back to 0 restores it.
    if (store_.outsideDepth_++ == 0) store_.LiftSession();
}

CBookmarksStore::OutsideEditSession::~OutsideEditSession() {
    if (--store_.outsideDepth_ == 0) store_.RestoreSession();
}

void CBookmarksStore::NoteIssued(std::int64_t row) { lastIssuedRow_ = std::max(lastIssuedRow_, row); }

// Moves SQLite's id counter up to the highest id handed out, since a rollback takes the counter
// back too. Say the counter stands at 12 and the editor adds 13 and 14, then cancels: the counter
// returns to 12, lastIssuedRow_ is still 14, the update writes 14 and the next node gets 15.
void CBookmarksStore::KeepIdsIssued() {
    if (!db_.IsOpen() || lastIssuedRow_ == 0) return;
    // Outside a transaction each statement commits at once; inside one, a
    // later rollback comes back here.
    BookmarksStatement insert(db_.Handle(),
                              "INSERT INTO sqlite_sequence (name, seq) SELECT 'TreeNode', ? "
                              "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'TreeNode')");
    // The counter row itself is gone when the rollback undid the very first insert; this adds it
    // again. The update's test for a smaller seq keeps the counter from moving back.
    insert.Bind(lastIssuedRow_);
    BookmarksStatement update(db_.Handle(), "UPDATE sqlite_sequence SET seq = ? WHERE name = 'TreeNode' AND seq < ?");
    update.Bind(lastIssuedRow_).Bind(lastIssuedRow_);
    if (!insert.Run() || !update.Run()) db_.Report("the id sequence could not be kept after a rollback");
}

// --- Writing ---

std::optional<ABObjectID> CBookmarksStore::InsertNode(EABEntity entity, const std::optional<std::string>& name,
                                                      const std::optional<plat::Date>& date,
                                                      const std::optional<ABObjectID>& parent) {
    if (!Edit()) return std::nullopt;
    BookmarksStatement insert(db_.Handle(), "INSERT INTO TreeNode (entity, name, date, parent) VALUES (?, ?, ?, ?)");
    insert.Bind(EntityName(entity)).Bind(name).Bind(date);
    if (parent) insert.Bind(parent->row); else insert.BindNull();
    if (!insert.Run()) return std::nullopt;
    // Read at once, before another insert on this connection changes it. The id is noted although
    // the transaction may yet be rolled back, which is the case lastIssuedRow_ exists for.
    const std::int64_t row = sqlite3_last_insert_rowid(db_.Handle());
    NoteIssued(row);
    return ABObjectID{entity, row};
}

bool CBookmarksStore::WriteNode(const ABObjectID& id, const std::optional<std::string>& name,
                                const std::optional<plat::Date>& date) {
    if (!Edit()) return false;
    BookmarksStatement update(db_.Handle(), "UPDATE TreeNode SET name = ?, date = ? WHERE id = ? AND entity = ?");
    update.Bind(name).Bind(date).Bind(id.row).Bind(EntityName(id.entity));
    // SQLite counts matched rows even if their values stay the same, so 1 means the node exists as
    // that entity; an unknown id, or one of another entity, gives 0 and fails.
    return update.Run() && sqlite3_changes(db_.Handle()) == 1;
}

std::optional<ABObjectID> CBookmarksStore::InsertGroup(const SGroupAttributes& group) {
    std::optional<ABObjectID> id = InsertNode(EABEntity::Group, group.name, group.date, std::nullopt);
    if (!id) return std::nullopt;
    BookmarksStatement insert(db_.Handle(),
                              "INSERT INTO \"Group\" (id, isSpecialGroup, isEditable, sortIndex) VALUES (?, ?, ?, ?)");
    insert.Bind(id->row).Bind(group.isSpecialGroup).Bind(group.isEditable).Bind(group.sortIndex);
    if (!insert.Run()) return std::nullopt;
    return id;
}

bool CBookmarksStore::WriteGroup(const ABObjectID& id, const SGroupAttributes& group) {
    // The entity is tested before anything is written, so the id of a server or path is refused
    // without opening a transaction.
    if (id.entity != EABEntity::Group || !WriteNode(id, group.name, group.date)) return false;
    BookmarksStatement update(db_.Handle(),
                              "UPDATE \"Group\" SET isSpecialGroup = ?, isEditable = ?, sortIndex = ? WHERE id = ?");
    update.Bind(group.isSpecialGroup).Bind(group.isEditable).Bind(group.sortIndex).Bind(id.row);
    return update.Run();
}

namespace {

// The Server columns after id, in the order both statements bind them.
void BindServerColumns(BookmarksStatement& statement, const SServerAttributes& server) {
    // Values are bound by position alone, so a new column must go in at the same place here and in
    // the statements of InsertServer and WriteServer. These 20 values take parameters 1 to 20,
    // which leaves 21 for the id that both callers bind last.
    statement.Bind(server.address).Bind(server.user).Bind(server.password).Bind(server.rfolder)
        .Bind(server.lfolder).Bind(server.protocol).Bind(server.passive).Bind(server.protC)
        .Bind(server.proxy).Bind(server.proxySet).Bind(server.proxyVal).Bind(server.keepAlive)
        .Bind(server.keepAliveVal).Bind(server.convertNN).Bind(server.chmod).Bind(server.chmodVal)
        .Bind(server.osType).Bind(server.http).Bind(server.encoding).Bind(server.getFilePath);
}

}  // namespace

std::optional<ABObjectID> CBookmarksStore::InsertServer(const ABObjectID& parent, const SServerAttributes& server) {
    // The foreign key only demands that the parent row exists; that it is a group is checked here.
    // InsertPath does the same for its server.
    if (parent.entity != EABEntity::Group || !Exists(parent)) return std::nullopt;
    std::optional<ABObjectID> id = InsertNode(EABEntity::Server, server.name, server.date, parent);
    if (!id) return std::nullopt;
    BookmarksStatement insert(db_.Handle(),
                              "INSERT INTO Server (address, user, password, rfolder, lfolder, protocol, passive, "
                              "protC, proxy, proxySet, proxyVal, keepAlive, keepAliveVal, convertNN, chmod, "
                              "chmodVal, osType, http, encoding, getFilePath, id) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    BindServerColumns(insert, server);
    insert.Bind(id->row);
    if (!insert.Run()) return std::nullopt;
    return id;
}

bool CBookmarksStore::WriteServer(const ABObjectID& id, const SServerAttributes& server) {
    if (id.entity != EABEntity::Server || !WriteNode(id, server.name, server.date)) return false;
    BookmarksStatement update(db_.Handle(),
                              "UPDATE Server SET address = ?, user = ?, password = ?, rfolder = ?, lfolder = ?, "
                              "protocol = ?, passive = ?, protC = ?, proxy = ?, proxySet = ?, proxyVal = ?, "
                              "keepAlive = ?, keepAliveVal = ?, convertNN = ?, chmod = ?, chmodVal = ?, "
                              "osType = ?, http = ?, encoding = ?, getFilePath = ? WHERE id = ?");
    BindServerColumns(update, server);
    update.Bind(id.row);
    return update.Run();
}

std::optional<ABObjectID> CBookmarksStore::InsertPath(const ABObjectID& parent, const SPathAttributes& path) {
    if (parent.entity != EABEntity::Server || !Exists(parent)) return std::nullopt;
    std::optional<ABObjectID> id = InsertNode(EABEntity::Path, path.name, path.date, parent);
    if (!id) return std::nullopt;
    BookmarksStatement insert(db_.Handle(), "INSERT INTO Path (id, type, path) VALUES (?, ?, ?)");
    insert.Bind(id->row).Bind(path.type).Bind(path.path);
    if (!insert.Run()) return std::nullopt;
    return id;
}

bool CBookmarksStore::WritePath(const ABObjectID& id, const SPathAttributes& path) {
    if (id.entity != EABEntity::Path || !WriteNode(id, path.name, path.date)) return false;
    BookmarksStatement update(db_.Handle(), "UPDATE Path SET type = ?, path = ? WHERE id = ?");
    update.Bind(path.type).Bind(path.path).Bind(id.row);
    return update.Run();
}

bool CBookmarksStore::Delete(const ABObjectID& id) {
    // Exists goes first, so an unknown id fails without opening a transaction. One statement then
    // removes the whole subtree: for a group, the cascade takes its Group row, its servers, their
    // paths and the entity rows of them all.
    if (!Exists(id) || !Edit()) return false;
    BookmarksStatement remove(db_.Handle(), "DELETE FROM TreeNode WHERE id = ?");
    remove.Bind(id.row);
    return remove.Run();
}

// --- Reading ---

bool CBookmarksStore::Exists(const ABObjectID& id) const {
    BookmarksStatement query(db_.Handle(), "SELECT 1 FROM TreeNode WHERE id = ? AND entity = ?");
    query.Bind(id.row).Bind(EntityName(id.entity));
    return query.Step();
}

std::optional<ABObjectID> CBookmarksStore::ParentOf(const ABObjectID& id) const {
    // The inner join yields no row when the parent is NULL, so a group has no parent. An entity
    // text that matches none of the three names below also gives nothing.
    BookmarksStatement query(db_.Handle(),
                             "SELECT p.id, p.entity FROM TreeNode t JOIN TreeNode p ON p.id = t.parent "
                             "WHERE t.id = ? AND t.entity = ?");
    query.Bind(id.row).Bind(EntityName(id.entity));
    if (!query.Step()) return std::nullopt;
    const std::string entity = query.Text(1).value_or("");
    for (EABEntity candidate : {EABEntity::Group, EABEntity::Server, EABEntity::Path})
        if (entity == EntityName(candidate)) return ABObjectID{candidate, query.Integer(0)};
    return std::nullopt;
}

std::optional<SGroupAttributes> CBookmarksStore::ReadGroup(const ABObjectID& id) const {
    if (id.entity != EABEntity::Group) return std::nullopt;
    // The join makes a node without its Group row count as missing. NULL flags and numbers read as
    // false and 0, while a NULL name or date stays unset.
    BookmarksStatement query(db_.Handle(),
                             "SELECT t.name, t.date, g.isSpecialGroup, g.isEditable, g.sortIndex "
                             "FROM TreeNode t JOIN \"Group\" g ON g.id = t.id WHERE t.id = ?");
    query.Bind(id.row);
    if (!query.Step()) return std::nullopt;
    SGroupAttributes group;
    group.name = query.Text(0);
    group.date = query.DateValue(1);
    group.isSpecialGroup = query.Flag(2);
    group.isEditable = query.Flag(3);
    group.sortIndex = query.Integer(4);
    return group;
}

std::optional<SServerAttributes> CBookmarksStore::ReadServer(const ABObjectID& id) const {
    if (id.entity != EABEntity::Server) return std::nullopt;
    BookmarksStatement query(db_.Handle(),
                             "SELECT t.name, t.date, s.address, s.user, s.password, s.rfolder, s.lfolder, "
                             "s.protocol, s.passive, s.protC, s.proxy, s.proxySet, s.proxyVal, s.keepAlive, "
                             "s.keepAliveVal, s.convertNN, s.chmod, s.chmodVal, s.osType, s.http, s.encoding, "
                             "s.getFilePath FROM TreeNode t JOIN Server s ON s.id = t.id WHERE t.id = ?");
    query.Bind(id.row);
    if (!query.Step()) return std::nullopt;
    SServerAttributes server;
    // Columns are read by position: name is 0, password 4, getFilePath 21. The reads must follow
    // the order of the SELECT above, because SQLite would convert a shifted column silently
    // instead of reporting it.
    int column = 0;
    server.name = query.Text(column++);
    server.date = query.DateValue(column++);
    server.address = query.Text(column++);
    server.user = query.Text(column++);
    server.password = query.Bytes(column++);
    server.rfolder = query.Text(column++);
    server.lfolder = query.Text(column++);
    server.protocol = query.Integer(column++);
    server.passive = query.Flag(column++);
    server.protC = query.Flag(column++);
    server.proxy = query.Integer(column++);
    server.proxySet = query.Flag(column++);
    server.proxyVal = query.Bytes(column++);
    server.keepAlive = query.Flag(column++);
    server.keepAliveVal = query.Integer(column++);
    server.convertNN = query.Flag(column++);
    server.chmod = query.Flag(column++);
    server.chmodVal = query.Integer(column++);
    server.osType = query.Integer(column++);
    server.http = query.Text(column++);
    server.encoding = query.Integer(column++);
    server.getFilePath = query.Text(column++);
    return server;
}

std::optional<SPathAttributes> CBookmarksStore::ReadPath(const ABObjectID& id) const {
    if (id.entity != EABEntity::Path) return std::nullopt;
    BookmarksStatement query(db_.Handle(),
                             "SELECT t.name, t.date, p.type, p.path FROM TreeNode t JOIN Path p ON p.id = t.id "
                             "WHERE t.id = ?");
    query.Bind(id.row);
    if (!query.Step()) return std::nullopt;
    SPathAttributes path;
    path.name = query.Text(0);
    path.date = query.DateValue(1);
    path.type = query.Text(2);
    path.path = query.Text(3);
    return path;
}

std::vector<ABObjectID> CBookmarksStore::Groups(std::int64_t minSortIndex) const {
    // Equal sortIndex values fall back to the id, which grows with each new node, so the older
    // group comes first. A NULL sortIndex fails the comparison and is left out.
    BookmarksStatement query(db_.Handle(),
                             "SELECT t.id FROM TreeNode t JOIN \"Group\" g ON g.id = t.id WHERE g.sortIndex >= ? "
                             "ORDER BY g.sortIndex, t.id");
    query.Bind(minSortIndex);
    std::vector<ABObjectID> groups;
    while (query.Step()) groups.push_back({EABEntity::Group, query.Integer(0)});
    return groups;
}

std::optional<ABObjectID> CBookmarksStore::GroupWithSortIndex(std::int64_t sortIndex) const {
    BookmarksStatement query(db_.Handle(),
                             "SELECT t.id FROM TreeNode t JOIN \"Group\" g ON g.id = t.id WHERE g.sortIndex = ? "
                             "ORDER BY t.id LIMIT 1");
    query.Bind(sortIndex);
    if (!query.Step()) return std::nullopt;
    return ABObjectID{EABEntity::Group, query.Integer(0)};
}

std::vector<ABObjectID> CBookmarksStore::Children(const ABObjectID& parent, EABEntity entity) const {
    BookmarksStatement query(db_.Handle(), "SELECT id FROM TreeNode WHERE parent = ? AND entity = ? ORDER BY id");
    query.Bind(parent.row).Bind(EntityName(entity));
    std::vector<ABObjectID> children;
    while (query.Step()) children.push_back({entity, query.Integer(0)});
    return children;
}

std::vector<ABObjectID> CBookmarksStore::ServersOf(const ABObjectID& group) const {
    if (group.entity != EABEntity::Group) return {};
    return Children(group, EABEntity::Server);
}

std::vector<ABObjectID> CBookmarksStore::PathsOf(const ABObjectID& server) const {
    if (server.entity != EABEntity::Server) return {};
    return Children(server, EABEntity::Path);
}

std::optional<ABObjectID> CBookmarksStore::FindServer(const SServerMatch& match) const {
    // Unset texts match unset values only (IS compares NULLs as equal).
    const char* sql = match.insideParent
                          ? "SELECT t.id FROM TreeNode t JOIN Server s ON s.id = t.id WHERE (? = 0 OR t.name IS ?) "
                            "AND s.address IS ? AND s.user IS ? AND t.parent = ? ORDER BY t.id LIMIT 1"
                          : "SELECT t.id FROM TreeNode t JOIN Server s ON s.id = t.id WHERE (? = 0 OR t.name IS ?) "
                            "AND s.address IS ? AND s.user IS ? AND t.parent IS NOT ? ORDER BY t.id LIMIT 1";
    BookmarksStatement query(db_.Handle(), sql);
    // Both texts take the same five parameters in this order. A false matchName is bound as 0,
    // which makes the first test true, so the name is not compared. IS NOT also lets through a
    // server whose parent is NULL, which an ordinary inequality would drop. Of several matches the
    // lowest id is taken.
    query.Bind(match.matchName).Bind(match.name).Bind(match.address).Bind(match.user).Bind(match.parent.row);
    if (!query.Step()) return std::nullopt;
    return ABObjectID{EABEntity::Server, query.Integer(0)};
}

std::optional<ABObjectID> CBookmarksStore::FindServerNamed(const std::string& name) const {
    // The name is compared with =, so a server without a name is never found; when several share
    // the name, the lowest id wins.
    BookmarksStatement query(db_.Handle(),
                             "SELECT t.id FROM TreeNode t JOIN Server s ON s.id = t.id WHERE t.name = ? "
                             "ORDER BY t.id LIMIT 1");
    query.Bind(name);
    if (!query.Step()) return std::nullopt;
    return ABObjectID{EABEntity::Server, query.Integer(0)};
}
