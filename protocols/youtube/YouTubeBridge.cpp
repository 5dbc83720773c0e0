/*
 * Turns the account's operations into HTTP exchanges over two connections: fHttp stays on the
 * service's address, while fSide is pointed at another origin as a link requires and also carries
 * the video stream. Short requests are built by Request, sent by Exchange and checked by Judge,
 * which turns a refusing status into an SFailure. Feed pages, deletes, renames and uploads call
 * LogIn first, and its token is reused until the service, the credentials or the session is reset.
 * Transfers share fTransfer and the fUploading and fStreaming flags. An upload runs StartUpload,
 * WriteUpload, FinishUpload; a download runs StartVideo, then ReadVideo, and AbandonTransfer ends
 * either.
 */
#include "protocols/youtube/YouTubeBridge.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "protocols/webdav/DavPaths.h"
#include "protocols/webdav/DavStatus.h"
#include "protocols/youtube/YouTubeVideoInfo.h"

namespace yt {
namespace {

constexpr const char* kLoginPath = "/accounts/ClientLogin";
constexpr const char* kUploadsPath = "/feeds/api/users/default/uploads";
constexpr const char* kCategoriesPath = "/schemas/2007/categories.cat";
constexpr const char* kProtocolVersion = "2";
// The program's key with the service, sent with every request of the account.
constexpr const char kDeveloperKey[] =
    "OstrelVideoAccount_Key_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789ab";
// sizeof counts the literal's closing zero byte, hence the minus one.
static_assert(sizeof kDeveloperKey - 1 == 98, "the key is 98 characters");
// What an error page adds to the failure's words.
constexpr std::size_t kPageTextLimit = 300;
// How much of an error answer is looked at for its words.
constexpr std::size_t kErrorBodyLimit = 4096;

// Takes what follows the first space, so "HTTP/1.1 404 Not Found" gives "404 Not Found". A line
// with no space, or nothing after it, gives the bare status number instead.
std::string StatusText(const dav::SResponse& response) {
    const std::size_t space = response.statusLine.find(' ');
    std::string text = space == std::string::npos ? std::string() : response.statusLine.substr(space + 1);
    return text.empty() ? std::to_string(response.status) : text;
}

// What an error answer says, in one line: an HTML page's text, or the words of a plain or XML answer.
std::string ServiceText(const std::string& body) {
    std::string text = dav::PageText(body, kPageTextLimit);
    // A body in which PageText finds no text is wrapped in body tags and tried again; only its
    // first 4096 bytes take part in this second attempt.
    if (text.empty()) text = dav::PageText("<body>" + body.substr(0, kErrorBodyLimit) + "</body>", kPageTextLimit);
    // Each control byte, line breaks and tabs included, becomes one space. The unsigned cast keeps
    // UTF-8 bytes from 0x80 up from comparing as negative, which would blank them too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

// Twelve letters and two random numbers of eight hex digits make 28 characters, well within the
// 40-byte buffer. Nothing searches the video for this text, so the randomness is what makes a
// clash with its bytes unlikely.
std::string Boundary() {
    std::random_device random;
    char text[40];
    std::snprintf(text, sizeof text, "OstrelUpload%08x%08x", random(), random());
    return text;
}

// A slug is a header's text: anything outside printable ASCII goes escaped.
std::string SlugOf(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // The percent sign is printable but is escaped as well; left raw, a name holding one could
        // be mistaken for an escape sequence.
        if (u >= 0x20 && u < 0x7f && c != '%') out += c;
        else out += FormEscaped(std::string(1, c));
    }
    return out;
}

}  // namespace

std::optional<SLink> SplitLink(const std::string& link) {
    const std::size_t scheme = link.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const std::string name = link.substr(0, scheme);
    if (name != "http" && name != "https") return std::nullopt;
    // The search starts after "://", whose slashes would otherwise pass for the start of the path.
    // With no match, pathAt is npos and the whole link is the origin.
    const std::size_t pathAt = link.find_first_of("/?", scheme + 3);
    const std::string origin = link.substr(0, pathAt);
    std::optional<dav::SAddress> address = dav::ParseAddress(origin);
    if (!address) return std::nullopt;
    SLink out;
    out.address = *address;
    std::string rest = pathAt == std::string::npos ? std::string("/") : link.substr(pathAt);
    // The query is cut off before the path is decoded, so an escaped question mark inside the path
    // stays part of the path.
    const std::size_t query = rest.find('?');
    if (query != std::string::npos) {
        out.query = rest.substr(query + 1);
        rest.erase(query);
    }
    if (rest.empty()) rest = "/";
    out.path = Unescaped(rest);
    return out;
}

CBridge::CBridge(dav::CHttpHost& host)
    : fHost(host), fHttp(std::make_unique<dav::CHttpConnection>(host)), fSide(std::make_unique<dav::CHttpConnection>(host)) {
    // The default service applies until SetService names another. The dereference relies on the
    // constant being an address ParseAddress accepts.
    SetService(*dav::ParseAddress(kServiceAddress));
}

CBridge::~CBridge() = default;

void CBridge::SetService(const dav::SAddress& service) {
    fService = service;
    fHttp->SetServer(service);
    // A token belongs to the service that issued it. The name and password stay, so the next LogIn
    // asks the new service for its own.
    fToken.clear();
}

void CBridge::SetTimings(const dav::SHttpTimings& timings) {
    fHttp->SetTimings(timings);
    fSide->SetTimings(timings);
}

void CBridge::SetCredentials(const std::string& user, const std::string& password) {
    fUser = user;
    fPassword = password;
    // The old token would keep requests running under the previous account, because LogIn does
    // nothing while one is held.
    fToken.clear();
}

void CBridge::Reset() {
    // This comes first because it needs the transfer flags to know which connection to abandon.
    // Service and credentials survive the reset, so the next call that needs the account logs in
    // again.
    AbandonTransfer();
    fHttp->Reset();
    fSide->Reset();
    fToken.clear();
}

// Builds the part common to the bridge's requests. Authorization is added only while a token is
// held, so the log-in request goes without it. The host is the service's, and callers that go to
// another origin must replace it and remove the token line.
dav::SRequest CBridge::Request(dav::EOperation operation, const std::string& path, const std::string& query) const {
    dav::SRequest request;
    request.operation = operation;
    request.path = path;
    request.query = query;
    request.values.host = dav::HostHeader(fService);
    request.values.extra.emplace_back("GData-Version", kProtocolVersion);
    request.values.extra.emplace_back("X-GData-Key", std::string("key=") + kDeveloperKey);
    if (!fToken.empty()) request.values.extra.emplace_back("Authorization", "GoogleLogin auth=" + fToken);
    return request;
}

// For a request that brought no usable answer: the words come from the connection's own error. It
// returns false so that callers can pass its result straight on.
bool CBridge::Failed(dav::EOutcome outcome, const dav::SResponse& response, SFailure* failure) {
    failure->outcome = outcome;
    failure->status = response.status;
    failure->response = response;
    failure->text = response.error;
    return false;
}

// A success status leaves the failure untouched, which WriteUpload relies on when it adds its own
// words. Otherwise the text is the status followed by what the page says, as in "403 Forbidden"
// and then the reason.
bool CBridge::Judge(const dav::SResponse& response, SFailure* failure) {
    if (dav::IsSuccess(response.status)) return true;
    failure->outcome = dav::EOutcome::kAnswered;
    failure->status = response.status;
    failure->response = response;
    std::string text = StatusText(response);
    const std::string page = ServiceText(response.body);
    if (!page.empty()) text += " " + page;
    failure->text = text;
    return false;
}

bool CBridge::Exchange(dav::CHttpConnection& http, const dav::SRequest& request, dav::SResponse* response,
                       SFailure* failure) {
    // The transcript gets method, path and query only; headers and body, which carry the token and
    // the password, are not passed to it.
    if (onRequest)
        onRequest(std::string(dav::MethodOf(request.operation)) + " " + request.path +
                  (request.query.empty() ? "" : "?" + request.query));
    const dav::EOutcome outcome = http.Perform(request, response);
    if (onStatus && !response->statusLine.empty()) onStatus(response->statusLine);
    // The outcome is checked before the status, since a status means something only when an answer
    // arrived.
    if (outcome != dav::EOutcome::kAnswered) return Failed(outcome, *response, failure);
    return Judge(*response, failure);
}

bool CBridge::LogIn(SFailure* failure) {
    // True here does not prove there is a token: without a name or password nothing is asked, and
    // later requests simply carry no Authorization line.
    if (!fToken.empty() || fUser.empty() || fPassword.empty()) return true;
    dav::SRequest request = Request(dav::EOperation::kPost, kLoginPath);
    request.values.extra.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = "accountType=HOSTED_OR_GOOGLE&Email=" + FormEscaped(fUser) + "&Passwd=" + FormEscaped(fPassword) +
                   "&service=youtube&source=Ostrel";
    std::string answer;
    bool tooLong = false;
    request.bodyReader = [&](std::string_view bytes) {
        // The expression sets tooLong and returns false in one go, refusing the piece before it is
        // stored, so the answer never grows past kMaxAnswerBytes.
        if (answer.size() + bytes.size() > kMaxAnswerBytes) return !(tooLong = true);
        answer.append(bytes);
        return true;
    };
    dav::SResponse response;
    if (!Exchange(*fHttp, request, &response, failure)) {
        // The refusal's own words, when it gave them.
        const std::string why = LoginError(response.body);
        if (!why.empty()) failure->text = StatusText(response) + " (" + why + ")";
        return false;
    }
    // An overlong answer counts as one without a token, even if the part already kept would have
    // held one.
    const std::optional<std::string> token = tooLong ? std::nullopt : LoginToken(answer);
    if (!token) {
        failure->outcome = dav::EOutcome::kAnswered;
        // The exchange itself succeeded; 500 is set here so that the caller sees an error status
        // for an answer that cannot be used.
        failure->status = 500;
        failure->text = "The log-in answer holds no token.";
        return false;
    }
    fToken = *token;
    return true;
}

// Reads a whole link into memory. It does not log in by itself: a link on the service's origin
// carries the token only if an earlier call obtained one.
bool CBridge::Fetch(const std::string& link, std::size_t limit, std::string* body, SFailure* failure) {
    const std::optional<SLink> parts = SplitLink(link);
    if (!parts) {
        failure->outcome = dav::EOutcome::kAnswered;
        failure->status = 500;
        failure->text = "\"" + link + "\" is no link the program follows.";
        return false;
    }
    const bool own = dav::Origin(parts->address) == dav::Origin(fService);
    dav::CHttpConnection& http = own ? *fHttp : *fSide;
    // fSide keeps the address of its last use, so it is pointed anew for each link. fHttp needs no
    // such step, as SetService already gave it the address.
    if (!own) http.SetServer(parts->address);
    dav::SRequest request = Request(dav::EOperation::kGet, parts->path, parts->query);
    request.values.host = dav::HostHeader(parts->address);
    // The account's token goes to the service alone.
    if (!own) std::erase_if(request.values.extra, [](const auto& line) { return line.first == "Authorization"; });
    body->clear();
    bool tooLong = false;
    request.bodyReader = [&](std::string_view bytes) {
        // The size is tested before appending, so a body of exactly `limit` bytes passes and one
        // byte more is refused.
        if (body->size() + bytes.size() > limit) return !(tooLong = true);
        body->append(bytes);
        return true;
    };
    dav::SResponse response;
    if (!Exchange(http, request, &response, failure)) return false;
    if (tooLong) {
        body->clear();
        // The rest of that answer is never read: its connection goes.
        http.Reset();
        // The text is a phrase without a subject, which FetchPage and StartVideo complete with the
        // name of what they were reading.
        failure->outcome = dav::EOutcome::kTooLarge;
        failure->status = 0;
        failure->text = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    return true;
}

// Works in two passes: the feed is parsed while it arrives, one entry per video, and the
// thumbnails are fetched once that exchange is over.
bool CBridge::FetchPage(int start, int count, std::vector<SListedVideo>* videos, SFailure* failure) {
    videos->clear();
    if (!LogIn(failure)) return false;
    dav::SRequest request = Request(dav::EOperation::kGet, kUploadsPath,
                                    "start-index=" + std::to_string(start) + "&max-results=" + std::to_string(count));
    std::size_t read = 0;
    bool tooLong = false;
    CFeedReader reader([videos](SVideo&& video) { videos->push_back({std::move(video), {}}); });
    request.bodyReader = [&](std::string_view bytes) {
        // The bytes are counted here because the pieces go straight to the parser and no copy of
        // the page is kept to measure.
        read += bytes.size();
        if (read > kMaxFeedPageBytes) return !(tooLong = true);
        return reader.Feed(bytes);
    };
    dav::SResponse response;
    if (!Exchange(*fHttp, request, &response, failure)) return false;
    if (tooLong) {
        fHttp->Reset();
        videos->clear();
        failure->outcome = dav::EOutcome::kTooLarge;
        failure->text = "The feed page is longer than " + std::to_string(kMaxFeedPageBytes) + " bytes.";
        return false;
    }
    if (!reader.Finish()) {
        videos->clear();
        failure->outcome = dav::EOutcome::kAnswered;
        failure->status = 500;
        failure->text = "The feed page cannot be read: " + reader.Refusal() + ".";
        return false;
    }
    // This must wait for the feed's exchange to end, since a thumbnail on the service's own origin
    // is fetched over the same fHttp.
    for (SListedVideo& listed : *videos) {
        // A video in any state but the one that can be shown has no picture to fetch.
        const bool shown = listed.video.state.empty() || listed.video.state == kStateRestricted;
        if (!shown || listed.video.thumbnail.empty()) continue;
        // One unreadable thumbnail fails the whole page and empties the list, so the caller never
        // gets a page with some pictures silently absent.
        if (!Fetch(listed.video.thumbnail, kMaxThumbnailBytes, &listed.thumbnail, failure)) {
            failure->text = "The thumbnail of \"" + listed.video.title + "\" could not be read: " + failure->text + ".";
            // An oversized thumbnail thus reaches the caller as kAnswered with status 0, and the
            // size limit is told only in the text.
            if (failure->outcome == dav::EOutcome::kTooLarge) failure->outcome = dav::EOutcome::kAnswered;
            videos->clear();
            return false;
        }
    }
    return true;
}

bool CBridge::FetchCategories(std::vector<SCategory>* categories, SFailure* failure) {
    categories->clear();
    std::string body;
    // The full link has the service's own origin, so Fetch sends it over fHttp. No log-in is made
    // for it.
    if (!Fetch(dav::Origin(fService) + kCategoriesPath, kMaxCategoryBytes, &body, failure)) return false;
    std::string refusal;
    if (!ParseCategories(body, categories, &refusal)) {
        failure->outcome = dav::EOutcome::kAnswered;
        failure->status = 500;
        failure->text = "Category fetch could not parse XML: " + refusal;
        return false;
    }
    return true;
}

// Only a path is returned, because callers send it over fHttp to the service. A full link counts
// if it has the service's origin and no query; a link starting with a single slash is taken as a
// path, while "//host/x" names a host and is not. Anything else, such as a link to another origin,
// falls back to the uploads feed's path plus the video's id.
std::string CBridge::EditPath(const SVideo& video) const {
    if (!video.editLink.empty()) {
        const std::optional<SLink> link = SplitLink(video.editLink);
        if (link && dav::Origin(link->address) == dav::Origin(fService) && link->query.empty()) return link->path;
        if (!video.editLink.empty() && video.editLink.front() == '/' && video.editLink.find("//") != 0)
            return Unescaped(video.editLink);
    }
    return std::string(kUploadsPath) + "/" + video.id;
}

bool CBridge::Delete(const SVideo& video, SFailure* failure) {
    if (!LogIn(failure)) return false;
    dav::SRequest request = Request(dav::EOperation::kDelete, EditPath(video));
    dav::SResponse response;
    // The answer's body is accepted and dropped; the status alone decides.
    request.bodyReader = [](std::string_view) { return true; };
    return Exchange(*fHttp, request, &response, failure);
}

bool CBridge::Rename(const SVideo& video, const std::string& title, SFailure* failure) {
    if (!LogIn(failure)) return false;
    // The entry is replaced with its new title; the method travels in a header, as the service allows.
    dav::SRequest request = Request(dav::EOperation::kPost, EditPath(video));
    request.values.extra.emplace_back("X-HTTP-Method-Override", "PUT");
    request.values.extra.emplace_back("Content-Type", "application/atom+xml; charset=UTF-8");
    request.body = RenameEntry(title);
    request.bodyReader = [](std::string_view) { return true; };
    dav::SResponse response;
    return Exchange(*fHttp, request, &response, failure);
}

// The request body is the metadata part, the file's bytes and the closing boundary. Its total
// length is announced before the file is sent, so the caller must pass exactly `size` bytes
// through WriteUpload before FinishUpload.
bool CBridge::StartUpload(const std::string& slug, const SUploadInfo& info, const std::string& mimeType,
                          unsigned long long size, SFailure* failure) {
    AbandonTransfer();
    if (!LogIn(failure)) return false;
    const std::string boundary = Boundary();
    // The empty line after each part's headers separates them from its content. The line break
    // before a boundary belongs to the boundary, so it adds nothing to the metadata or the video.
    const std::string head = "--" + boundary + "\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n\r\n" +
                             UploadEntry(info) + "\r\n--" + boundary + "\r\nContent-Type: " + mimeType +
                             "\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    fUploadEnd = "\r\n--" + boundary + "--\r\n";
    dav::SRequest request = Request(dav::EOperation::kPost, kUploadsPath);
    request.values.extra.emplace_back("Slug", SlugOf(slug));
    request.values.extra.emplace_back("Content-Type", "multipart/related; boundary=\"" + boundary + "\"");
    // With a 28-character boundary the closing part is 36 bytes, so a 900-byte head and a file of
    // 1,000,000 bytes announce 1,000,936.
    request.uploadSize = head.size() + size + fUploadEnd.size();
    if (onRequest) onRequest(std::string("POST ") + kUploadsPath);
    const dav::EOutcome outcome = fHttp->StartUpload(request, &fTransfer);
    if (outcome != dav::EOutcome::kAnswered) {
        if (onStatus && !fTransfer.statusLine.empty()) onStatus(fTransfer.statusLine);
        return Failed(outcome, fTransfer, failure);
    }
    // The service may answer before the body is sent. A refusal ends the upload here with its
    // reason; a success status goes on to WriteUpload, which reports the early end as a failure.
    if (fHttp->Ended()) {
        if (onStatus && !fTransfer.statusLine.empty()) onStatus(fTransfer.statusLine);
        if (!Judge(fTransfer, failure)) return false;
    }
    // Set before the head is sent, because WriteUpload returns false at once while no upload is
    // marked open.
    fUploading = true;
    fUploadLeft = size;
    return WriteUpload(head.data(), static_cast<int>(head.size()), failure);
}

// Sends the head, the file's pieces and the closing part alike. With no upload open it returns
// false and leaves the failure as it was.
bool CBridge::WriteUpload(const char* data, int length, SFailure* failure) {
    if (!fUploading) return false;
    if (fHttp->Ended()) {
        fUploading = false;
        if (onStatus && !fTransfer.statusLine.empty()) onStatus(fTransfer.statusLine);
        // Even a success status is a failure at this point, since part of the body is still
        // unsent. Judge writes nothing for a success, so the reason is filled in here.
        if (Judge(fTransfer, failure)) {
            failure->status = 500;
            failure->text = "The service ended the upload before the whole file was sent.";
        }
        return false;
    }
    const dav::EOutcome outcome = fHttp->WriteBody(data, length);
    if (outcome == dav::EOutcome::kAnswered) return true;
    fUploading = false;
    return Failed(outcome, fTransfer, failure);
}

bool CBridge::FinishUpload(SFailure* failure) {
    if (!fUploading) return false;
    // The closing boundary completes the announced length and must go out before the answer is
    // awaited.
    if (!WriteUpload(fUploadEnd.data(), static_cast<int>(fUploadEnd.size()), failure)) return false;
    fUploading = false;
    const dav::EOutcome outcome = fHttp->FinishUpload(&fTransfer);
    if (onStatus && !fTransfer.statusLine.empty()) onStatus(fTransfer.statusLine);
    if (outcome != dav::EOutcome::kAnswered) return Failed(outcome, fTransfer, failure);
    // The upload counts as done only when this final answer has a success status; having sent all
    // bytes is not enough.
    return Judge(fTransfer, failure);
}

dav::SAddress CBridge::SiteAddress() const {
    // The service's own address stands for the site's pages too, unless it is the real service's.
    if (dav::Origin(fService) == dav::Origin(*dav::ParseAddress(kServiceAddress)))
        return *dav::ParseAddress(kVideoSiteAddress);
    return fService;
}

// Reads the video-info page, takes the token for the id from it, builds the stream link and begins
// its GET on fSide. No log-in is involved. On success the stream is open for ReadVideo.
bool CBridge::StartVideo(const std::string& id, int format, std::optional<unsigned long long>* length,
                         SFailure* failure) {
    AbandonTransfer();
    length->reset();
    const std::string site = dav::Origin(SiteAddress());
    const std::string parameter = FormatParameter(format);
    std::string page;
    if (!Fetch(site + InfoPath(id, parameter), kMaxInfoPageBytes, &page, failure)) {
        // Fetch's phrase becomes a full sentence, "The video-info page of ID is larger than N
        // bytes.", and the outcome is reported as an answer that could not be used.
        if (failure->outcome == dav::EOutcome::kTooLarge) {
            failure->outcome = dav::EOutcome::kAnswered;
            failure->text = "The video-info page of " + id + " is " + failure->text + ".";
        }
        return false;
    }
    const std::optional<std::string> token = VideoToken(page, id);
    if (!token) {
        failure->outcome = dav::EOutcome::kAnswered;
        failure->status = 500;
        failure->text = "Error:invalid videoID: " + id + " (" + page.substr(0, kPageTextLimit) + ")";
        return false;
    }
    std::string link = ChosenLink(page, id, *token, parameter);
    // A link given as a bare path is relative to the video site, and SplitLink accepts nothing
    // without a scheme. An empty link is left alone and fails in SplitLink below.
    if (!link.empty() && link.front() == '/') link = site + link;
    const std::optional<SLink> parts = SplitLink(link);
    if (!parts) {
        failure->outcome = dav::EOutcome::kAnswered;
        failure->status = 500;
        failure->text = "The stream link \"" + link.substr(0, kPageTextLimit) + "\" is no link the program follows.";
        return false;
    }
    // Fetch may have left fSide on the site's address, while the stream can be on a different
    // host.
    fSide->SetServer(parts->address);
    dav::SRequest request = Request(dav::EOperation::kGet, parts->path, parts->query);
    request.values.host = dav::HostHeader(parts->address);
    // Unlike in Fetch, the token is removed whatever the origin, even when the stream comes from
    // the service's own address.
    std::erase_if(request.values.extra, [](const auto& line) { return line.first == "Authorization"; });
    if (onRequest) onRequest("GET " + parts->path);
    const dav::EOutcome outcome = fSide->StartDownload(request, &fTransfer);
    if (onStatus && !fTransfer.statusLine.empty()) onStatus(fTransfer.statusLine);
    if (outcome != dav::EOutcome::kAnswered) return Failed(outcome, fTransfer, failure);
    if (!Judge(fTransfer, failure)) {
        // fStreaming is not set yet, so AbandonTransfer would pass this connection by; the refused
        // answer has to be dropped directly.
        fSide->Abandon();
        return false;
    }
    const std::string announced = fTransfer.Header("Content-Length");
    // Digits alone keep stoull from throwing on other text, and at most 19 of them cannot
    // overflow: 9,999,999,999,999,999,999 is below the 64-bit maximum of
    // 18,446,744,073,709,551,615. Any other value leaves the length unset.
    if (!announced.empty() && announced.find_first_not_of("0123456789") == std::string::npos && announced.size() < 20)
        *length = std::stoull(announced);
    fStreaming = true;
    return true;
}

// With no stream open it returns -1 without filling the failure. After a read error fStreaming
// stays set, so a later AbandonTransfer still releases fSide.
int CBridge::ReadVideo(char* buffer, int capacity, SFailure* failure) {
    if (!fStreaming) return -1;
    dav::EOutcome outcome = dav::EOutcome::kAnswered;
    const int got = fSide->ReadBody(buffer, capacity, &outcome);
    if (got >= 0) return got;
    (void)Failed(outcome, fTransfer, failure);
    return -1;
}

// Asks the connection and not fStreaming, which stays set after the last byte until
// AbandonTransfer clears it.
bool CBridge::VideoEnded() const { return fSide->Ended() && !fSide->Streaming(); }

// Does nothing when no transfer is open, so it can be called at any time. StartUpload and
// StartVideo call it first, because both write to fTransfer and a transfer still open would have
// its answer overwritten.
void CBridge::AbandonTransfer() {
    if (fStreaming) fSide->Abandon();
    if (fUploading) fHttp->Abandon();
    fStreaming = fUploading = false;
}

}  // namespace yt
