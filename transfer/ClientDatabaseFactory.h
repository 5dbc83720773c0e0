// The engine's client databases: the real resume table, segment database and
// folder synchronisation handed to engine clients through the factory of
// engine/EngineServices.h.
#pragma once

#include <memory>

#include "engine/EngineServices.h"

class ClientDatabaseFactory : public EngineDatabaseFactory {
public:
    std::unique_ptr<ResumeTableService> MakeResumeTable(const char* existingFile = nullptr) override;
    std::unique_ptr<SegmentDatabaseService> MakeSegmentDatabase() override;
    std::unique_ptr<SynchroDatabaseService> MakeSynchroDatabase() override;
};

// Installs a ClientDatabaseFactory for every engine client; the program and
// enginectl call it once at start.
void InstallClientDatabases();
