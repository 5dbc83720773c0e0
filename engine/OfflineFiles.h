// The files of the offline listing cache as the engine writes and reads them:
// record listings (one "`name`user`time`size`attributes`" line per entry)
// for the protocols without a text listing, link-name files (one name per
// line, the links that lead to folders) and the lookup of a folder's cached
// listing file. The client forwards to these, passing what they need of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "core/CString.h"
#include "core/XFileInfo.h"
#include "core/XString.h"
#include "engine/OfflineCacheService.h"
#include "platform/FileRef.h"

namespace OfflineFiles {

// A record line holds at most this many characters, its line feed included.
inline constexpr std::size_t kRecordLineMax = 16383;
// The separator around every field of a record line.
inline constexpr const char* kRecordSeparator = "`";
// A user text that cannot be stored empty is stored as the entry default.
inline constexpr const char* kDefaultUser = " ";
// Link names are compared in their first this many characters.
inline constexpr std::size_t kLinkNameCompared = 255;

// Gives the entry its display name from its remote name (the client's ShowFileName).
using RemoteNameConverter = std::function<void(FileInfoClass& entry)>;

// The record's time field: the time's three parts (high seconds, low
// seconds, fraction) laid out little-endian one after the other and read as
// one little-endian 64-bit number.
std::uint64_t PackRecordTime(const plat::UTCDateTime& time);
plat::UTCDateTime UnpackRecordTime(std::uint64_t packed);

// The entry's record line, or false (line unchanged) when the entry cannot
// be stored so that it reads back the same: an empty name, a name or user
// holding a backquote or line feed, or a line above kRecordLineMax.
bool FormatRecord(const FileInfoClass& entry, std::string* line);

// Appends one line per entry, except "..". False when a write failed (which
// ends the writing) or an entry could not be stored (it is skipped and the
// others written).
bool WriteOffline(CFileInfoList* list, FILE* file);
// Appends an entry per line read. False on a line with fewer than five
// fields, a number field that is no number, a line longer than
// kRecordLineMax, or a read error; entries read before stay in the list.
// An empty converter gives the name read as the server's ISO Latin-1.
bool ReadOffline(CFileInfoList* list, FILE* file, const RemoteNameConverter& convert = {});

// The next non-empty field of *cursor (strsep rules), or null at the end.
char* StrTokR(char** cursor, const char* separators);

// Appends the name and a line feed; false without a file, for an empty name
// or one holding a line feed (it would read back as other names), or when
// the write fails.
bool AddLinkToFile(const char* name, FILE* file);
// Rewinds the file; true when one of its lines equals the name in their
// first kLinkNameCompared characters.
bool LinkFileContainsFileName(const char* name, FILE* file);

// The path of the folder's cached listing file when connected with a cache;
// "" otherwise or when there is none.
XString OfflineListName(OfflineCacheService* cache, bool connected, const char* server,
                        const char* user, const char* folder);

}  // namespace OfflineFiles
