/*
 * Lists remote folders on worker threads, each with a client of its own, while the client's thread
 * goes on comparing. Queue puts paths into a shared queue and map; a worker takes the front path,
 * lists it without holding the lock and stores the outcome in the map, from where Take moves it
 * out. One lock guards queue, map and counters, and one condition variable wakes the workers and
 * the client's thread alike. Finish ends and joins the workers, and the destructor calls it too.
 */
#include "transfer/ListingsAhead.h"

#include <algorithm>

#include "engine/FtpClient.h"

CListingsAhead::CListingsAhead(ZIziClient& client, SSwitches switches, int connections)
    : c(client), fSwitches(switches), fConnections(std::max(0, connections)), fLogin(sameaccount::LoginOf(client)) {}

int CListingsAhead::Finish() {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fStop = true;
    }
    fChanged.notify_all();
    if (c.UserStopRequest() || c.fError != FtpNoErr)
        for (const auto& helper : fHelpers) helper->DisconnectRequest().Set(true);
    // Joined without the lock, which each worker needs to store its last outcome and leave. A
    // second call finds no threads and returns the same count.
    for (std::thread& thread : fThreads) thread.join();
    fThreads.clear();
    std::lock_guard<std::mutex> guard(fLock);
    return fLoggedIn;
}

void CListingsAhead::Open() {
    fOpened = true;
    for (int i = 0; i < fConnections; ++i) {
        // Everything the client's connection was made with, and what it prefers of listings.
        std::unique_ptr<ZIziClient> helper = sameaccount::MakeLike(c);
        // The raw pointer stays good while fHelpers grows, since only the unique_ptr moves, and
        // Finish joins the threads before the helpers are destroyed.
        ZIziClient* working = helper.get();
        fHelpers.push_back(std::move(helper));
        fThreads.emplace_back([this, working] { Work(working); });
    }
}

void CListingsAhead::Queue(const std::vector<std::string>& folders) {
    if (folders.empty()) return;
    {
        std::lock_guard<std::mutex> guard(fLock);
        // Until the connections are open, a call with 7 folders records nothing, so Take returns
        // false for them; afterwards even a single folder is queued.
        if (!fOpened && folders.size() < kFewestFolders) return;
        // Asked for before anything queued earlier: the comparison goes down first.
        std::vector<std::string> fresh;
        for (const std::string& folder : folders)
            if (fFolders.emplace(folder, SFolder{}).second) fresh.push_back(folder);
        fQueue.insert(fQueue.begin(), fresh.begin(), fresh.end());
    }
    if (!fOpened) Open();
    fChanged.notify_all();
}

bool CListingsAhead::Take(const std::string& folder, CFileInfoList* listing) {
    std::unique_lock<std::mutex> held(fLock);
    const auto found = fFolders.find(folder);
    if (found == fFolders.end()) return false;
    if (found->second.state == EState::kQueued) {
        // Nobody began it: the client's own connection is as quick.
        fQueue.erase(std::find(fQueue.begin(), fQueue.end(), folder));
        fFolders.erase(found);
        return false;
    }
    // The iterator survives the wait: inserting or erasing other map entries leaves it valid, and
    // a worker erases only an entry marked as dropped.
    fChanged.wait(held, [&] { return found->second.state != EState::kListing; });
    const bool listed = found->second.state == EState::kListed;
    if (listed) {
        *listing = std::move(found->second.listing);
        // Only listed folders are counted, so a failed one gives back no place; the notification
        // below wakes a worker held at the limit.
        --fAhead;
    }
    fFolders.erase(found);
    held.unlock();
    fChanged.notify_all();
    return listed;
}

void CListingsAhead::Drop(const std::vector<std::string>& folders) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (const std::string& folder : folders) {
            const auto found = fFolders.find(folder);
            if (found == fFolders.end()) continue;
            switch (found->second.state) {
                case EState::kQueued:
                    fQueue.erase(std::find(fQueue.begin(), fQueue.end(), folder));
                    fFolders.erase(found);
                    break;
                // The worker still looks this entry up when it is done. Erased here, it would be
                // made anew there and hold a place under the limit with nobody to take it.
                case EState::kListing: found->second.dropped = true; break;
                case EState::kListed:
                    --fAhead;
                    fFolders.erase(found);
                    break;
                case EState::kFailed: fFolders.erase(found); break;
            }
        }
    }
    fChanged.notify_all();
}

bool CListingsAhead::NextFolder(std::unique_lock<std::mutex>& held, std::string* folder) {
    fChanged.wait(held, [&] { return fStop || (!fQueue.empty() && fAhead < kAheadLimit); });
    // Stopping wins over a filled queue: folders not yet begun are left unlisted.
    if (fStop) return false;
    *folder = fQueue.front();
    fQueue.pop_front();
    fFolders[*folder].state = EState::kListing;
    return true;
}

void CListingsAhead::Work(ZIziClient* helper) {
    // A connection the server turns away (a limit of connections) simply takes no part.
    const bool in = sameaccount::LogIn(*helper, fLogin);
    std::unique_lock<std::mutex> held(fLock);
    if (in) ++fLoggedIn;
    std::string folder;
    while (in && NextFolder(held, &folder)) {
        held.unlock();
        CFileInfoList listing;
        const bool listed = helper->CwdToList(folder.c_str()) &&
                            helper->DoList(&listing, fSwitches.hidden, fSwitches.links, fSwitches.resolve, nullptr,
                                           false);
        held.lock();
        SFolder& entry = fFolders[folder];
        if (entry.dropped) {
            fFolders.erase(folder);
        } else if (listed) {
            entry.listing = std::move(listing);
            entry.state = EState::kListed;
            ++fAhead;
        } else {
            // The client lists it itself, and says why it cannot when it cannot either.
            entry.state = EState::kFailed;
        }
        fChanged.notify_all();
        // A connection refused one folder is not trusted with the next.
        if (!listed) break;
    }
    held.unlock();
    fChanged.notify_all();
    if (helper->Connected().Get()) (void)helper->Disconnect();
}
