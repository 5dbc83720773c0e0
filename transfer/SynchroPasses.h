// The passes of command 36 over a synchronisation plan: the planned bytes
// are announced first (question 41), then local folders, local deletions
// and downloads, then the uploads by remote folder, then the remote
// deletions with what lies inside a folder before the folder. The first
// step that fails ends the run; what was not done stays in the plan.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineServices.h"
#include "transfer/SynchroDatabase.h"
#include "transfer/SynchroSteps.h"

class ZIziClient;

class CSynchroPasses {
public:
    // `memory` (may be null) learns what each done step left alike, for the account `server`.
    CSynchroPasses(ZIziClient& client, SynchroDatabase& database, const SSynchroOptions& options,
                   SynchroMemory* memory = nullptr, std::string server = {})
        : c(client), fDatabase(database), fOptions(options), fSteps(client, database, memory, std::move(server)) {}

    // True when every step of the plan was done.
    bool Run();

private:
    void AnnounceTotal();
    bool RunPass(SynchroDatabase::EPass pass);
    bool RunUploadPass();
    bool Stopped();

    ZIziClient& c;
    SynchroDatabase& fDatabase;
    const SSynchroOptions fOptions;
    CSynchroSteps fSteps;
};
