// The client's forwarders to the cache-file formats and the file-name
// templates, which need no more of the client than its converters, its
// connection and its cache.
#include "engine/FtpClient.h"
#include "engine/OfflineFiles.h"

bool ZIziClient::WriteOffline(CFileInfoList* list, std::FILE* file) { return OfflineFiles::WriteOffline(list, file); }

bool ZIziClient::ReadOffline(CFileInfoList* list, std::FILE* file) {
    return OfflineFiles::ReadOffline(list, file, [this](FileInfoClass& entry) { ShowFileName(entry); });
}

XString ZIziClient::OfflineListName(const char* folder) {
    return OfflineFiles::OfflineListName(GetOB(), fLink.connected.Get(), fLink.address.c_str(), fLink.userName.c_str(), folder);
}

char* ZIziClient::StrTokR(char** cursor, const char* separators) { return OfflineFiles::StrTokR(cursor, separators); }

void ZIziClient::PrepareFileNameTemplates(std::unique_ptr<SDir>& list, const char* text) {
    NameTemplates::PrepareFileNameTemplates(list, text);
}

bool ZIziClient::MatchFileNameTemplates(const SDir* list, const char* name) {
    return NameTemplates::MatchFileNameTemplates(list, name);
}

bool ZIziClient::MatchFileNameTemplates(const SDir* list, const plat::UString* name) {
    return NameTemplates::MatchFileNameTemplates(list, name, fLink.localConverter.get());
}

void ZIziClient::RemoveFileNameTemplates(std::unique_ptr<SDir>& list) { NameTemplates::RemoveFileNameTemplates(list); }
