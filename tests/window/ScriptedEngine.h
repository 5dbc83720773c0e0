// An engine whose operations follow a script instead of a server: each run
// of an operation takes the next error scripted for its command (none: it
// succeeds), may wait until the test opens its gate, and may ask the window
// one question first. The real dispatcher runs it on its worker thread and
// sends its end message, so the window sees what a real engine sends.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "core/XThread.h"
#include "engine/FtpErrors.h"
#include "platform/UString.h"

namespace windowtest {

class ScriptedEngine : public CFtpSession {
public:
    // The next run of `command` fails with `error`.
    void Fail(int command, ZOvaError error) {
        std::lock_guard<std::mutex> lock(fMutex);
        fFailures[command].push_back(error);
    }
    // The next run of `command` fails with `error` after a server reply of
    // this code and text.
    void FailWithReply(int command, ZOvaError error, int code, const std::string& text) {
        Fail(command, error);
        std::lock_guard<std::mutex> lock(fMutex);
        fReplies[command].push_back({code, text});
    }
    // The next run of `command` waits until Open(command).
    void Hold(int command) { fHeld[command].store(true); }
    void Open(int command) { fHeld[command].store(false); }
    // Every failed run keeps its command for a re-run again, as an engine
    // that never lets go of a kept command would.
    void KeepFailedCommands() { fKeepFailed = true; }
    // The next log-in asks this question (a password prompt) first.
    void AskOnLogin(ZOvaError code) { fLoginQuestion = code; }

    std::vector<int> Ran() const {
        std::lock_guard<std::mutex> lock(fMutex);
        return fRan;
    }
    std::string loginAnswer;  // what the question's answer brought
    std::string homeFolder = "/home/user";  // the folder a log-in starts in
    std::vector<std::string> loginUsers;
    std::vector<std::string> loginPasswords;
    std::vector<std::string> connectAddresses;
    std::vector<std::string> secureTexts;
    std::vector<std::string> loginThirds;
    // Whether server names were to be converted when each connect began.
    std::vector<bool> converts;
    // The listing also holds a folder, "inbox".
    bool listsAFolder = false;
    // The features the engine claims beside the FTP ones.
    bool homeFromRecord = false;
    bool namesDecoded = false;

    SFeatures Features() const override {
        SFeatures features = CFtpSession::Features();
        features.homeFromRecord = homeFromRecord;
        features.namesDecoded = namesDecoded;
        return features;
    }

    bool Connect(int) override {
        // The answer pipe, as the real connect opens it.
        if (OpenPipe() != 0) return false;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            connectAddresses.push_back(Param1().str());
            secureTexts.push_back(Param2().str());
            converts.push_back(Convert());
        }
        if (!Step(cmdConnect)) return false;
        fLink.connected.Set(true);
        return true;
    }
    bool Login() override {
        if (fLoginQuestion != FtpNoErr) {
            const ZOvaError saved = fError;
            fError = fLoginQuestion;
            fCmd.answerMask = kAnswerMaskOkCancel;
            fLoginQuestion = FtpNoErr;
            const plat::UString request = plat::UString::Lit("secret?");
            unsigned length = 0;
            CPortComm::AnswerBuffer data;
            const int answer = ForwardMsgAndWait(&request, &length, &data);
            loginAnswer = std::to_string(answer) + ":" + (data ? std::string(data.get(), length) : std::string());
            fError = saved;
        }
        {
            std::lock_guard<std::mutex> lock(fMutex);
            loginUsers.push_back(Param1().str());
            loginPasswords.push_back(Param2().str());
            loginThirds.push_back(Param3().str());
        }
        fLink.userName = Param1();
        fLink.password = Param2();
        if (!Step(cmdLogin)) return false;
        fServer.currentFolder = homeFolder.c_str();
        return true;
    }
    bool List(CFileInfoList*, const char*, bool) override {
        if (!Step(cmdList)) return false;
        fListing.RemoveAll();
        const plat::UTCDateTime time = plat::UnixToUTCDateTime(1600000000);
        for (const char* name : {"alpha.txt", "beta"}) {
            auto* entry = new FileInfoClass(name, 10, 0, &time, "owner", "staff", "-rw-r--r--");
            entry->displayName = plat::UString::Lit(name);
            fListing.Add(entry);
        }
        if (listsAFolder) {
            auto* entry = new FileInfoClass("inbox", 0, kFileAttrFolder, &time, "owner", "staff", "drwxr-xr-x");
            entry->displayName = plat::UString::Lit("inbox");
            fListing.Add(entry);
        }
        return true;
    }
    // A sub-folder's listing: ".." and one file.
    bool List2(CFileInfoList* list, bool) override {
        if (!Step(cmdList2)) return false;
        CFileInfoList& target = list ? *list : fListing;
        target.RemoveAll();
        const plat::UTCDateTime time = plat::UnixToUTCDateTime(1600000000);
        for (const char* name : {"..", "inside.txt"}) {
            auto* entry = new FileInfoClass(name, 1, 0, &time, "owner", "staff", "-rw-r--r--");
            entry->displayName = plat::UString::Lit(name);
            target.Add(entry);
        }
        return true;
    }
    bool Cwd(const char*) override {
        if (!Step(CurrentCommand())) return false;
        fServer.currentFolder = Param1();
        return true;
    }
    bool CwdPwd() override {
        if (!Step(cmdCwdPwd)) return false;
        fServer.currentFolder = Param1();
        return true;
    }
    bool Cdup() override { return Step(cmdCdup); }
    bool Mkd(const char*) override { return Step(cmdMkd); }
    bool RenameFile(const char*, const char*, bool) override { return Step(cmdRename); }
    bool RemoveFiles() override { return Step(fCmd.current.Get()); }
    bool MoveFiles() override { return Step(cmdMoveFiles); }
    bool GetFiles(bool) override { return Step(fCmd.current.Get()); }
    bool PutFiles(bool) override { return Step(fCmd.current.Get()); }
    bool ChangePerm(const char*, const char*) override { return Step(cmdChangePerm); }
    bool ChangeOG() override { return Step(cmdChangeOwner); }
    bool ChangeMultiPermForList(CFileInfoList*, bool, bool&) override { return Step(cmdChangeMultiPerm); }
    bool Pwd(XString* folder) override {
        // The folder known since the last change needs no server, as with the real engine.
        if (fServer.folderOptimization && !fServer.currentFolder.IsEmpty()) {
            (folder ? *folder : fCmd.resultText) = fServer.currentFolder;
            return true;
        }
        return Step(cmdPwd);
    }
    bool Noop() override { return Step(cmdNoop); }
    bool Disconnect() override {
        fLink.connected.Set(false);
        return true;
    }

private:
    bool Step(int command) {
        while (fHeld[command].load()) ShortWait(1000);
        std::lock_guard<std::mutex> lock(fMutex);
        fRan.push_back(command);
        auto& failures = fFailures[command];
        if (failures.empty()) return true;
        fError = failures.front();
        failures.pop_front();
        auto& replies = fReplies[command];
        if (!replies.empty()) {
            fReply.Reset();
            fReply.SetCode(replies.front().first);
            std::string line = replies.front().second + "\r";
            if (!replies.front().second.empty()) fReply.AppendToMessage(line.data(), false);
            replies.pop_front();
        }
        if (fError == FtpClosedErr || fError == FtpSendErr || fError == FtpRecvErr) fLink.connected.Set(false);
        if (fKeepFailed) StoreCommandParams();
        return false;
    }

    mutable std::mutex fMutex;
    std::map<int, std::deque<ZOvaError>> fFailures;
    std::map<int, std::deque<std::pair<int, std::string>>> fReplies;
    std::map<int, std::atomic<bool>> fHeld;
    std::vector<int> fRan;
    ZOvaError fLoginQuestion = FtpNoErr;
    bool fKeepFailed = false;
};

}  // namespace windowtest
