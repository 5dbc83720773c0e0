// What a queue's single-file uploads into one server folder know of that folder: it is
// listed once, by the first upload the queue sends there in its run, and every later
// upload into it asks this listing about its name and part instead of the server, so a
// row costs the server its transfer and rename only.
//
// A name an upload of the run wrote is asked about on the server again (its size and date
// are the server's to tell); any upload there that fails or stops leaves the folder to the
// server's answers for the rest of the run. Shared by the queue's connections.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/XFileInfo.h"

class CUploadNames {
public:
    enum class EAnswer { kFound, kAbsent, kAskServer };

    // The folder's key: the same server login and folder.
    static std::string Key(const char* address, const char* user, const char* folder);

    // True when the caller is the one to list the folder (nobody has, or is doing so).
    bool Claim(const std::string& key);
    // The claimed folder's listing; Give up instead when it could not be taken.
    void Store(const std::string& key, CFileInfoList& listing);
    // What the listing says about `name`; kAskServer while there is none to use.
    EAnswer Find(const std::string& key, const char* name, FileInfoClass& entry) const;
    // An upload put `name` in place (and used or replaced `part`): the server tells about both.
    void Sent(const std::string& key, const std::string& name, const std::string& part);
    // Something went wrong in the folder: nothing more is answered from the listing.
    void GiveUp(const std::string& key);

private:
    enum class EState { kTaking, kReady, kGivenUp };
    struct SFolder {
        EState state = EState::kTaking;
        std::unordered_map<std::string, FileInfoClass> listed;
        std::unordered_set<std::string> sent;
    };
    mutable std::mutex fMutex;
    std::map<std::string, SFolder> fFolders;
};
