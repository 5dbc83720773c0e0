/*
 * Keeps one record per folder key, under one mutex, and moves it from taking to ready or given up.
 * Claim creates the record, Store fills it, and Find answers from it only while it is ready.
 * Records are never removed, so a key can be claimed only once.
 */
#include "engine/StoreNames.h"

std::string CUploadNames::Key(const char* address, const char* user, const char* folder) {
    std::string key = address ? address : "";
    key += '\n';
    key += user ? user : "";
    key += '\n';
    key += folder ? folder : "";
    return key;
}

bool CUploadNames::Claim(const std::string& key) {
    std::lock_guard lock(fMutex);
    return fFolders.try_emplace(key).second;
}

void CUploadNames::Store(const std::string& key, CFileInfoList& listing) {
    std::lock_guard lock(fMutex);
    const auto found = fFolders.find(key);
    // A GiveUp that comes while the listing is being taken wins: the late listing is dropped.
    if (found == fFolders.end() || found->second.state != EState::kTaking) return;
    SFolder& folder = found->second;
    FileInfoClass* entry = nullptr;
    int index = 0;
    while (listing.Get(entry, index))
        if (entry) folder.listed.try_emplace(entry->name.c_str(), *entry);
    folder.state = EState::kReady;
}

CUploadNames::EAnswer CUploadNames::Find(const std::string& key, const char* name, FileInfoClass& entry) const {
    std::lock_guard lock(fMutex);
    const auto found = fFolders.find(key);
    if (!name || found == fFolders.end() || found->second.state != EState::kReady) return EAnswer::kAskServer;
    const SFolder& folder = found->second;
    // Comes before the lookup because the listing may predate the upload.
    if (folder.sent.count(name)) return EAnswer::kAskServer;
    const auto listed = folder.listed.find(name);
    if (listed == folder.listed.end()) return EAnswer::kAbsent;
    entry = listed->second;
    return EAnswer::kFound;
}

void CUploadNames::Sent(const std::string& key, const std::string& name, const std::string& part) {
    std::lock_guard lock(fMutex);
    const auto found = fFolders.find(key);
    if (found == fFolders.end()) return;
    // Noted in any state, so a name sent during kTaking still counts once the listing is ready.
    found->second.sent.insert(name);
    if (!part.empty()) found->second.sent.insert(part);
}

void CUploadNames::GiveUp(const std::string& key) {
    std::lock_guard lock(fMutex);
    // Creates the record for an unclaimed key, so a later Claim returns false.
    fFolders[key].state = EState::kGivenUp;
}
