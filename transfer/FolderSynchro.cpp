#include "transfer/FolderSynchro.h"

#include "engine/FtpClient.h"
#include "transfer/FolderComparison.h"
#include "transfer/SynchroPasses.h"

void CFolderSynchro::SetSpecial(const char* name, const char* value) {
    if (name && value) fDatabase.SetSpecial(name, value);
}

bool CFolderSynchro::Open(ZIziClient& client) {
    if (fDatabase.IsOpen() || fDatabase.Create(fFolder)) return true;
    client.fError = FtpInitErr;
    return false;
}

bool CFolderSynchro::Compare(ZIziClient& client, const std::string& localFolder, const std::string& remoteFolder,
                             const SSynchroOptions& options, STotals* totals) {
    if (!Open(client)) return false;
    if (!fDatabase.Clear()) {
        client.fError = FtpInitErr;
        return false;
    }
    CFolderComparison comparison(client, fDatabase, options);
    bool compared = false;
    // One transaction: thousands of small rows are written once.
    const bool written = fDatabase.InTransaction([&] {
        compared = comparison.Run(localFolder, remoteFolder, totals);
        return true;
    });
    // Half a comparison is no plan: nothing of it may be carried out.
    if (!compared || !written) {
        if (compared) client.fError = FtpInitErr;
        (void)fDatabase.Clear();
        if (totals) *totals = STotals{};
        return false;
    }
    return true;
}

bool CFolderSynchro::Execute(ZIziClient& client, const SSynchroOptions& options) {
    // Nothing compared yet is an empty plan.
    if (!Open(client)) return false;
    CSynchroPasses passes(client, fDatabase, options);
    return passes.Run();
}

void CFolderSynchro::DeleteDatabase() { fDatabase.Delete(); }
