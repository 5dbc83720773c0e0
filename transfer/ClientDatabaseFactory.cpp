// Hands the engine its client databases.
#include "transfer/ClientDatabaseFactory.h"

#include "transfer/FolderSynchro.h"
#include "transfer/ResumeTable.h"
#include "transfer/SegmentStore.h"

// A fresh file is made on the table's first use, in the client database
// folder; a resumed job's own file is opened as it is.
std::unique_ptr<ResumeTableService> ClientDatabaseFactory::MakeResumeTable(const char* existingFile) {
    if (existingFile != nullptr && *existingFile != '\0') return std::make_unique<ResumeTable>(existingFile);
    return std::make_unique<ResumeTable>();
}

std::unique_ptr<SegmentDatabaseService> ClientDatabaseFactory::MakeSegmentDatabase() {
    auto store = std::make_unique<SegmentStore>();
    // A store that cannot be opened has reported why; the client then runs
    // without resume rows.
    if (!store->Open()) return nullptr;
    return store;
}

// The file is made when the client first compares folders.
std::unique_ptr<SynchroDatabaseService> ClientDatabaseFactory::MakeSynchroDatabase() {
    return std::make_unique<CFolderSynchro>();
}

void InstallClientDatabases() {
    SetEngineDatabaseFactory(std::make_shared<ClientDatabaseFactory>());
}
