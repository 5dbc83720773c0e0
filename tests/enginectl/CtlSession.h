// One engine client driven from the main run loop, as the window drives it:
// numbered commands through DoCommand, the worker's messages received on a
// local port, its questions answered by the --answer rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/CmdParam.h"
#include "core/PortComm.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "enginectl/CtlOptions.h"
#include "enginectl/CtlTranscript.h"
#include "protocols/youtube/CYouTube.h"

namespace plat {
class TextConverter;
class UserDefaults;
}

namespace enginectl {

class CEngineSession {
public:
    // The wait for a command's end message. The engine's own inactivity
    // limits end a stuck command long before.
    static constexpr double kCommandWaitLimit = 1800.0;
    // After that limit: the wait for the end once the command was told to stop.
    static constexpr double kAbortWaitLimit = 10.0;
    // The wait for the worker to return the client to idle after its end message.
    static constexpr double kIdleWaitLimit = 30.0;

    // `role` names a second session of the same run (the source of a
    // site-to-site copy): its port and transcript file get it as a suffix.
    CEngineSession(const SOptions& options, const SServerTarget& target, std::string role = {});
    ~CEngineSession();
    CEngineSession(const CEngineSession&) = delete;
    CEngineSession& operator=(const CEngineSession&) = delete;

    // Opens the transcript file and makes the port and the client; false with
    // *error when one of them cannot be made.
    bool Start(std::string* error);
    // Connect (command 1), log in (command 3) and change into the URL's
    // folder (command 7); the exit status.
    int Open();
    // One command and its parameter, for a chain of them.
    struct SStep {
        ECommands command;
        void* param;
    };
    // Open for this session and `other` at once: the two servers answer their log-ins side by
    // side, and each session goes on to its next step as soon as its own last one ended. `then`
    // follows this session's open (the source's listing, while the other server still logs in).
    // The first failure's exit status (this session's first).
    int OpenBeside(CEngineSession& other, const std::vector<SStep>& then = {});
    // One command with its parameter (see ZIziClient::DoCommand), waited for
    // to its end; the exit status: 0 or the engine's error code.
    int Run(ECommands command, void* param);
    // Site-to-site: this session's client asks for its source (question
    // FtpGetCLT) during command 37; `source` then runs command 38 with it.
    void ServeSiteSource(CEngineSession* source) { fSiteSource = source; }
    // For a source session: waits for the end of the command 38 that its
    // destination started; the exit status (0 when none was started).
    int AwaitHandedOver();
    ZIziClient& Client() { return *fClient; }
    // What the last command left, taken at its end message.
    const CommandResult& Result() const { return *fResult; }
    std::shared_ptr<const CommandResult> SharedResult() const { return fResult; }
    // Disconnects, collects the last transcript lines and closes the file;
    // false when the transcript could not be written.
    bool Finish();

private:
    void DeliverNow(plat::RunLoop& loop);
    static void OnPortMessage(plat::LocalPort& port, std::int32_t id, const plat::Data* payload,
                              void* info);
    void HandleMessage(std::int32_t id, const plat::Data* payload);
    void AnswerQuestion(const plat::Data* payload);
    // The upload sheet of a video account, answered with the options' metadata.
    void AnswerUploadSheet(CPortComm& asker, unsigned answer, std::uint32_t question,
                           const yt::SUploadQuestion& sheet);
    // Waits for the end of the running command (at most `limit` seconds before stopping it).
    int AwaitEnd(ECommands command, double limit = kCommandWaitLimit);
    // Starts one command; false (the error reported, *status set) when the engine refuses it.
    bool Begin(ECommands command, void* param, int* status);
    // The parameters of Open's three steps, kept until each step has ended.
    struct SOpenSteps {
        std::string address;
        CCmdParam connect;
        CCmdParam login;
        std::string folder;
    };
    SOpenSteps OpenSteps() const;
    // Open's steps over `steps`' parameters, followed by `then`.
    static std::vector<SStep> OpenChain(SOpenSteps& steps, const std::vector<SStep>& then);
    // Starts command 38 on this session's client for the destination's question.
    bool TakeOverSiteSource(CPortComm& asker, std::uint32_t question, const void* request);
    unsigned AnswerFor(const std::string& key) const;
    void MakeAcceptanceStore();
    void RemoveAcceptanceStore();
    void FillServerRecord();
    bool MakeConverters(std::string* error);
    bool WaitUntilIdle();
    // Prints the code's key and text; the exit status for it.
    int ReportError(int code);
    std::string ConnectAddress() const;

    const SOptions& fOptions;
    const SServerTarget fTarget;
    const std::string fRole;
    std::string fUploadAnswer;
    CServerInfo fRecord;
    CTranscriptFile fTranscript;
    CPortComm::PortRef fPort;
    std::shared_ptr<ZIziClient> fClient;
    std::shared_ptr<plat::TextConverter> fRemoteConverter;
    std::shared_ptr<plat::TextConverter> fLocalConverter;
    // Certificate acceptances stay in a private store for the run, so a
    // driver run never writes to the user's settings.
    std::unique_ptr<plat::UserDefaults> fAcceptances;
    bool fEnded = false;
    std::shared_ptr<const CommandResult> fResult = std::make_shared<const CommandResult>();
    bool fFinished = false;
    CEngineSession* fSiteSource = nullptr;
    bool fHandedOver = false;  // command 38 was started for a destination
    std::string fCurrentItem;  // the item the running command named last (message 9)
};

}  // namespace enginectl
