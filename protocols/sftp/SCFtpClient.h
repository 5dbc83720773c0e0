// The engine client for SFTP servers (protocol code 1). It does not speak SSH
// itself: it runs the system's ssh program as a child process with the
// "sftp" subsystem and talks the file-transfer protocol (SftpProtocol.h) over
// a socket pair that is the child's standard input and output. ssh's password
// and host-key questions reach the client through the password-prompt helper
// named by SSH_ASKPASS, over a UNIX socket in a private folder; ssh's own
// error output comes through a pipe of this client alone.
//
// The client implements the engine's transfer primitives (TransferProtocol):
// the walks, the questions, resume and the completion check are the engine's.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
        // After ssh's stream closed, how long its error output may take to end.
        double lastWordsSeconds = 2.0;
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
    // The CLOSE of a transfer that was stopped or failed is waited for this
    // long at most; a server that does not answer loses the connection.
    static constexpr double kStopDrainSeconds = 0.5;
    // The rest of a packet whose first bytes came is waited for this long at
    // most (nothing moving); then the connection ends.
    static constexpr double kPartialPacketSeconds = 30;

    explicit SCFtpClient(const char* resumeDatabasePath = nullptr);
    ~SCFtpClient() override;

    // The ssh program: "ssh" in the running program's own folder when there
    // is one (tests put a wrapper there), else the system's.
    static std::string PathForSSH();
    // The port of an address "host[:port]": 22 for none, 0 or above 65535.
    static unsigned short PortOf(const std::string& address, std::string* host);
    // "host:port" with the port PortOf gives, an IPv6 host in brackets: what the server check opens.
    static std::string SshAddress(const std::string& address);
    // Backslashes before ! $ * , - . ? [ ] _ { } and the backslash itself.
    static std::string QuoteSpecialCharacters(const std::string& name);

    void SetLoginTimings(const SLoginTimings& timings) { fLoginTimings = timings; }
    // The most READs or WRITEs kept in flight beyond the first (16); the
    // benchmark compares other depths.
    void SetRequestsInFlight(std::uint32_t requests) { fRequests = requests; }
    // The wait for the rest of a packet begun (kPartialPacketSeconds; tests make it short).
    void SetPartialPacketLimit(double seconds) { fPartialPacketLimit = seconds; }
    // Runs the protocol over a stream that needs no ssh child (a peer that is
    // already past authentication): the greeting, then the current folder.
    // The client owns the descriptor from here on.
    bool AttachStream(int stream);
    pid_t ChildPid() const { return fChildPid; }
    // The bytes one READ asks for and one WRITE carries on this connection (0 without one).
    void BlockLengths(std::uint32_t* read, std::uint32_t* write) const {
        *read = fConn ? fConn->readLength : 0;
        *write = fConn ? fConn->writeLength : 0;
    }
    const std::string& RemoteFolder() const { return fFolder; }

    // ---- Session
    int ClientType() override { return 1; }
    // Its failures read as FTP replies ("500 ..."), so the user's table of codes applies.
    bool RepliesCarryCodes() const override { return true; }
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
    // The server's own answer: its listings name no link targets.
    bool LinkTargetPath(const FileInfoClass& link, const XString& folder, std::string& path, bool& isFolder) override;
    ELookUp LookUpItem(const char* name, FileInfoClass& entry) override;
    // STAT and the file's OPEN in one round trip; the OPEN's answer is taken by OpenRead.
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
    bool OpenRelayWrite(const char* name, unsigned long long size, bool text, unsigned long long* start) override;
    int WriteBlock(const char* data, int length) override;
    // Takes the answer of the RENAME a whole write sent behind its CLOSE when it is
    // this one; else (or when that one was refused) the engine's way.
    bool ReplaceWithPart(const char* part, const char* name) override;
    // Binary uploads read the file in blocks of the server's write length, one WRITE each.
    int WriteFromFile(int file, int length) override;
    bool EndWrite(EEnd end) override;

protected:
    void CutSession() override;
    void EndSession() override;

private:
    friend class CSftpLogin;

    // SftpSink
    void Transcript(const char* text, ERTFFormat style) override;
    void LogLine(const std::string& line) override;
    void StreamClosed() override;
    sftp::EStreamWait WaitForStream(int fd, short events, bool throughStop) override;
    sftp::EStreamWait WaitForRestOfPacket(int fd) override;
    void StreamCut(sftp::EStreamWait why) override;

    // Reads what ssh wrote to its error output and what the protocol layer
    // logged; the first "error: " line becomes reply "500 ..." with error 16,
    // the first "connection error: " line error 14. True when one was found.
    bool GetErrorMsg();
    void ReadChildErrors();
    // Sets `error` unless an error is already set.
    void FailWith(ZOvaError error);
    // The rest of an upload's open, once the server's OPEN answered (or not).
    bool StartWrite(const char* name, unsigned long long offset, const std::optional<sftp::SFileOpen>& opened,
                    unsigned long long* start);
    // A success has no reply of its own: nothing of an earlier one stays.
    void Succeeded();
    // Kills and reaps the child and closes every descriptor of the connection.
    void CloseConnection();
    // Dele and Rmd: REMOVE or RMDIR of one item, with its history event.
    bool RemoveOne(const char* name, bool folder);
    void RecordFolderEvent(EHistoryCode code, const std::string& item, double start);
    // A rename's reply, listings and history event, after the server answered.
    bool RenameEnded(const std::string& from, const std::string& to, double start, bool renamed);
    std::string InFolder(const std::string& name) const;
    sftp::SftpConn* Conn();
    // The replies of `outstanding` requests are read past when they come.
    void AbandonReplies(int outstanding);
    // The next bytes held for ReadBlock: the block at the read position.
    int HandOut(char* buffer, int capacity);
    // ReadBlock after the requests ran out: the end, or a gap before it.
    int AtEndOfReplies();
    bool ReachedTheSize();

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
    std::uint32_t fRequests = sftp::kDefaultRequests;
    // The waits of the CLOSE after a stop or a failure: short, and through the stop.
    bool fDraining = false;
    double fPartialPacketLimit = kPartialPacketSeconds;
    // The wait in progress (or the last one that timed out) was for the rest of a packet.
    bool fWaitingPartWay = false;

    // The attributes of the last file GetSize looked at, for the OPEN that follows.
    std::string fStatPath;
    std::optional<sftp::Attrib> fStatAttrib;
    // An OPEN sent with that STAT, its answer not read yet: the file's read takes it,
    // any other operation closes the file again first.
    struct SOpenAhead {
        std::string path;
        std::uint32_t id = 0;
    };
    std::optional<SOpenAhead> fOpenAhead;
    bool StatSize(const char* name, unsigned long long& size, bool openAhead);
    void SettleOpenAhead();

    // A part whole on the server that a RENAME sent with its last bytes put in
    // its file's place, for ReplaceWithPart to take; any other operation first
    // puts it back under the part's name.
    struct SRenamedAhead {
        std::string part, target;  // as the engine names them
        std::string from, to;      // the paths renamed
    };
    std::optional<SRenamedAhead> fRenamedAhead;
    void SettleRenamedAhead();
    // After a whole write's replies: the RENAME behind them, taken or undone.
    void FinishRenameAhead(std::uint32_t id, bool written);

    // The file being read: its handle, the requests in flight, and the
    // blocks answered ahead of their turn (bounded by the requests allowed).
    struct SRead {
        std::string handle;
        std::unique_ptr<sftp::Buffer> reply;
        sftp::DownloadState state;
        std::map<std::uint64_t, std::string> early;
        // Bytes at `position`, handed out first: the rest of a block in `reply`
        // (no copy; no reply is read before they are out) or of one from `early`.
        std::string_view ready;
        std::string readyHeld;
        std::uint64_t position = 0;   // the offset of the next byte handed out
        unsigned steps = 0;
        bool failed = false;          // a failure waits behind the bytes before it
    };
    std::optional<SRead> fRead;
    // The file being written and its WRITEs waiting for acknowledgement.
    struct SWrite {
        std::string handle;
        std::unique_ptr<sftp::Buffer> reply;
        std::string name;
        sftp::UploadState state;
        std::uint64_t size = 0;  // the whole file's, as opened
        unsigned steps = 0;
        bool refused = false;
        std::unique_ptr<char[]> block;  // WriteFromFile's, of the write length (made on first use)
        // The part's name and the name it takes once whole, when its RENAME may go
        // with the last bytes (a plain RENAME refuses a taken name here): empty else.
        std::string part, target;
    };
    std::optional<SWrite> fWrite;
};
