#include "addressbook/BookmarksSchema.h"

namespace bookmarks {

// Row ids never come back after a deletion (AUTOINCREMENT), so an object's
// URI kept elsewhere can only ever name that object. Deleting a node deletes
// its own entity row and every node below it.
const char* const kCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS TreeNode (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  entity TEXT NOT NULL,
  name TEXT,
  date REAL,
  parent INTEGER REFERENCES TreeNode(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS "Group" (
  id INTEGER PRIMARY KEY REFERENCES TreeNode(id) ON DELETE CASCADE,
  isSpecialGroup INTEGER,
  isEditable INTEGER,
  sortIndex INTEGER
);
CREATE TABLE IF NOT EXISTS Server (
  id INTEGER PRIMARY KEY REFERENCES TreeNode(id) ON DELETE CASCADE,
  address TEXT,
  user TEXT,
  password BLOB,
  rfolder TEXT,
  lfolder TEXT,
  protocol INTEGER,
  passive INTEGER,
  protC INTEGER,
  proxy INTEGER,
  proxySet INTEGER,
  proxyVal BLOB,
  keepAlive INTEGER,
  keepAliveVal INTEGER,
  convertNN INTEGER,
  chmod INTEGER,
  chmodVal INTEGER,
  osType INTEGER,
  http TEXT,
  encoding INTEGER,
  getFilePath TEXT
);
CREATE TABLE IF NOT EXISTS Path (
  id INTEGER PRIMARY KEY REFERENCES TreeNode(id) ON DELETE CASCADE,
  type TEXT,
  path TEXT
);
CREATE INDEX IF NOT EXISTS TreeNodeByParent ON TreeNode(parent);
)sql";

}  // namespace bookmarks
