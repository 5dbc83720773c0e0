// The engine client for SFTP servers (protocol code 1). It does not speak SSH
// itself: it runs the system's ssh program as a child process with the
// "sftp" subsystem and talks the file-transfer protocol (SftpProtocol.h) over
// a socket pair that is the child's standard input and output. ssh's password
// and host-key questions reach the client through the password-prompt helper
// named by SSH_ASKPASS, over a UNIX socket in a private folder; ssh's own
// error output comes through a pipe of this client alone.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "engine/FtpClient.h"
#include "protocols/sftp/SftpProtocol.h"

class SCFtpClient : public ZIziClient, private sftp::SftpSink {
public:
    // The waits of the log-in dialogue.
    struct SLoginTimings {
        // The poll step, between looks at the stop request.
        int pollMillis = 100;
        // Nothing from ssh for this long ends the log-in (error 14).
        double silenceSeconds = 60.0;
    };
    // The scan buffer of ssh's error output.
    static constexpr std::size_t kScanCapacity = 8193;
    // The longest prompt taken from the helper.
    static constexpr std::size_t kPromptCapacity = 2048;
    static constexpr unsigned short kDefaultSshPort = 22;
    // Transfers read ssh's error output after this many blocks (and after
    // every failed step): a read per block would cost more than the block.
    static constexpr unsigned kScanSteps = 32;
    static constexpr int kHighestPort = 65535;

    explicit SCFtpClient(const char* resumeDatabasePath = nullptr);
    ~SCFtpClient() override;

    // The ssh program: "ssh" in the running program's own folder when there
    // is one (tests put a wrapper there), else the system's.
    static std::string PathForSSH();
    // The port of an address "host[:port]": 22 for none, 0 or above 65535.
    static unsigned short PortOf(const std::string& address, std::string* host);
    // Backslashes before ! $ * , - . ? [ ] _ { } and the backslash itself.
    static std::string QuoteSpecialCharacters(const std::string& name);

    void SetLoginTimings(const SLoginTimings& timings) { fLoginTimings = timings; }
    // Runs the protocol over a stream that needs no ssh child (a peer that is
    // already past authentication): the greeting, then the current folder.
    // The client owns the descriptor from here on.
    bool AttachStream(int stream);
    pid_t ChildPid() const { return fChildPid; }
    const std::string& RemoteFolder() const { return fFolder; }

    // ---- Virtual operations
    int ClientType() override { return 1; }
    int PutData(int length) override;
    bool Disconnect() override;
    bool Pwd(XString* folderOut) override;
    bool GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char* folder,
                    const char* mask) override;
    bool CheckSrv() override;
    using ZIziClient::Connect;
    bool Connect(int socket) override;
    bool Login() override;
    bool Cwd(const char* folder) override;
    bool CwdPwd() override;
    bool Cdup() override;
    bool Mkd(const char* name) override;
    bool Syst(XString& text) override;
    bool GetFiles(bool continuing) override;
    bool PutFiles(bool all) override;
    bool RemoveFiles() override;
    bool RenameFile(const char* oldName, const char* newName, bool isFolder) override;
    bool Noop() override;
    bool ChangePerm(const char* permissions, const char* name) override;
    bool ChangeMultiPermForList(CFileInfoList* list, bool recursive, bool& stop) override;
    bool ChangeAttrFor(FileInfoClass* entry, bool& stop) override;
    bool GetFileSize() override;
    bool Dele(const char* name) override;
    bool Rmd(const char* name) override;
    bool FinishDataTransferCommand(bool abortWish, int repeatCount, bool force) override;
    bool GetSize(const char* name, unsigned long long& size) override;
    bool SendFile(const plat::FSSpec* file, const plat::UString* name, char* remoteName,
                  unsigned long long offset) override;
    bool RetriveFile(const char* remoteName, const plat::UString* localName, const plat::FSRef* folder,
                     const char* permissions, unsigned long long size, bool more, const plat::UTCDateTime* date,
                     const char* remoteFolder) override;

    // ---- Line ends of text transfers (SftpText.cpp)
    // Server text into local text: CR LF, lone CR and lone LF become the local
    // line end (LF when `unixEnds`, else CR). `pendingCR` carries a CR that
    // ended the previous block.
    static std::string ConvertBufferFromText(const char* in, std::size_t length, bool unixEnds, bool* pendingCR);
    // Local text into the server's: CR LF for a server whose line-end type is
    // neither 1 (LF) nor 3 (CR).
    static std::string ConvertBufferIntoText(const char* in, std::size_t length, int lineEndType, bool* pendingCR);

private:
    friend class CSftpLogin;
    friend class CSftpDownload;
    friend class CSftpUpload;

    // SftpSink
    void Transcript(const char* text, ERTFFormat style) override;
    void LogLine(const std::string& line) override;
    void StreamClosed() override;

    // Reads what ssh wrote to its error output and what the protocol layer
    // logged; the first "error: " line becomes reply "500 ..." with error 16,
    // the first "connection error: " line error 14. True when one was found.
    bool GetErrorMsg();
    void ReadChildErrors();
    // Sets `error` unless an error is already set.
    void FailWith(ZOvaError error);
    // Kills and reaps the child and closes every descriptor of the connection.
    void CloseConnection();
    // Dele and Rmd: REMOVE or RMDIR of one item, with its history event.
    bool RemoveOne(const char* name, bool folder);
    void RecordFolderEvent(EHistoryCode code, const std::string& item, double start);
    std::string InFolder(const std::string& name) const;
    sftp::SftpConn* Conn();

    std::unique_ptr<sftp::SftpConn> fConn;
    int fStream = -1;
    int fErrorRead = -1;
    pid_t fChildPid = 0;
    std::string fPromptFolder;
    int fPromptListen = -1;
    // The remote folder the protocol works in ("." until known).
    std::string fFolder = ".";
    std::string fLastTranscript;
    std::string fScan;
    bool fChildErrorsEnded = false;
    SLoginTimings fLoginTimings;
};
