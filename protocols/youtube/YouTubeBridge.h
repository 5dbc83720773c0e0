// The account bridge: the video service's requests over HTTP or HTTPS
// (dav::CHttpConnection, so every wait watches the command's stop and
// disconnect events and the connection's named time-outs). It logs in with
// the account's name and password for a token, reads the uploads feed page
// by page with each video's thumbnail, reads the category list, uploads a
// video with its metadata, deletes and renames videos, and reads the video
// site's pages for a download. Everything runs on the command's worker.
//
// Every answer is bounded: a feed page by kMaxFeedPageBytes, a thumbnail by
// kMaxThumbnailBytes, a video-info page by kMaxInfoPageBytes, whatever the
// service sends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocols/webdav/DavAddress.h"
#include "protocols/webdav/DavHttp.h"
#include "protocols/youtube/YouTubeFeed.h"

namespace yt {

// The service's address when the server record names no other.
inline constexpr const char* kServiceAddress = "http://gdata.youtube.com";
// Where the default service's video pages are; a service at any other address serves them itself.
inline constexpr const char* kVideoSiteAddress = "http://www.youtube.com";
inline constexpr std::size_t kMaxFeedPageBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxThumbnailBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxCategoryBytes = 1024 * 1024;
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

// Why a request did not succeed, for the client to turn into its error.
struct SFailure {
    dav::EOutcome outcome = dav::EOutcome::kAnswered;
    long status = 0;         // the service's answer, when it answered
    std::string text;        // what went wrong, in words
    dav::SResponse response; // the answer itself (for the reasons a server was not reached)
};

// A video of a listing page with the thumbnail that came with it.
struct SListedVideo {
    SVideo video;
    std::string thumbnail;  // the image's bytes ("" when none was fetched)
};

class CBridge {
public:
    explicit CBridge(dav::CHttpHost& host);
    ~CBridge();
    CBridge(const CBridge&) = delete;
    CBridge& operator=(const CBridge&) = delete;

    void SetService(const dav::SAddress& service);
    const dav::SAddress& Service() const { return fService; }
    void SetTimings(const dav::SHttpTimings& timings);
    // Empty name or password: the account's requests go without a log-in.
    void SetCredentials(const std::string& user, const std::string& password);
    const std::string& User() const { return fUser; }
    void Reset();

    // The lines of the transcript: each request as it goes out, each status line as it comes.
    std::function<void(const std::string&)> onRequest;
    std::function<void(const std::string&)> onStatus;

    // The token, asked for once per session; false with the failure.
    bool LogIn(SFailure* failure);
    // One page of the uploads from `start` (1-based), at most `count` videos.
    bool FetchPage(int start, int count, std::vector<SListedVideo>* videos, SFailure* failure);
    // The assignable categories.
    bool FetchCategories(std::vector<SCategory>* categories, SFailure* failure);
    bool Delete(const SVideo& video, SFailure* failure);
    bool Rename(const SVideo& video, const std::string& title, SFailure* failure);

    // An upload: the metadata goes first, then `size` bytes of the file through
    // WriteUpload, then FinishUpload for the service's answer.
    bool StartUpload(const std::string& slug, const SUploadInfo& info, const std::string& mimeType,
                     unsigned long long size, SFailure* failure);
    bool WriteUpload(const char* data, int length, SFailure* failure);
    bool FinishUpload(SFailure* failure);

    // A download: the video-info page read for the id, the link chosen, its GET begun;
    // `length` gets the announced length (nothing when the answer announced none).
    bool StartVideo(const std::string& id, int format, std::optional<unsigned long long>* length, SFailure* failure);
    // As ReadBody: the count, 0 at the end, -1 with the failure.
    int ReadVideo(char* buffer, int capacity, SFailure* failure);
    bool VideoEnded() const;
    void AbandonTransfer();

private:
    dav::SRequest Request(dav::EOperation operation, const std::string& path, const std::string& query = {}) const;
    bool Exchange(dav::CHttpConnection& http, const dav::SRequest& request, dav::SResponse* response,
                  SFailure* failure);
    bool Judge(const dav::SResponse& response, SFailure* failure);
    bool Failed(dav::EOutcome outcome, const dav::SResponse& response, SFailure* failure);
    // A link of the service: another origin is reached through the side connection.
    bool Fetch(const std::string& link, std::size_t limit, std::string* body, SFailure* failure);
    // The edit path of a video: its edit link when it is the service's, else the uploads feed's entry.
    std::string EditPath(const SVideo& video) const;
    dav::SAddress SiteAddress() const;

    dav::CHttpHost& fHost;
    std::unique_ptr<dav::CHttpConnection> fHttp;  // the service
    std::unique_ptr<dav::CHttpConnection> fSide;  // thumbnails, the video site and the stream
    dav::SAddress fService;
    std::string fUser;
    std::string fPassword;
    std::string fToken;
    dav::SResponse fTransfer;
    unsigned long long fUploadLeft = 0;
    std::string fUploadEnd;  // the body's closing part
    bool fUploading = false;
    bool fStreaming = false;
};

// "http://host:port/path?query" split into its origin, its decoded path and its query; nothing
// for any other scheme.
struct SLink {
    dav::SAddress address;
    std::string path;
    std::string query;
};
std::optional<SLink> SplitLink(const std::string& link);

}  // namespace yt
