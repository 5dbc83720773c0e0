#include "enginectl/CtlSession.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "core/CmdParam.h"
#include "engine/FtpErrors.h"
#include "engine/FtpSession.h"
#include "engine/SitePeerRequest.h"
#include "engine/TlsLayer.h"
#include "platform/Encoding.h"
#include "platform/RunLoop.h"
#include "platform/TextConverter.h"
#include "platform/UserDefaults.h"
#include "protocols/s3/CAmazonS3.h"
#include "protocols/s3/S3Startup.h"
#include "protocols/sftp/SCFtpClient.h"
#include "protocols/webdav/DavPaths.h"
#include "protocols/webdav/WebDav.h"
#include "protocols/youtube/CYouTube.h"

namespace enginectl {
namespace {

constexpr const char* kPortNamePrefix = "enginectl.";
constexpr std::chrono::milliseconds kIdlePoll{1};
// The key of the notices 41 and 42 that announce a transfer's sizes, and the window's answer (OK).
constexpr const char* kSizeNoticeKey = "FtpSetSize";
constexpr unsigned kSizeNoticeAnswer = 1;
// A video account's upload sheet ended with its Upload button.
constexpr unsigned kUploadSheetAnswer = 1;

std::string PortName(const std::string& role) {
    const std::string name = kPortNamePrefix + std::to_string(getpid());
    return role.empty() ? name : name + "." + role;
}

// Host and port as the server record and the proxy methods name the server.
std::string HostAndPort(const std::string& host, unsigned short port) {
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port ? shown + ":" + std::to_string(port) : shown;
}

// libs3 is loaded and started only by a run that speaks S3 (its requests carry the program's
// user agent), and stopped when the run ends.
void StartS3Library() {
    static const bool started = [] {
        if (!s3::StartLibrary("enginectl")) return false;
        (void)std::atexit(s3::StopLibrary);
        return true;
    }();
    (void)started;
}

}  // namespace

CEngineSession::CEngineSession(const SOptions& options, const SServerTarget& target, std::string role)
    : fOptions(options), fTarget(target), fRole(std::move(role)) {}

CEngineSession::~CEngineSession() {
    // Finish reports a transcript that could not be written; here nobody is left to tell.
    if (!fFinished) (void)Finish();
}

bool CEngineSession::Start(std::string* error) {
    if (!fOptions.transcriptPath.empty()) {
        const std::string path = fRole.empty() ? fOptions.transcriptPath : fOptions.transcriptPath + "." + fRole;
        if (!fTranscript.Open(path, error)) return false;
    }
    MakeAcceptanceStore();
    FillServerRecord();
    if (!MakeConverters(error)) return false;
    fPort = CPortComm::CreateCommPort(this, plat::UString::Lit(PortName(fRole)), &OnPortMessage);
    if (!fPort) {
        *error = "the message port could not be made";
        return false;
    }
    if (fTarget.video) {
        fClient = std::make_shared<CYouTube>();
    } else if (fTarget.s3) {
        StartS3Library();
        fClient = std::make_shared<CAmazonS3>();
    } else if (fTarget.sftp) {
        auto sftp = std::make_shared<SCFtpClient>();
        if (fOptions.sftpRequests) sftp->SetRequestsInFlight(*fOptions.sftpRequests);
        fClient = sftp;
    } else if (fTarget.webdav) {
        fClient = std::make_shared<WebDav>();
    } else {
        fClient = std::make_shared<CFtpSession>();
    }
    fClient->SetServerInfo(&fRecord);
    fClient->SetPassive(fRecord.passive);
    fClient->SetRemoteConverter(fRemoteConverter);
    fClient->SetLocalConverter(fLocalConverter);
    fClient->SetSendToTranscript(kTraceAll);
    fClient->SetPortName(plat::UString::Lit(PortName(fRole)));
    return true;
}

void CEngineSession::MakeAcceptanceStore() {
    // Certificates accepted in this run are kept in memory only: a run stopped by a
    // signal leaves nothing on disk, and no run sees another's acceptances.
    fAcceptances = std::make_unique<plat::UserDefaults>(std::string());
    TlsSetAcceptanceStore(fAcceptances.get());
}

void CEngineSession::RemoveAcceptanceStore() {
    if (!fAcceptances) return;
    TlsSetAcceptanceStore(nullptr);
    fAcceptances.reset();
}

void CEngineSession::FillServerRecord() {
    fRecord.addr = HostAndPort(fTarget.host, fTarget.port).c_str();
    fRecord.user = fTarget.user.c_str();
    fRecord.pass = fTarget.password.c_str();
    fRecord.passive = !fOptions.active;
    fRecord.protocol = fTarget.video    ? kProtocolYouTube
                       : fTarget.webdav ? kProtocolWebDAV
                       : fTarget.s3   ? kProtocolS3
                       : fTarget.sftp ? kProtocolSFTP
                       : fTarget.tls  ? kProtocolFTPS
                                      : kProtocolFTP;
    if (fOptions.encoding) fRecord.unicode = *fOptions.encoding;
    if (fOptions.proxy) {
        const SProxyOption& proxy = *fOptions.proxy;
        const std::string host = HostAndPort(proxy.host, proxy.port);
        // The record takes any texts; a proxy text the engine cannot split fails the log-in loudly.
        (void)fRecord.SetProxyInfo(host.c_str(), proxy.user.c_str(), proxy.password.c_str());
        fRecord.SetPxMethod(proxy.method, 0);
    }
}

bool CEngineSession::MakeConverters(std::string* error) {
    fRemoteConverter = plat::TextConverter::Make(fRecord.unicode, plat::kEncodingUTF16);
    fLocalConverter = plat::TextConverter::Make(plat::kEncodingUTF16, fRecord.unicode);
    if (fRemoteConverter && fLocalConverter) return true;
    *error = "no text converter for encoding " + std::to_string(fRecord.unicode);
    return false;
}

std::string CEngineSession::ConnectAddress() const {
    // SFTP takes "host:port"; ssh knows no URL.
    if (fTarget.sftp) return HostAndPort(fTarget.host, fTarget.port);
    // WebDAV: the scheme says http or https, and the folder is part of the address, so the
    // log-in is tried where the files are.
    if (fTarget.webdav)
        return (fTarget.tls ? "https://" : "http://") + HostAndPort(fTarget.host, fTarget.port) +
               dav::EscapePath("/" + fTarget.path);
    // A video account takes its service's address.
    if (fTarget.video) return "http://" + HostAndPort(fTarget.host, fTarget.port);
    // S3 takes its endpoint, the scheme saying whether over TLS.
    if (fTarget.s3) return (fTarget.plainHttp ? "http://" : "https://") + HostAndPort(fTarget.host, fTarget.port);
    // Without the folder: the engine would send it with its escapes (see Open).
    return "ftp://" + HostAndPort(fTarget.host, fTarget.port) + "/";
}

CEngineSession::SOpenSteps CEngineSession::OpenSteps() const {
    SOpenSteps steps;
    steps.address = ConnectAddress();
    steps.connect.Set(steps.address.c_str(), fTarget.tls && !fTarget.webdav ? "SSL" : "");
    steps.login.Set(fTarget.user.c_str(), fTarget.password.c_str(), "");
    // The URL's folder, by the rule the window keeps too; a folder that cannot be entered fails the run.
    steps.folder = fTarget.folder;
    return steps;
}

int CEngineSession::Open() {
    SOpenSteps steps = OpenSteps();
    if (const int status = Run(cmdConnect, &steps.connect)) return status;
    if (const int status = Run(cmdLogin, &steps.login)) return status;
    if (steps.folder.empty()) return kExitSuccess;
    return Run(cmdCwd, steps.folder.data());
}

std::vector<CEngineSession::SStep> CEngineSession::OpenChain(SOpenSteps& steps, const std::vector<SStep>& then) {
    std::vector<SStep> chain{{cmdConnect, &steps.connect}, {cmdLogin, &steps.login}};
    if (!steps.folder.empty()) chain.push_back({cmdCwd, steps.folder.data()});
    chain.insert(chain.end(), then.begin(), then.end());
    return chain;
}

int CEngineSession::OpenBeside(CEngineSession& other, const std::vector<SStep>& then) {
    SOpenSteps mine = OpenSteps();
    SOpenSteps theirs = other.OpenSteps();
    struct SChain {
        CEngineSession* session;
        std::vector<SStep> steps;
        std::size_t next = 0;
        bool running = false;
        int status = kExitSuccess;
    };
    SChain chains[] = {{this, OpenChain(mine, then)}, {&other, OpenChain(theirs, {})}};
    const auto anyEnded = [&chains] {
        for (const SChain& chain : chains)
            if (chain.running && chain.session->fEnded) return true;
        return false;
    };
    // After a failure on either side no further step starts; a step already running is waited
    // for, so neither session is left running.
    for (;;) {
        const bool failed = chains[0].status != kExitSuccess || chains[1].status != kExitSuccess;
        for (SChain& chain : chains) {
            if (failed || chain.running || chain.next == chain.steps.size()) continue;
            const SStep& step = chain.steps[chain.next];
            chain.running = chain.session->Begin(step.command, step.param, &chain.status);
        }
        if (!chains[0].running && !chains[1].running) break;
        // A step that outlives the wait is stopped by its own AwaitEnd, which then waits no more.
        const bool ended = plat::RunLoop::Current().RunUntil(anyEnded, kCommandWaitLimit);
        for (SChain& chain : chains) {
            if (!chain.running || (ended && !chain.session->fEnded)) continue;
            chain.status = chain.session->AwaitEnd(chain.steps[chain.next].command, ended ? kCommandWaitLimit : 0);
            chain.running = false;
            ++chain.next;
        }
    }
    return chains[0].status != kExitSuccess ? chains[0].status : chains[1].status;
}

bool CEngineSession::WaitUntilIdle() {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(kIdleWaitLimit);
    while (!fClient->CommandFinished()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kIdlePoll);
    }
    return true;
}

bool CEngineSession::Begin(ECommands command, void* param, int* status) {
    if (!WaitUntilIdle()) {
        std::cerr << "enginectl: the engine is still busy with an earlier command\n";
        *status = ReportError(FtpUnknownErr);
        return false;
    }
    fEnded = false;
    fCurrentItem.clear();
    if (!fClient->DoCommand(command, param)) {
        std::cerr << "enginectl: the engine refused command " << command << "\n";
        *status = ReportError(FtpUnknownErr);
        return false;
    }
    return true;
}

int CEngineSession::Run(ECommands command, void* param) {
    int status = kExitSuccess;
    if (!Begin(command, param, &status)) return status;
    return AwaitEnd(command);
}

int CEngineSession::AwaitHandedOver() {
    if (!fHandedOver) return kExitSuccess;
    fHandedOver = false;
    return AwaitEnd(cmdSiteToSiteGet);
}

int CEngineSession::AwaitEnd(ECommands command, double limit) {
    plat::RunLoop& loop = plat::RunLoop::Current();
    if (!loop.RunUntil([this] { return fEnded; }, limit)) {
        std::cerr << "enginectl: command " << command << " did not end; stopping it\n";
        // The result is always true; the end message is what counts.
        (void)fClient->AbortTransmission();
        loop.RunUntil([this] { return fEnded; }, kAbortWaitLimit);
        return ReportError(FtpTimeoutErr);
    }
    const int error = fResult->error;
    const bool incomplete = error != FtpNoErr || fResult->storedCommand == command;
    // What the command was at when it failed, as the engine named it.
    if (incomplete && !fCurrentItem.empty())
        std::cerr << "enginectl: command " << command << " ended at " << fCurrentItem << "\n";
    if (error != FtpNoErr) return ReportError(error);
    // A command that failed without an error code stays the stored command; a successful one
    // clears it. Only a question answered Cancel is told as one.
    if (fResult->storedCommand == command) {
        const int cancelled = fResult->cancelledCode;
        if (cancelled == FtpNoErr) {
            std::cerr << "enginectl: command " << command << " did not complete, and the engine gave no reason\n";
            return ReportError(FtpUnknownErr);
        }
        std::cerr << "enginectl: command " << command << " did not complete (question " << QuestionKey(cancelled)
                  << " (" << cancelled << ") was answered Cancel)\n";
        return ReportError(FtpUserErr);
    }
    return kExitSuccess;
}

int CEngineSession::ReportError(int code) {
    CString text;
    if (code == fClient->fError) {
        fClient->ErrorName(text);
    } else {
        // Never false for a key that is not null.
        (void)text.GetFromRes(ErrorKey(code));
        // The texts name their server where they hold a place for it, as the engine's own do.
        if (text.Find(plat::UString::Lit("%")) >= 0) text.Insert1Param(fRecord.addr.c_str());
    }
    std::cerr << "enginectl: error " << code << " " << ErrorKey(code) << ": " << text.ToUTF8() << "\n";
    if (code < 1 || code > kLargestEngineExit) return FtpUnknownErr;
    return code;
}

void CEngineSession::OnPortMessage(plat::LocalPort&, std::int32_t id, const plat::Data* payload,
                                   void* info) {
    auto* session = static_cast<CEngineSession*>(CPortComm::GetDestObject(info));
    if (session) session->HandleMessage(id, payload);
}

void CEngineSession::HandleMessage(std::int32_t id, const plat::Data* payload) {
    switch (id) {
        case kMsgQuestion:
            AnswerQuestion(payload);
            break;
        case kMsgEndOfJob:
            fResult = fClient->LastResult();
            fEnded = true;
            break;
        case kMsgItemName:
            if (payload) fCurrentItem.assign(reinterpret_cast<const char*>(payload->data()), payload->size());
            break;
        case kMsgTranscript:
            if (payload)
                fTranscript.AddMessage(std::string_view(reinterpret_cast<const char*>(payload->data()),
                                                        payload->size()));
            break;
        default:
            // Progress and item names have no place in the driver's output.
            break;
    }
}

unsigned CEngineSession::AnswerFor(const std::string& key) const {
    const auto found = fOptions.keyAnswers.find(key);
    if (found != fOptions.keyAnswers.end()) return found->second;
    // The transfer-size notice is no question to the user: the window notes
    // the sizes and always answers OK, so a plain transfer runs without flags.
    if (key == kSizeNoticeKey) return kSizeNoticeAnswer;
    return fOptions.defaultAnswer;
}

void CEngineSession::AnswerQuestion(const plat::Data* payload) {
    CPortComm* sender = nullptr;
    void* request = nullptr;
    std::uint32_t question = CPortComm::kNoQuestion;
    if (!PortPayload::ReadQuestion(payload, &sender, &request, &question) || !sender) {
        std::cerr << "enginectl: a question without a sender was ignored\n";
        return;
    }
    if (sender != static_cast<CPortComm*>(fClient.get())) {
        std::cerr << "enginectl: a question from an unknown sender was ignored\n";
        return;
    }
    // The worker waits for this answer, so its error code holds the question's key.
    const int code = fClient->fError;
    const std::string key = QuestionKey(code);
    if (code == FtpGetCLT && fSiteSource) {
        const bool started = fSiteSource->TakeOverSiteSource(*sender, question, request);
        std::cerr << "enginectl: question " << key << " (" << code << ") answered with the source "
                  << (started ? "client" : "refusal") << "\n";
        return;
    }
    if (code == FtpAborArr && fTarget.video && request) {
        // The sheet is ended with its Upload button unless an answer for it is named.
        const bool named = fOptions.keyAnswers.count(key) > 0;
        AnswerUploadSheet(*sender, named ? AnswerFor(key) : kUploadSheetAnswer, question,
                          *static_cast<const yt::SUploadQuestion*>(request));
        return;
    }
    const unsigned answer = AnswerFor(key);
    // The buttons too, so a caller sees what the window would have offered (Resume or not).
    std::cerr << "enginectl: the buttons of the question " << key << ": " << fClient->AnswerMask() << "\n";
    std::cerr << "enginectl: question " << key << " (" << code << ") answered " << answer << "\n";
    if ((code == FtpTlsQuestion || code == FtpSftpIntro) && request)
        std::cerr << static_cast<const plat::UString*>(request)->ToUTF8() << "\n";
    // A refusal's question carries the server's reply: what was refused.
    if (code == FtpReplyErr && request)
        std::cerr << "enginectl: the server's reply: " << static_cast<const plat::UString*>(request)->ToUTF8() << "\n";
    sender->Signal(answer, 0, nullptr, question);
}

void CEngineSession::AnswerUploadSheet(CPortComm& asker, unsigned answer, std::uint32_t question,
                                       const yt::SUploadQuestion& sheet) {
    // The sheet as a user who typed the options' values into every file's fields would end it.
    std::vector<yt::SUploadRecord> records = sheet.records;
    std::string categoryTerm;
    if (fOptions.videoCategory) {
        categoryTerm = *fOptions.videoCategory;
        for (const yt::SCategory& category : sheet.categories)
            if (category.label == *fOptions.videoCategory) categoryTerm = category.term;
    }
    for (yt::SUploadRecord& record : records) {
        if (fOptions.videoTitle) record.info.title = *fOptions.videoTitle;
        if (fOptions.videoDescription) record.info.description = *fOptions.videoDescription;
        if (fOptions.videoKeywords) record.info.keywords = *fOptions.videoKeywords;
        if (fOptions.videoCategory) record.info.category = categoryTerm;
        if (fOptions.videoPrivate) record.info.isPrivate = true;
    }
    std::cerr << "enginectl: question FtpAborArr (" << FtpAborArr << ", the upload sheet) answered " << answer
              << " for " << records.size() << " file(s); categories:";
    for (const yt::SCategory& category : sheet.categories) std::cerr << " " << category.term << "=" << category.label;
    std::cerr << "\n";
    fUploadAnswer = yt::JoinUploadRecords(records);
    asker.Signal(answer, static_cast<unsigned>(fUploadAnswer.size() + 1), fUploadAnswer.c_str(), question);
}

bool CEngineSession::TakeOverSiteSource(CPortComm& asker, std::uint32_t question, const void* request) {
    fEnded = false;
    fHandedOver = sitetosite::HandOverSource(asker, question, request, *fClient);
    return fHandedOver;
}

// The transcript's last lines (the disconnect's) may still wait for their batch: they go first.
void CEngineSession::DeliverNow(plat::RunLoop& loop) {
    if (fPort) fPort->DeliverWaitingNow();
    loop.ProcessPending();
}

bool CEngineSession::Finish() {
    if (fFinished) return true;
    fFinished = true;
    plat::RunLoop& loop = plat::RunLoop::Current();
    if (fClient) {
        // Disconnect is always true; it waits for a running command itself.
        (void)fClient->Disconnect();
        DeliverNow(loop);
        // The last command's thread may still hold the client just after its end message: it
        // must end (and free its TLS state) before the program does. A command still running
        // after the disconnect is left to it.
        (void)fClient->JoinFinishedThread();
        fClient.reset();
        DeliverNow(loop);
    }
    CPortComm::ReleaseCommPort(fPort);
    RemoveAcceptanceStore();
    const bool written = fTranscript.Close();
    if (!written) std::cerr << "enginectl: the transcript file could not be written\n";
    return written;
}

}  // namespace enginectl
