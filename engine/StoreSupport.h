// Small helpers shared by the upload operations of ZIziClient (Store.cpp,
// StoreList.cpp, SendFile.cpp, SendFolder.cpp): the TYPE exchange, remote
// names, and the resume-table records keyed by local path.
#pragma once

#include <cstdint>
#include <string>

#include "core/PortComm.h"
#include "core/XString.h"
#include "engine/FtpClient.h"
#include "engine/Questions.h"

namespace store {

// The reply of a server that refuses a file name.
inline constexpr int kRefusedNameCode = 553;
// The POSIX mode bits that SITE CHMOD sets, and the owner's execute bit.
inline constexpr unsigned kModeBits = 0777;
inline constexpr unsigned kOwnerExecute = 0100;
inline constexpr const char* kDSStoreName = ".DS_Store";
// From this many items on, one listing of the destination answers every existence question of a
// copy's top folder; fewer ask the server about each name (a listing may leave out the parts
// our copies left, whose names are hidden ones).
inline constexpr int kListDestinationFromItems = 8;

// The name in the server's encoding into `buffer` (kRemoteNameCapacity + 1
// bytes); a name the server's encoding lacks goes as its UTF-8 form.
void RemoteName(ZIziClient& client, const plat::UString& name, char* buffer);
// Whether a name typed for answer 47 can stand for the item: one name, not a path.
bool IsUsableNewName(const XString& typed);

// The resume-table record of a local item is its full local path.
bool RecordedState(ZIziClient& client, const std::string& localPath, int* state);
bool IsDoneOrRefused(int state);

// The answer to all kept in the resume table by an earlier run; 0 when none.
int RecordedAnswerToAll(ZIziClient& client);
// Keeps Yes to all and No to all in the resume table for a re-run.
void PersistAnswerToAll(ZIziClient& client, int answer);

// Asks about the item the server refused, its name and reply shown; an answer of
// Yes to all keeps the reply code so that later refusals with it go on unasked.
int AskAboutServerReply(ZIziClient& client, const plat::UString& item);

// The display name of an entry (its name when it has none).
plat::UString DisplayNameOf(const FileInfoClass& entry);

// The text put before a file's name in the current-name message. Receiving:
// the window's ZIziClient::sAscii or sBinary, else the localized default;
// sending: the localized sending text.
plat::UString TypeLabel(bool text, bool sending);

// Local items take the dates the server lists for them (all-files mode with
// the date switch off): each listed name found in `list` by display name.
void AdoptServerDates(ZIziClient& client, CFileInfoList* list);

// The display name of a local file-system name (UTF-8; other bytes read as Latin-1).
plat::UString LocalDisplayName(const std::string& name);

}  // namespace store
