// The listings of a comparison's remote folders, read ahead on a few more
// connections to the same account while the comparison works on the
// folders before them. The comparison still takes each listing in its own
// order, and lists on its own connection any folder no other connection
// has begun, so its result and its order are those of one connection; a
// server that takes no more connections (or refuses one of them a folder)
// leaves the work to the client's own.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/XFileInfo.h"
#include "engine/ListingSwitches.h"
#include "transfer/SameAccount.h"

class ZIziClient;

class CListingsAhead {
public:
    // Connections beside the client's own, at most.
    static constexpr int kConnections = 4;
    // Fewer folders to come than this are listed on the client's connection alone: logging
    // more connections in takes longer than listing them.
    static constexpr std::size_t kFewestFolders = 8;
    // Listings read and not yet taken, at most; a connection waits beyond.
    static constexpr std::size_t kAheadLimit = 64;

    // How each folder is listed, as the client lists it.
    struct SSwitches {
        bool3 hidden = kSwitchOff;
        bool3 links = kSwitchOn;
        bool3 resolve = kSwitchOff;
    };

    CListingsAhead(ZIziClient& client, SSwitches switches, int connections = kConnections);
    ~CListingsAhead() { (void)Finish(); }
    CListingsAhead(const CListingsAhead&) = delete;
    CListingsAhead& operator=(const CListingsAhead&) = delete;

    // The folders (absolute paths) the client asks for next, in that order, before any
    // queued earlier. The connections are opened once enough folders are to come.
    void Queue(const std::vector<std::string>& folders);
    // True with `listing` filled when another connection listed `folder` (one listing it is
    // waited for); false when the client is to list it itself.
    bool Take(const std::string& folder, CFileInfoList* listing);
    // Forgets the folders of a Queue the client did not ask for after all.
    void Drop(const std::vector<std::string>& folders);
    // Ends the connections (a listing under way is cut short when the client stopped or
    // failed); how many of them logged in.
    int Finish();

private:
    enum class EState { kQueued, kListing, kListed, kFailed };
    struct SFolder {
        EState state = EState::kQueued;
        bool dropped = false;  // listed for nobody: forgotten once it is read
        CFileInfoList listing;
    };
    void Open();
    void Work(ZIziClient* helper);
    // Under the lock: the next folder to list, or false when the connection is to end.
    bool NextFolder(std::unique_lock<std::mutex>& held, std::string* folder);

    ZIziClient& c;
    const SSwitches fSwitches;
    const int fConnections;
    const sameaccount::SLogin fLogin;

    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<std::string> fQueue;
    std::map<std::string, SFolder> fFolders;
    std::size_t fAhead = 0;  // listed and not yet taken
    bool fStop = false;
    bool fOpened = false;
    int fLoggedIn = 0;
    std::vector<std::unique_ptr<ZIziClient>> fHelpers;
    std::vector<std::thread> fThreads;
};
