// The folder synchronisation a client is given (SynchroDatabaseService):
// its own database file, made on first use, the comparison that replaces
// the plan and the passes that carry it out, and the memory of what the
// last run left alike, kept from one run and one client to the next.
#pragma once

#include <string>

#include "engine/EngineServices.h"
#include "transfer/SynchroDatabase.h"
#include "transfer/SynchroMemory.h"

class CFolderSynchro : public SynchroDatabaseService {
public:
    // `folder`: where the database file is made; empty, the client database folder.
    explicit CFolderSynchro(std::string folder = {}) : fFolder(std::move(folder)) {}
    ~CFolderSynchro() override = default;

    void SetSpecial(const char* name, const char* value) override;
    bool Compare(ZIziClient& client, const std::string& localFolder, const std::string& remoteFolder,
                 const SSynchroOptions& options, STotals* totals) override;
    bool Execute(ZIziClient& client, const SSynchroOptions& options) override;
    void DeleteDatabase() override;

    // The database, for readers of what a comparison recorded.
    SynchroDatabase& Database() { return fDatabase; }
    SynchroMemory& Memory() { return fMemory; }

    // The account the memory's pairs belong to: protocol, address and user.
    static std::string ServerKey(const ZIziClient& client);

private:
    bool Open(ZIziClient& client);

    std::string fFolder;
    SynchroDatabase fDatabase;
    SynchroMemory fMemory;
};
