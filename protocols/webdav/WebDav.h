// The engine client for WebDAV servers (protocol codes 4 and 10), over HTTP
// and HTTPS through libcurl (DavHttp.h). The current folder is kept on this
// side; a change of folder asks the server only whether the folder is there.
// Listings are PROPFIND answers read by DavMultistatus.h.
//
// The client implements the engine's transfer primitives (TransferProtocol):
// the walks, the questions, resume and the completion check are the
// engine's. A download is one GET (from an offset with a Range where the
// server allows it) whose body is handed out as it arrives; an upload is one
// PUT whose body goes out as the walk gives it; a folder is made with MKCOL
// and removed, with what it holds, by one DELETE.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FtpClient.h"
#include "protocols/webdav/DavAddress.h"
#include "protocols/webdav/DavHttp.h"
#include "protocols/webdav/DavMultistatus.h"

class WebDav : public ZIziClient, private dav::CHttpHost {
public:
    explicit WebDav(const char* resumeDatabasePath = nullptr);
    ~WebDav() override;

    void SetHttpTimings(const dav::SHttpTimings& timings) { fHttp->SetTimings(timings); }
    // The folder requests address: decoded, ending in "/".
    const std::string& Folder() const { return fFolder; }
    // The session's cookie, sent back with every request.
    const std::string& Cookie() const { return fCookie; }
    const dav::SAddress& Server() const { return fHttp->Server(); }

    // ---- Session
    int ClientType() override { return 2; }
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

    // ---- Transfer primitives (TransferProtocol)
    SFeatures Features() const override;
    bool Cwd(const char* folder) override;
    bool Cdup() override;
    bool GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char* command,
                    const char* argument) override;
    bool GetSize(const char* name, unsigned long long& size) override;
    ELookUp LookUpItem(const char* name, FileInfoClass& entry) override;
    bool Mkd(const char* name) override;
    bool Rmd(const char* name) override;
    bool Dele(const char* name) override;
    bool RenameItem(const char* oldName, const char* newName, bool isFolder) override;
    bool ReplaceWithPart(const char* part, const char* name) override;
    bool ChangeMode(const char* name, const char* mode) override;
    bool SetTransferMode(bool text, const char* folder) override;
    bool OpenRead(const char* name, unsigned long long offset, bool text, unsigned long long* start) override;
    int ReadBlock(char* buffer, int capacity) override;
    bool EndRead(EEnd end) override;
    bool OpenWrite(const char* name, unsigned long long offset, bool text, const char* localPath,
                   unsigned long long* start) override;
    bool OpenRelayWrite(const char* name, unsigned long long size, bool text, unsigned long long* start) override;
    int WriteBlock(const char* data, int length) override;
    int WriteFromFile(int file, int length) override;
    bool EndWrite(EEnd end) override;

protected:
    void CutSession() override;
    void EndSession() override;

private:
    // CHttpHost
    SStopEvents HttpStopEvents() override { return StopEvents(); }
    int HttpRequestRaised() override;
    void HttpWaitNotice() override;
    bool HttpAcceptCertificate(const TlsPeerCheck& check) override;

    // One request answered whole, its lines in the transcript; the outcome
    // becomes the error (FtpNoErr for a 1xx or 2xx answer). `path` is decoded.
    bool Exchange(dav::EOperation operation, const std::string& path, dav::SResponse* response,
                  const dav::SHeaderValues& extra = {}, const std::string& body = {},
                  std::function<bool(std::string_view)> bodyReader = {});
    dav::SRequest MakeRequest(dav::EOperation operation, const std::string& path,
                              const dav::SHeaderValues& extra) const;
    // The error of an exchange that did not end in an answer; false.
    bool Failed(dav::EOutcome outcome, const dav::SResponse& response);
    // A server that did not answer: its host, port and the reason, for the alert.
    void NoteUnreached(const dav::SResponse& response);
    // The error and reply of an answer; true for 1xx and 2xx.
    bool Judge(const dav::SResponse& response);
    static std::string StatusText(const dav::SResponse& response);
    void SendRequestLine(dav::EOperation operation, const std::string& path);
    void SendStatusLine(const dav::SResponse& response);
    bool Hello();
    // After an answer to a log-in: only the method the server offered from now on.
    void NarrowLogIn();
    // PROPFIND with Depth 0: whether `path` is there, and what it is.
    bool StatItem(const std::string& path, bool folder, dav::SEntry* entry);
    // A PROPFIND with Depth 1 of `folder`, its items added to `list` as they are read.
    bool ListFolder(const std::string& folder, CFileInfoList* list);
    // A PROPFIND answer read as it arrives; its error and reply when it was refused. The sink
    // counts each entry in `budget`, and the reading ends with the budget's error once it is spent.
    bool ReadMultistatus(dav::EOperation operation, const std::string& path, const dav::SHeaderValues& values,
                         const std::function<void(dav::SEntry&&)>& sink, CListingBudget& budget,
                         std::string* statusText = nullptr);
    bool Move(const std::string& from, const std::string& to, bool folder);
    void RecordEvent(EHistoryCode code, const std::string& item, const dav::SResponse& response);
    std::string ItemPath(const char* name) const;
    // One listed entry into `list` when it names a usable item of `folder`.
    struct SListingCounts {
        bool showHidden = false;
        int unusable = 0;
        int foreign = 0;
    };
    void AddEntry(const dav::SEntry& entry, const std::string& folder, SListingCounts* counts, CFileInfoList* list);

    std::unique_ptr<dav::CHttpConnection> fHttp;
    // The folder of the address connected to, and the folder requests address now.
    std::string fBaseFolder = "/";
    std::string fFolder = "/";
    std::string fCookie;

    // What the last size asked of the server found, for the read that follows.
    struct SStat {
        std::string path;
        bool folder = false;
    };
    std::optional<SStat> fStat;
    // The file being read or written.
    bool fReading = false;
    bool fWriting = false;
    // A DELETE begun after the user's stop clears up what the stopped write
    // left on the server: it goes out anyway, bounded by the request's time-out.
    bool fCleaningUp = false;
    dav::SResponse fTransfer;
    std::string fTransferPath;
    // An upload's bytes gathered into pieces of kUploadPiece: libcurl is resumed once per
    // piece, not once per block of the walk.
    std::string fUploadPiece;
    unsigned long long fUploadSize = 0;  // what the PUT announced
    unsigned long long fUploadSent = 0;  // of it, what went out so far
    // Hands the gathered bytes to the upload; -1 (the error set) when it failed.
    int SendUploadPiece();
    // A new transfer ends the one still open and clears the last error and reply.
    void EndOpenTransfer();
    // The PUT of `size` bytes for an upload or a relayed write.
    bool StartPut(const char* name, unsigned long long size, unsigned long long* start);
    // The server answered before the whole body was sent: its answer's error; -1.
    int UploadEndedEarly();
};
