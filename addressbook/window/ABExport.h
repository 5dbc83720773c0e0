// Export of the address book: a consistent copy of the store file, taken
// with SQLite's backup API over a connection of its own (so a save under way
// never shows half-written), written into a private temporary file beside
// the chosen name and renamed over it only once complete. Whatever exists
// at that name stays until the copy replaces it; nothing is removed first.
#pragma once

#include <string>

struct SExportResult {
    bool ok = false;
    std::string error;  // what failed, in words, for the alert
};

// `waitForLocks`: how long to wait for a writer's lock on the store.
SExportResult ExportStore(const std::string& storePath, const std::string& targetPath, int waitForLocksMs = 5000);
