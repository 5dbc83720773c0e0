// The video account's session: connecting (no request: the service is asked
// at the first listing), the log-in's credentials, the one folder, and how a
// failure of the bridge becomes the engine's error and reply.

#include <cerrno>
#include <cstring>

#include "core/LocalName.h"
#include "core/OtherClasses.h"
#include "engine/Questions.h"
#include "protocols/youtube/CYouTube.h"
#include "protocols/youtube/VideoFileName.h"

namespace {

// What HttpRequestRaised answers with; 0 stands for nothing raised.
constexpr int kRaisedStop = 1;
constexpr int kRaisedDisconnect = 2;
constexpr long kStatusUnauthorized = 401;
constexpr long kStatusForbidden = 403;
constexpr long kStatusNotFound = 404;

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The folder names that stand for the one folder (and the top above it).
bool NamesTheFolder(const std::string& folder) {
    // The comparison is exact and case-sensitive. Adding 1 to kFolder skips its leading slash, so
    // for "/Uploads" the spellings "/Uploads", "/Uploads/" and "Uploads" pass, while "/uploads"
    // does not.
    return folder.empty() || folder == "/" || folder == "." || folder == ".." || folder == CYouTube::kFolder ||
           folder == std::string(CYouTube::kFolder) + "/" || folder == CYouTube::kFolder + 1;
}

}  // namespace

CYouTube::CYouTube(const char* resumeDatabasePath) : ZIziClient(resumeDatabasePath), fBridge(*this) {
    // The bridge hands over bare lines; the closing return the transcript gets is added here. Both
    // hooks capture this, so they hold for as long as the client itself lives.
    fBridge.onRequest = [this](const std::string& line) { SendToTranscript((line + "\r").c_str(), kRTFCommand); };
    fBridge.onStatus = [this](const std::string& line) { SendToTranscript((line + "\r").c_str(), kRTFReply); };
}

// Disconnecting happens in this body because fBridge and the other members still exist here; once
// the base destructor runs they are gone.
CYouTube::~CYouTube() { ZIziClient::Disconnect(); }

TransferProtocol::SFeatures CYouTube::Features() const {
    SFeatures features;
    features.textTransfers = false;
    features.textStream = ETextStream::kStored;
    features.countFirst = ECountFirst::kWhenAsked;
    features.stopReport = EStopReport::kUserStop;
    // Videos are renamed by their titles only; the account holds no folders.
    features.movesFiles = false;
    features.movesFolders = false;
    features.links = false;
    features.modes = false;
    // An upload becomes a video only once the whole file arrived, under the title the sheet
    // gave it: a part beside it could never be renamed into place.
    features.writesWhole = true;
    features.writesAtOffset = false;
    // A video is fetched whole: the service takes no range of it.
    features.readsAtOffset = false;
    // Titles come decoded from the service's feed.
    features.namesDecoded = true;
    return features;
}

std::string CYouTube::SavedFileName(const std::string& name) const { return yt::DownloadFileName(name); }

int CYouTube::HttpRequestRaised() {
    // A disconnect request is looked at first, so it wins when the thread was also told to stop.
    if (fLink.disconnectRequest.Get()) return kRaisedDisconnect;
    return ThreadShouldStop() ? kRaisedStop : 0;
}

void CYouTube::HttpWaitNotice() { ForwardProgress(0, 0, false); }

bool CYouTube::HttpAcceptCertificate(const TlsPeerCheck& check) {
    const plat::UString text = TlsQuestionText(check);
    // Anything but an explicit acceptance counts as a refusal. The reason is kept in
    // fLink.tlsRefusal as well as shown in the transcript.
    if (AskQuestion(FtpTlsQuestion, &text) == kTlsAnswerAccept) return true;
    const std::string line = "The server's certificate was not accepted (" + check.verifyError + ").\r";
    SendToTranscript(line.c_str(), kRTFWarning);
    fLink.tlsRefusal = check.verifyError;
    return false;
}

void CYouTube::CutSession() {}

void CYouTube::EndSession() {
    // Read before the flag is cleared below, so a second call still resets the state but prints no
    // second "Disconnected".
    const bool wasConnected = fLink.connected.Get();
    fBridge.Reset();
    fReading = fWriting = false;
    fKnown.clear();
    // Dropping the categories makes the next upload fetch them again, since PutFiles asks the
    // service when this optional is empty.
    fCategories.reset();
    fPageStart = 1;
    fLink.connected.Set(false);
    if (wasConnected) SendToTranscript("Disconnected\r", kRTFNotice);
}

// Turns a bridge failure into fError, fReply and a transcript line. The result is false in every
// case, so callers can write "return Failed(failure)". Failures without an answer return from
// inside the switch and leave fReply empty; those that break out of it get a reply built from
// status and text. With listing set, a 404 counts as a failed connection instead of a refused
// command.
bool CYouTube::Failed(const yt::SFailure& failure, bool listing) {
    fReply.Reset();
    switch (failure.outcome) {
        case dav::EOutcome::kStopped: fError = FtpUserErr; return false;
        case dav::EOutcome::kDisconnected: fError = FtpDiscErr; return false;
        case dav::EOutcome::kTimedOut:
        case dav::EOutcome::kTooSlow:
            SendToTranscript("The video service stopped answering. Ostrel is disconnecting.\r", kRTFNotice);
            fError = FtpTimeoutErr;
            return false;
        case dav::EOutcome::kNoConnection: {
            const dav::SAddress& service = fBridge.Service();
            if (!ExplainUnreachable(service.host, static_cast<unsigned short>(service.port)))
                NoteConnectFailure(FtpConnErr, service.host, static_cast<unsigned short>(service.port),
                                   failure.response.error);
            // An error already set is kept; the general connection error fills in when there is
            // none.
            if (fError == FtpNoErr) fError = FtpConnErr;
            return false;
        }
        case dav::EOutcome::kTlsRefused: fError = FtpTlsNotTrusted; return false;
        case dav::EOutcome::kLost:
            fError = FtpClosedErr;
            if (!failure.text.empty()) SendToTranscript((failure.text + "\r").c_str(), kRTFWarning);
            return false;
        case dav::EOutcome::kTooLarge:
        case dav::EOutcome::kAnswered: break;
    }
    // Login sends nothing, so a wrong name or password surfaces here, as the 401 or 403 of a later
    // request.
    if (failure.status == kStatusUnauthorized || failure.status == kStatusForbidden) fError = FtpLogin5Err;
    else if (listing && failure.status == kStatusNotFound) fError = FtpConnErr;
    else fError = FtpReplyErr;
    // A reply starts with its code: the service's status, or 500 for what the program found wrong.
    std::string text = failure.text;
    // Text that starts with a digit is taken to carry its code already. "Bad title" with status
    // 400 becomes "400 Bad title"; with status 0 it becomes "500 Bad title".
    if (text.empty() || text[0] < '0' || text[0] > '9')
        text = std::to_string(failure.status >= 100 ? failure.status : 500) + " " + text;
    fReply = text.c_str();
    SendToTranscript((text + "\r").c_str(), kRTFWarning);
    return false;
}

// Checks the address and prepares the bridge, then marks the session connected without asking the
// service anything. An unreachable host therefore shows up at the first request, through Failed.
// The int argument is ignored.
bool CYouTube::Connect(int) {
    fError = FtpNoErr;
    ClearConnectFailure();
    fReply.Reset();
    (void)OpenPipe();
    std::string text = Trimmed(fCmd.param1.str());
    // A blank address means the service's usual one.
    if (text.empty()) text = yt::kServiceAddress;
    std::optional<dav::SAddress> address = dav::ParseAddress(text);
    if (!address) {
        SendToTranscript(("\"" + text + "\" is no address of a video service.\r").c_str(), kRTFWarning);
        fError = FtpSrvErr;
        return false;
    }
    fLink.address = text.c_str();
    // HttpRequestRaised reads this flag, so a request left over from an earlier session would
    // break off the first request of this one.
    fLink.disconnectRequest.Set(false);
    fLink.userName = "";
    fLink.password = "";
    fBridge.SetService(*address);
    // Credentials, remembered titles, categories and page position belong to one account; all go
    // back to their starting values before the new session is usable.
    fBridge.SetCredentials("", "");
    fKnown.clear();
    fCategories.reset();
    fPageStart = 1;
    fLink.connected.Set(true);
    SendToTranscript(("Connecting " + dav::Origin(*address) + "\r").c_str(), kRTFConnecting);
    fServer.pathType = kSrvTypeUnix;
    fServer.currentFolder = kFolder;
    return true;
}

// Stores the trimmed name and password and hands them to the bridge. Blanks at either end of the
// password are dropped too. An empty name is refused here, while an empty password is passed on
// for the service to judge.
bool CYouTube::Login() {
    fError = FtpNoErr;
    const std::string user = Trimmed(fCmd.param1.str());
    const std::string password = Trimmed(fCmd.param2.str());
    if (user.empty()) {
        fReply = "An account name is needed to log in to a video account.";
        fError = FtpLogin5Err;
        return false;
    }
    fLink.userName = user.c_str();
    fLink.password = password.c_str();
    // No request yet: a wrong password shows at the first listing.
    fBridge.SetCredentials(user, password);
    fLink.connected.Set(true);
    fServer.restartProbe = kProbeUnsupported;
    fServer.pathType = kSrvTypeUnix;
    // Pwd puts the folder into fCmd.resultText, which becomes the log-in's result, and clears
    // fError.
    return Pwd(nullptr);
}

bool CYouTube::Pwd(XString* folderOut) {
    // With no place to put it, the folder goes into the command's result instead.
    if (folderOut) *folderOut = kFolder;
    else fCmd.resultText = kFolder;
    fServer.currentFolder = kFolder;
    fError = FtpNoErr;
    return true;
}

bool CYouTube::Cwd(const char* folder) {
    // A null folder means the one named by the command, which is how CwdPwd calls it.
    const std::string text = folder ? folder : fCmd.param1.str();
    fError = FtpNoErr;
    // Since ".." names the folder as well, Cdup succeeds and stays where it is.
    if (!NamesTheFolder(text)) {
        fReply = ("550 The account has one folder, " + std::string(kFolder) + ".").c_str();
        fError = FtpReplyErr;
        return false;
    }
    fServer.currentFolder = kFolder;
    return true;
}

bool CYouTube::CwdPwd() {
    if (!Cwd(nullptr)) return false;
    return Pwd(nullptr);
}

bool CYouTube::Cdup() { return Cwd(".."); }

bool CYouTube::CheckSrv() {
    fLink.disconnectRequest.Set(false);
    const std::optional<dav::SAddress> address = dav::ParseAddress(fCmd.param1.str());
    if (!address) {
        fError = FtpSrvErr;
        return false;
    }
    // An IPv6 host needs brackets, or its colons would run into the port's: host "::1" with port
    // 443 gives "[::1]:443".
    const std::string host = address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
    const XString target = (host + ":" + std::to_string(address->port)).c_str();
    // Only the port is asked about; the session's own connection comes with the log-in.
    return ProbePort(target.c_str());
}

bool CYouTube::Syst(XString& text) {
    text = "Video account";
    fServer.unixServer = false;
    return true;
}

bool CYouTube::Noop() { return true; }

bool CYouTube::GetFileSize() {
    // Set ahead of the look-up, so a failed one leaves "0" as the result. The number is GetSize's,
    // which derives from the duration and is no count of bytes.
    fCmd.resultText = "0";
    unsigned long long size = 0;
    if (!GetSize(fCmd.param1.c_str(), size)) return false;
    fCmd.resultText = std::to_string(size).c_str();
    return true;
}

bool CYouTube::ExecRawCmd() {
    fReply = "500 A video account takes no commands of its own.";
    fError = FtpReplyErr;
    return false;
}

bool CYouTube::ChangeMode(const char*, const char*) {
    // Videos have no permissions: the change is refused, never reported done.
    fReply.Reset();
    fError = FtpNotOffered;
    return false;
}

// Reports success and changes nothing, so a mode request does not stop a command.
bool CYouTube::SetTransferMode(bool, const char*) { return true; }

bool CYouTube::Mkd(const char*) {
    fReply = "550 A video account holds videos only, no folders.";
    fError = FtpReplyErr;
    return false;
}

// Refused with the same reply as Mkd.
bool CYouTube::Rmd(const char* name) { return Mkd(name); }

void CYouTube::RecordEvent(EHistoryCode code, const std::string& item) {
    const plat::Date now{PreciseTime()};
    // The event takes fError and fReply as they stand, so call this after Failed has filled them
    // and before the next command resets them. One instant serves as both times.
    addHistoryEvent(fLink.address.c_str(), fLink.userName.c_str(), item.c_str(), code, fError, fReply.Message(), &now,
                    &now);
}

std::string CYouTube::LastComponent(const std::string& path) {
    // "/Uploads/Clip/" gives "Clip" and "Clip" stays as it is. A lone "/" is not stripped, and
    // gives an empty string.
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    const std::size_t slash = bare.rfind('/');
    return slash == std::string::npos ? bare : bare.substr(slash + 1);
}
