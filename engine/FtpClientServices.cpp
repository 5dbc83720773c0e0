// ZIziClient's use of its neighbouring services: the resume table, the
// segment database and the synchronisation database. A client without one
// of them does nothing for its operations.
#include "engine/FtpClient.h"

namespace {

// The recorded path: the folder text, then "/" and the name when one is given.
XString JoinPath(const XString& folder, const char* name) {
    XString path = folder;
    if (name && *name) {
        path += '/';
        path += name;
    }
    return path;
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
    if (fResumeTable) fResumeTable->StoreFileName(JoinPath(folder, name).c_str(), isFolder);
}

void ZIziClient::FileTransferedTM(int state, unsigned long long size) {
    if (fResumeTable) fResumeTable->FileTransfered(state, size);
}

bool ZIziClient::IsFileNameInTMFile(XString folder, const char* name, int* state) {
    return fResumeTable && fResumeTable->IsFileNameIn(JoinPath(folder, name).c_str(), state);
}

SegmentDatabaseService* ZIziClient::GetSegDB(bool /*open: the real database opens itself*/) {
    return fSegmentDatabase.get();
}

void ZIziClient::DeleteDatabaseSynchro() {
    if (fSynchroDatabase) fSynchroDatabase->DeleteDatabase();
    fSynchroDatabase.reset();
}

void ZIziClient::SynchroDBSetSpecial(const char* name, const char* value) {
    if (fSynchroDatabase) fSynchroDatabase->SetSpecial(name, value);
}
