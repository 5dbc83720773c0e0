#include "transfer/FolderSynchro.h"

#include "engine/FtpClient.h"
#include "transfer/FolderComparison.h"
#include "transfer/SynchroPasses.h"

void CFolderSynchro::SetSpecial(const char* name, const char* value) {
    if (name && value) fDatabase.SetSpecial(name, value);
}

bool CFolderSynchro::Open(ZIziClient& client) {
    if (!fDatabase.IsOpen() && !fDatabase.Create(fFolder)) {
        client.fError = FtpInitErr;
        return false;
    }
    // Without its memory a run still compares by dates; it only cannot tell
    // what changed since the last one.
    if (!fMemory.IsOpen() && !fMemory.Open(fFolder))
        client.SendToTranscript("The synchronisation memory cannot be opened; dates alone decide.\r", kRTFNotice);
    return true;
}

std::string CFolderSynchro::ServerKey(const ZIziClient& client) {
    const CServerInfo* record = client.GetServerInfo();
    std::string key = std::to_string(const_cast<ZIziClient&>(client).ClientType()) + "\n";
    if (record) key += record->addr.str() + "\n" + record->user.str();
    return key;
}

bool CFolderSynchro::Compare(ZIziClient& client, const std::string& localFolder, const std::string& remoteFolder,
                             const SSynchroOptions& options, STotals* totals) {
    if (!Open(client)) return false;
    if (options.direction == SSynchroOptions::EDirection::kBoth && options.deleteLoneItems) {
        // Both ways, what one side lacks is copied from the other: nothing is "alone" to remove.
        client.SendToTranscript("Removing what one side holds alone cannot be combined with copying both ways.\r",
                                kRTFWarning);
        client.fError = FtpInitErr;
        return false;
    }
    if (!fDatabase.Clear()) {
        client.fError = FtpInitErr;
        return false;
    }
    CFolderComparison comparison(client, fDatabase, options, fMemory.IsOpen() ? &fMemory : nullptr,
                                 ServerKey(client));
    bool compared = false;
    // One transaction: thousands of small rows are written once.
    const bool written = fDatabase.InTransaction([&] {
        const auto compare = [&] {
            compared = comparison.Run(localFolder, remoteFolder, totals);
            return true;
        };
        // What the memory learns along the way is kept even from a comparison that stops.
        if (fMemory.IsOpen()) (void)fMemory.InTransaction(compare);
        else (void)compare();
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
    CSynchroPasses passes(client, fDatabase, options, fMemory.IsOpen() ? &fMemory : nullptr, ServerKey(client));
    return passes.Run();
}

void CFolderSynchro::DeleteDatabase() { fDatabase.Delete(); }
