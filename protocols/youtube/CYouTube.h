// The engine client for a video account (protocol code 12): the account's
// uploaded videos are the one folder "/Uploads". Listing, deleting and
// renaming go through the account bridge (YouTubeBridge.h); an upload asks the
// window once for every file's title, description, keywords, category and
// private flag (question FtpAborArr, the upload sheet) and then sends each
// file with them; a download reads the video site's page of the video and
// saves its stream as "TITLE.mp4".
//
// The client implements the engine's transfer primitives (TransferProtocol):
// the walks, the questions about existing files, the completion check and
// the stop are the engine's. Every request runs on the command's worker and
// waits on the stop and disconnect events with the connection's time-outs.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/FtpClient.h"
#include "protocols/youtube/YouTubeBridge.h"

class CYouTube : public ZIziClient, private dav::CHttpHost {
public:
    static constexpr const char* kFolder = "/Uploads";
    // A name looked up beyond the last listing is searched for at most this many pages deep.
    static constexpr int kMaxLookupPages = 100;

    explicit CYouTube(const char* resumeDatabasePath = nullptr);
    ~CYouTube() override;

    void SetHttpTimings(const dav::SHttpTimings& timings) { fBridge.SetTimings(timings); }
    // The start index of the next listing page (1-based).
    int NextPageStart() const { return fPageStart; }

    // ---- Session
    bool Pwd(XString* folderOut) override;
    bool CheckSrv() override;
    using ZIziClient::Connect;
    bool Connect(int socket) override;
    bool Login() override;
    bool CwdPwd() override;
    bool Syst(XString& text) override;
    bool Noop() override;
    bool GetFileSize() override;
    bool ExecRawCmd() override;
    bool GetFiles(bool synchronise) override;
    bool PutFiles(bool all) override;

    // Its own kind: what the engine does for FTP alone (MDTM, listings over more connections, a
    // site-to-site pairing, the "->" of a listed link) is never tried on a video account.
    static constexpr int kClientType = 4;
    int ClientType() override { return kClientType; }

    // ---- Transfer primitives (TransferProtocol)
    SFeatures Features() const override;
    std::string SavedFileName(const std::string& name) const override;
    bool Cwd(const char* folder) override;
    bool Cdup() override;
    bool GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char* command,
                    const char* argument) override;
    bool GetSize(const char* name, unsigned long long& size) override;
    bool GetSizeBeforeRead(const char* name, unsigned long long& size) override;
    bool Mkd(const char* name) override;
    bool Rmd(const char* name) override;
    bool Dele(const char* name) override;
    bool RenameItem(const char* oldName, const char* newName, bool isFolder) override;
    bool ChangeMode(const char* name, const char* mode) override;
    bool SetTransferMode(bool text, const char* folder) override;
    bool OpenRead(const char* name, unsigned long long offset, bool text, unsigned long long* start) override;
    int ReadBlock(char* buffer, int capacity) override;
    bool EndRead(EEnd end) override;
    bool OpenWrite(const char* name, unsigned long long offset, bool text, const char* localPath,
                   unsigned long long* start) override;
    int WriteBlock(const char* data, int length) override;
    bool EndWrite(EEnd end) override;

    // Question FtpAborArr asks with a yt::SUploadQuestion (engine/VideoUploadSheet.h).
    // A new record for the file at `path`: its name without the extension as
    // the title, "My movie", "movie", the first category and not private.
    static yt::SUploadRecord DefaultRecord(const std::string& path, const std::vector<yt::SCategory>& categories);
    // The MIME type of a video file by its extension ("video/mp4" when it tells none).
    static std::string MimeTypeOf(const std::string& path);

protected:
    void CutSession() override;
    void EndSession() override;

private:
    SStopEvents HttpStopEvents() override { return StopEvents(); }
    int HttpRequestRaised() override;
    void HttpWaitNotice() override;
    bool HttpAcceptCertificate(const TlsPeerCheck& check) override;

    // The failure as the engine's error and reply; false. `listing`: a missing feed reads as no connection.
    bool Failed(const yt::SFailure& failure, bool listing = false);
    // The video listed under `name`, from the last listing or searched for page by page.
    const yt::SVideo* Lookup(const std::string& name);
    void Remember(const std::vector<yt::SListedVideo>& videos);
    static std::string LastComponent(const std::string& path);
    void RecordEvent(EHistoryCode code, const std::string& item);

    yt::CBridge fBridge;
    int fPageStart = 1;
    // The videos of the listings so far, by name.
    std::map<std::string, yt::SVideo> fKnown;
    // The metadata the upload sheet gave, by local path.
    std::map<std::string, yt::SUploadInfo> fUploads;
    std::optional<std::vector<yt::SCategory>> fCategories;
    // The transfer open now.
    bool fReading = false;
    bool fWriting = false;
    std::string fReadName;
    std::optional<unsigned long long> fStreamLength;
    std::string fUploadPiece;
    // An upload that did not end whole made no video: the walk's clean-up of that name has nothing to remove.
    std::string fNoVideoLeft;
};
