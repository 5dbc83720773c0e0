// The steps of a synchronisation plan, each carried out through the
// client's own operations (the download and upload commands' operations,
// deletion, renaming): a local folder made, a local or remote item removed,
// a file downloaded, and uploads gathered per remote folder and sent as one
// upload. A step that is done leaves the plan; one that is not stays in it.
// Local files keep their dates: what a step leaves alike is remembered
// instead, so that the next comparison knows the pair as unchanged.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "transfer/SynchroDatabase.h"
#include "transfer/SynchroConnections.h"
#include "transfer/SynchroMemory.h"

class ZIziClient;

class CSynchroSteps {
public:
    CSynchroSteps(ZIziClient& client, SynchroDatabase& database, SynchroMemory* memory = nullptr,
                  std::string server = {}, int connections = CSynchroConnections::kConnections)
        : c(client), fDatabase(database), fMemory(memory), fServer(std::move(server)), fConnections(connections) {}

    // Carries out one row of the plan; uploads, and over FTP downloads, are only gathered (see
    // SendUploads, SendDownloads). False when the step failed; the client's error says why.
    bool Execute(const SynchroDatabase::SAction& row);
    // Downloads the files gathered so far, over several connections at once.
    bool SendDownloads();
    // Sends the uploads gathered so far: over several connections at once where the downloads
    // would use them, otherwise each remote folder's as one upload on the client's connection.
    bool SendUploads();

private:
    bool MakeLocalFolder(const SynchroDatabase::SAction& row);
    bool DeleteLocal(const SynchroDatabase::SAction& row);
    bool DeleteRemote(const SynchroDatabase::SAction& row);
    bool Download(const SynchroDatabase::SAction& row);
    // Fetches the row's file on `on` (the client's connection or another to the same account),
    // beside its final name and renamed once whole.
    bool Fetch(ZIziClient& on, const SynchroDatabase::SAction& row);
    // A download that arrived: remembered, then struck off the plan.
    bool Noted(const SynchroDatabase::SAction& row);
    bool GatherUpload(const SynchroDatabase::SAction& row);
    // Sends `rows`, all bound for one remote folder, as one upload on `on`; each is noted under
    // `shared` when other connections send beside it.
    bool Send(ZIziClient& on, const std::vector<SynchroDatabase::SAction>& rows, std::mutex* shared);
    // A sent copy takes its name on `on`.
    bool PlaceUpload(ZIziClient& on, const SynchroDatabase::SAction& row, std::mutex* shared);
    // The transcript's count of the other connections that moved files.
    void SayHelped(int helped, const char* moved);
    // The pairs a done step left alike; a sent copy is known by its size until it is listed.
    void RememberDownload(const SynchroDatabase::SAction& row);
    void RememberUpload(ZIziClient& on, const SynchroDatabase::SAction& row);
    void RememberSent(const std::string& remote, const std::string& local);
    bool Done(const SynchroDatabase::SAction& row);
    // The name `localName` takes on the server, in its encoding (through `on`'s converter).
    static std::string RemoteName(ZIziClient& on, const std::string& localName);
    // Rate and time left leave out the time a deletion took.
    void LeaveOutOfRate(double started);

    ZIziClient& c;
    SynchroDatabase& fDatabase;
    SynchroMemory* fMemory;
    std::string fServer;
    // Connections beside the client's own for the downloads and the uploads.
    const int fConnections;
    std::vector<SynchroDatabase::SAction> fDownloads;
    // In the pass's order: by remote folder.
    std::vector<SynchroDatabase::SAction> fUploads;
};
