// Small helpers shared by the remote file operations of ZIziClient (making,
// deleting, renaming, permissions, sizes, search): one command with its
// final reply, history events, current-name messages, questions about
// refused deletes, progress notes and the check of names read from listings.
#pragma once

#include <string>

#include "core/XFileInfo.h"
#include "core/XString.h"
#include "engine/FtpClient.h"
#include "engine/Questions.h"

namespace remoteops {

// Answer mask of the question about a refused delete: OK, Cancel, Yes to all.
inline constexpr std::uint32_t kRefusalAnswerMask = question::kMaskOkCancelYesToAll;
// Answer mask of the question about a rename onto an existing name: Yes
// (the window's Replace) and No (its Skip).
inline constexpr std::uint32_t kRenameAnswerMask = question::kButtonYes | question::kButtonNo;
// The permission bits a mode text of three octal digits carries.
inline constexpr unsigned kPermissionBits = 0777;

// Sends the command and reads its final reply; true for a reply of class 1 or 2.
bool Command(ZIziClient& client, const char* command, const char* argument);

// The current folder with `name` appended for the client's path type.
XString InCurrentFolder(const ZIziClient& client, const char* name);

// Records a make, delete or rename event for `item` with the last reply.
void RecordEvent(ZIziClient& client, EHistoryCode code, const XString& item);

// Message 9 with the entry's display name (its converted name when it has none).
void SendCurrentName(ZIziClient& client, const FileInfoClass& entry);

// Asks about a refused delete or folder removal; the answer of a reply code
// answered "Yes to all" before is taken without asking.
int AnswerRefusal(ZIziClient& client);

// A folder entry that the recursive walks enter: links are never entered,
// so a link to a folder is handled as the link itself.
bool IsEnterableFolder(const FileInfoClass& entry);
bool IsDotName(const XString& name);

// Names read from a listing are used as one component in the current folder:
// an empty name, "." or "..", a "/" or a line break fails the walk with
// FtpListErr and a transcript warning instead of acting somewhere else.
bool ListedNamesUsable(ZIziClient& client, CFileInfoList& list);

// The last component of a remote path for the client's path type.
XString LastComponent(const ZIziClient& client, const XString& path);
// The parent folder of a remote path, without a final separator.
XString ParentFolder(const ZIziClient& client, const XString& path);

// "Calculating folder size... " and the like: written, unless the trace
// level is 3, with the transcript quiet until End writes the outcome.
class CProgressNote {
public:
    // `alwaysWrite`: also at level 3, then followed by "\r".
    CProgressNote(ZIziClient& client, const char* text, bool alwaysWrite = false);
    ~CProgressNote();
    CProgressNote(const CProgressNote&) = delete;
    CProgressNote& operator=(const CProgressNote&) = delete;
    // Restores the trace level and writes "completed\r", "failed\r" or
    // "aborted\r" (after a stop); `alwaysWrite` as above.
    void End(bool success);
    // Restores the trace level; writes "failed\r" only below level 3, as
    // for a search that could not even start.
    void EndFailedBeforeStart();

private:
    ZIziClient& fClient;
    ETraceType fSaved;
    bool fAlways;
    bool fEnded = false;
};

// "%llu %u %u %c" and its failed form with "!" in front.
std::string CountText(bool failed, unsigned long long bytes, unsigned files, unsigned folders,
                      char flag);

}  // namespace remoteops
