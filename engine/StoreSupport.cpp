#include "engine/StoreSupport.h"

#include "core/MacFS.h"
#include "engine/EngineAccess.h"
#include "engine/Questions.h"
#include "engine/LoginSupport.h"
#include "engine/ListingSwitches.h"

namespace store {

void RemoteName(ZIziClient& client, const plat::UString& name, char* buffer) {
    // False only says the UTF-8 form was taken instead; the buffer holds a name either way.
    // The buffer holds the capacity and the terminator after it.
    (void)CMacFS::GetRealFileName(name, buffer, ZIziClient::kRemoteNameCapacity, EngineAccess::Conn(client).localConverter.get());
}

bool IsUsableNewName(const XString& typed) {
    // A new name names one item beside the old one: never a path, "." or "..".
    return !typed.IsEmpty() && typed != "." && typed != ".." && typed.Find('/') < 0;
}

bool RecordedState(ZIziClient& client, const std::string& localPath, int* state) {
    return !localPath.empty() && client.IsFileNameInTMFile(localPath.c_str(), nullptr, state);
}

bool IsDoneOrRefused(int state) {
    return state == ResumeTableService::kDone || state == ResumeTableService::kRefused;
}

int RecordedAnswerToAll(ZIziClient& client) {
    int state = 0;
    if (!client.IsFileNameInTMFile(ResumeTableService::kUserAnswerRow,
                                   ResumeTableService::kUserAnswerRow, &state))
        return 0;
    if (state == ResumeTableService::kAnswerYesToAllState) return kAnswerYesToAll;
    if (state == ResumeTableService::kAnswerNoToAllState) return kAnswerNoToAll;
    return 0;
}

void PersistAnswerToAll(ZIziClient& client, int answer) {
    int state = 0;
    if (answer == kAnswerYesToAll) state = ResumeTableService::kAnswerYesToAllState;
    else if (answer == kAnswerNoToAll) state = ResumeTableService::kAnswerNoToAllState;
    else return;
    client.StoreFileNameForTM(ResumeTableService::kUserAnswerRow, ResumeTableService::kUserAnswerRow,
                              false);
    client.FileTransferedTM(state, 0);
}

int AskAboutServerReply(ZIziClient& client, const plat::UString& item) {
    CString text;
    CMacFS::RemoteFileNameToMac(client.fReply.Message(), text, EngineAccess::Conn(client).remoteConverter.get(), false);
    const plat::UString reply = question::RefusalAbout(item, text.Get() ? text.Get()->ToUTF8() : std::string());
    const int answer = question::Ask(client, FtpReplyErr, question::kMaskOkCancelYesToAll, &reply);
    if (answer == kAnswerYesToAll) client.AddErrorCode(client.fReply.Code());
    return answer;
}

plat::UString TypeLabel(bool text, bool sending) {
    const plat::UString& label = text ? ZIziClient::sAscii : ZIziClient::sBinary;
    if (!sending && !label.Empty()) return label;
    CString localized;
    const char* key = sending ? (text ? "StatSendASCII" : "StatSendBINAR") : (text ? "StatASCII" : "StatBINAR");
    // Never false for a key that is not null.
    (void)localized.GetFromRes(key);
    return localized.Get() ? *localized.Get() : plat::UString();
}

plat::UString DisplayNameOf(const FileInfoClass& entry) {
    if (const plat::UString* shown = entry.displayName.Get()) return *shown;
    return plat::UString::FromUTF8(entry.name.str()).value_or(plat::UString());
}

// Local items take the dates the server lists for them (all-files mode
// with the date switch off).
void AdoptServerDates(ZIziClient& c, CFileInfoList* list) {
    CFileInfoList listing;
    // Without a listing the local dates stay as they are; every file was sent already.
    if (!c.DoList(&listing, kSwitchOn, kSwitchOff, kSwitchOff, nullptr, false)) return;
    FileInfoClass* listed = nullptr;
    int index = 0;
    while (listing.Get(listed, index)) {
        if (listed->name == "..") continue;
        const CString shown = c.ConvertFileName(listed->name.c_str());
        FileInfoClass* local = shown.Get() ? list->Find(shown.Get()) : nullptr;
        // A date that cannot be set leaves the local item as it was; the upload itself succeeded.
        if (local && local->spec) (void)CMacFS::SetDate(*local->spec, listed->modTime);
    }
}

plat::UString LocalDisplayName(const std::string& name) {
    if (auto utf8 = plat::UString::FromUTF8(name)) return *utf8;
    return plat::UString::FromBytes(name, plat::kEncodingISOLatin1).value_or(plat::UString());
}

}  // namespace store
