// The tables of the address book's store.
#pragma once

namespace bookmarks {

// Runs on every opening; keeps existing tables and rows.
extern const char* const kCreateTables;

}  // namespace bookmarks
