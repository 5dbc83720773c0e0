// ZIziClient's use of its neighbouring services: the resume table, the
// segment database and the synchronisation database. A client without one
// of them does nothing for its operations.
#include "engine/FtpClient.h"

namespace {

// The recorded path, in the form the resume table stores.
XString JoinPath(const XString& folder, const char* name) {
    return XString(ResumeTableService::ItemPath(folder.c_str(), name ? name : "").c_str());
}

// A client without its own database takes one from the installed factory on
// first use (the resume file it was given, when there is one); without a
// factory (tests, tools) it goes on without.
ResumeTableService* EnsureResumeTable(std::unique_ptr<ResumeTableService>& table, const XString& existingFile) {
    if (!table)
        if (std::shared_ptr<EngineDatabaseFactory> factory = GetEngineDatabaseFactory())
            table = factory->MakeResumeTable(existingFile.c_str());
    return table.get();
}

SegmentDatabaseService* EnsureSegmentDatabase(std::unique_ptr<SegmentDatabaseService>& database) {
    if (!database)
        if (std::shared_ptr<EngineDatabaseFactory> factory = GetEngineDatabaseFactory())
            database = factory->MakeSegmentDatabase();
    return database.get();
}

SynchroDatabaseService* EnsureSynchroDatabase(std::unique_ptr<SynchroDatabaseService>& database) {
    if (!database)
        if (std::shared_ptr<EngineDatabaseFactory> factory = GetEngineDatabaseFactory())
            database = factory->MakeSynchroDatabase();
    return database.get();
}

}  // namespace

void ZIziClient::SetResumeTable(std::unique_ptr<ResumeTableService> table) {
    fResumeTable = std::move(table);
}

void ZIziClient::SetSegmentDatabase(std::unique_ptr<SegmentDatabaseService> database) {
    fSegmentDatabase = std::move(database);
}

void ZIziClient::SetSynchroDatabase(std::unique_ptr<SynchroDatabaseService> database) {
    fSynchroDatabase = std::move(database);
}

void ZIziClient::ClearDatabaseTM() {
    if (fResumeTable) fResumeTable->ClearAll();
}

void ZIziClient::DeleteDatabaseTM() {
    if (fResumeTable) fResumeTable->DeleteDatabase();
    fResumeTable.reset();
    fResumeDatabasePath = "";
}

void ZIziClient::StoreFileNameForTM(XString folder, const char* name, bool isFolder) {
    if (ResumeTableService* table = EnsureResumeTable(fResumeTable, fResumeDatabasePath))
        table->StoreFileName(JoinPath(folder, name).c_str(), isFolder);
}

void ZIziClient::FileTransferedTM(int state, unsigned long long size) {
    if (ResumeTableService* table = EnsureResumeTable(fResumeTable, fResumeDatabasePath))
        table->FileTransfered(state, size);
}

bool ZIziClient::IsFileNameInTMFile(XString folder, const char* name, int* state) {
    ResumeTableService* table = EnsureResumeTable(fResumeTable, fResumeDatabasePath);
    return table && table->IsFileNameIn(JoinPath(folder, name).c_str(), state);
}

SegmentDatabaseService* ZIziClient::GetSegDB(bool open) {
    return open ? EnsureSegmentDatabase(fSegmentDatabase) : fSegmentDatabase.get();
}

void ZIziClient::DeleteDatabaseSynchro() {
    if (fSynchroDatabase) fSynchroDatabase->DeleteDatabase();
    fSynchroDatabase.reset();
}

void ZIziClient::SynchroDBSetSpecial(const char* name, const char* value) {
    if (fSynchroDatabase) fSynchroDatabase->SetSpecial(name, value);
}

SynchroDatabaseService* ZIziClient::GetSynchroDB(bool open) {
    return open ? EnsureSynchroDatabase(fSynchroDatabase) : fSynchroDatabase.get();
}

bool ZIziClient::Synchronize() {
    SynchroDatabaseService* database = GetSynchroDB(true);
    // Without the program's synchronisation there is no plan to carry out.
    if (!database) return NotBuiltYet();
    fError = FtpNoErr;
    return database->Execute(*this, fSynchroOptions);
}
