// Operations of ZIziClient that later work fills in. Until then each one
// reports "not built yet" through FtpInitErr and fails, so a command that
// reaches one ends with an error instead of a false success.
#include "engine/FtpClient.h"

bool ZIziClient::GetListing(bool, CFileInfoList*, std::FILE*, const char*, const char*) {
    return NotBuiltYet();
}
bool ZIziClient::List(CFileInfoList*, const char*, bool) { return NotBuiltYet(); }
bool ZIziClient::List2(CFileInfoList*, bool) { return NotBuiltYet(); }
bool ZIziClient::Cdup() { return NotBuiltYet(); }
bool ZIziClient::Mkd(const char*) { return NotBuiltYet(); }
bool ZIziClient::GetFiles(bool) { return NotBuiltYet(); }
bool ZIziClient::PutFiles(bool) { return NotBuiltYet(); }
bool ZIziClient::MoveFiles() { return NotBuiltYet(); }
bool ZIziClient::RemoveFiles() { return NotBuiltYet(); }
bool ZIziClient::RenameFile(const char*, const char*, bool) { return NotBuiltYet(); }
bool ZIziClient::ChangePerm(const char*, const char*) { return NotBuiltYet(); }
bool ZIziClient::ChangeOG() { return NotBuiltYet(); }
bool ZIziClient::ChangeMultiPermForList(CFileInfoList*, bool, bool&) { return NotBuiltYet(); }
bool ZIziClient::ChangeAttrFor(FileInfoClass*, bool&) { return NotBuiltYet(); }
bool ZIziClient::GetFileSize() { return NotBuiltYet(); }
bool ZIziClient::DoList(CFileInfoList*, bool3, bool3, bool3, const char*, bool) {
    return NotBuiltYet();
}
bool ZIziClient::Dele(const char*) { return NotBuiltYet(); }
bool ZIziClient::Rmd(const char*) { return NotBuiltYet(); }
bool ZIziClient::GetSize(const char*, unsigned long long&) { return NotBuiltYet(); }
bool ZIziClient::CheckLink(const char*, const char*, int&, XString&, std::FILE*) {
    return NotBuiltYet();
}
bool ZIziClient::SendFullDirectory(const plat::FSSpec*, XString, bool, bool, unsigned long long&) {
    return NotBuiltYet();
}
bool ZIziClient::SendFilesFromList(CFileInfoList*, CFileInfoList*, const XString*) {
    return NotBuiltYet();
}
bool ZIziClient::CdOrMdAndCd(bool&, XString, XString&) { return NotBuiltYet(); }
bool ZIziClient::TryToSendFile(const plat::FSSpec*, const plat::UString*, char*, bool,
                               unsigned long long, bool, const char*) {
    return NotBuiltYet();
}
bool ZIziClient::SendFile(const plat::FSSpec*, const plat::UString*, char*, unsigned long long) {
    return NotBuiltYet();
}
bool ZIziClient::RetriveFile(const char*, const plat::UString*, const plat::FSRef*, const char*,
                             unsigned long long, bool, const plat::UTCDateTime*, const char*) {
    return NotBuiltYet();
}
bool ZIziClient::RetriveFilesFromList(CFileInfoList*, const plat::FSRef*, int,
                                      const plat::UString*, const char*, bool) {
    return NotBuiltYet();
}
unsigned long long ZIziClient::GetTotalFilesSize(CFileInfoList*, int, bool* complete,
                                                 plat::FSRef*, const char*, int*,
                                                 unsigned long long*) {
    // Nothing was counted: the count is not complete.
    if (complete) *complete = false;
    NotBuiltYet();
    return 0;
}
bool ZIziClient::RetriveSegment() { return NotBuiltYet(); }

bool ZIziClient::GetLinkSize(const char*, unsigned long long*, bool*, plat::FSRef*,
                             unsigned long long*) {
    return NotBuiltYet();
}
bool ZIziClient::GetMultiLinkSize() { return NotBuiltYet(); }
bool ZIziClient::FindFile() { return NotBuiltYet(); }
bool ZIziClient::ChangeMultiPerm() { return NotBuiltYet(); }
bool ZIziClient::DefPerm() { return NotBuiltYet(); }
bool ZIziClient::GetSynchronizationList() { return NotBuiltYet(); }
bool ZIziClient::Synchronize() { return NotBuiltYet(); }
bool ZIziClient::SiteToSite() { return NotBuiltYet(); }
bool ZIziClient::STSGetFiles(bool) { return NotBuiltYet(); }
