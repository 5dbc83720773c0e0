// The network layer under every engine client: the FTP control connection
// with its reply reader, the waits with their inactivity limits, the
// transcript of the server dialogue and the texts of the error codes; and,
// as its other half, the data connection (passive or active mode, restart
// offsets, TLS protection, the abort sequence and the data buffer).
//
// Everything runs on the client's worker thread. Other threads touch only
// the disconnect request, the connected flag and the thread's stop request.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CString.h"
#include "core/ListingBudget.h"
#include "core/PortComm.h"
#include "core/Reply.h"
#include "core/StopEvent.h"
#include "core/XString.h"
#include "core/XThread.h"
#include "engine/FtpErrors.h"
#include "engine/FtpTypes.h"
#include "engine/SocketLayer.h"

namespace plat {
class TextConverter;
}

class ZIziConnection : public CThread, public CPortComm {
    friend class EngineAccess;

public:
    // Reply lines and data blocks.
    static constexpr std::size_t kLineCapacity = 8192;
    static constexpr std::size_t kDataCapacity = 16384;
    // When a line fills the buffer without a line feed, the next read
    // overwrites this many of its last bytes.
    static constexpr std::size_t kLineOverflowKeep = 100;
    // Command and argument together must stay below this.
    static constexpr std::size_t kMaxCommandLength = 1001;
    // One reply (with the preliminary replies before a final one) may bring
    // at most this many bytes and lines; a server that sends more is cut off.
    static constexpr std::size_t kReplyByteLimit = 256 * 1024;
    static constexpr int kReplyLineLimit = 2000;
    // Transcript messages: at most this many characters each.
    static constexpr std::size_t kTranscriptPiece = 1000;
    static constexpr unsigned short kDefaultFtpPort = 21;
    static constexpr int kPasvAttempts = 4;

    // Results of the waits (besides counts of 1 or more).
    static constexpr int kWaitStopped = -2;
    static constexpr int kWaitDisconnected = -3;
    static constexpr int kWaitClosed = -4;
    static constexpr int kWaitGoesOn = -5;

    ZIziConnection();
    ~ZIziConnection() override;

    // ---- Control connection

    // Opens the control connection (socketOut null) or a data connection whose
    // descriptor goes to *socketOut. `socket` < 0 makes a new one.
    bool Connect(const char* address, int* socketOut, unsigned short port, int socket,
                 int* addressIndex);
    // Fills an IPv4 address; with an index, takes that address of the host
    // and moves the index on (0 after the last one).
    bool InitSockAddr(sockaddr_in* address, const char* host, int port, int* addressIndex);
    // One command line; bytes sent, or 0 or less on failure. Between HoldCommands and
    // SendHeldCommands the line is checked and shown but kept, and the lines kept go out in one
    // write: one wake-up of the server for a group whose replies are read afterwards.
    int SendCmd(const char* command, const char* argument);
    void HoldCommands();
    // Sends what was kept since HoldCommands; false (FtpSendErr) when it could not.
    bool SendHeldCommands();
    // Forgets what was kept and unsent (a group given up before its write).
    void DropHeldCommands();
    // Reply readers; 1 or more on success, 0 or below on failure (kWait*).
    int GetReply(int repeatCount);
    int GetCommandReply(int repeatCount);
    int GetLineReply(int repeatCount);
    bool FinishControlCommand();
    // 1 when the socket reports no pending error, else -1.
    int SocketValid(int socket);
    // True while the control connection is up with nothing unread on it: no
    // late reply, no time-out notice, no end of the connection.
    bool ControlConnectionQuiet();
    void InitMyIP();
    // Ends the control connection with QUIT; always true.
    virtual bool Disconnect();

    // ---- Transcript and errors

    // length 0: up to the NUL.
    void SendToTranscript(const char* text, ERTFFormat style, unsigned long length = 0);
    void SetSendToTranscript(ETraceType level) { fLink.traceLevel = level; }
    // Transcript lines kept aside instead of sent, while set: lines that belong to a later
    // command's transcript (its questions asked ahead), replayed when it takes them.
    using TranscriptLines = std::vector<std::pair<std::string, ERTFFormat>>;
    void KeepTranscriptAside(TranscriptLines* lines) { fTranscriptAside = lines; }
    void SetCtoC(bool on) { fLink.ctoC = on; }
    void ErrorName(CString& text);
    // Ends a listing that outgrew `budget`: its text in the transcript and as the error.
    void FailOversizedListing(const CListingBudget& budget);
    // A connection that could not be made (FtpConnErr) or a server name that
    // did not resolve (FtpSrvErr): the alert names the host, the port and the
    // system's reason, whichever protocol tried.
    void NoteConnectFailure(ZOvaError error, const std::string& host, unsigned short port, const std::string& reason);
    void ClearConnectFailure();
    // The connection was not made because the user refused the server's host key (FtpConnErr).
    void NoteHostKeyRefused();
    // ssh refused the server because its host key is not the one trusted for it before
    // (FtpConnErr); `keptIn` says where the trusted key is, for the error text.
    void NoteHostKeyChanged(const std::string& keptIn);
    bool ConnectFailureNoted() const {
        return (fError == FtpConnErr || fError == FtpSrvErr) && fLink.connectPort != 0;
    }
    // For a client whose library says only that it could not connect: the
    // look-up and the connect again, as FTP makes them, for the system's
    // reason. True when one failed (the failure is noted); false when the
    // server answers now, and nothing is noted.
    bool ExplainUnreachable(const std::string& host, unsigned short port);

    // ---- Control TLS

    // After a positive AUTH reply: the TLS handshake on the control socket
    // and the certificate check (the user is asked through message 1 when
    // the certificate is not trusted). False leaves the error set.
    bool StartControlTls();

    // ---- Data connection

    virtual int PutData(int length);
    virtual bool PrepareDataConnection(const char* command, const char* argument, bool sendPret,
                                       unsigned long long offset);
    virtual bool FinishDataTransferCommand(bool abortWish, int repeatCount, bool force);
    bool InitPassiveDataConnection();
    bool InitActiveDataConnection();
    bool CreateDataSocket();
    bool AcceptDataConnection();
    void CloseDataSocket();
    // A plain upload's data connection leaves at most kUploadUnsentLimit bytes unsent in the
    // kernel (the rest waits in our own buffer), so that this thread, not the server's
    // acknowledgements, puts the bytes on their way. TLS and a system without the option send
    // as before.
    void LimitUnsentData();
    static constexpr int kUploadUnsentLimit = 64 * 1024;
    // Ends an upload's data connection so that no byte in flight is lost:
    // close alert, half-close, then the server's last bytes read until it closes.
    void EndDataUpload();
    // PRET for the transfer `command argument`, sent with the PASV that follows it.
    bool SendPretWithPasv(const char* command, const char* argument);
    int SendAbort();
    // Receive into the data buffer from `offset` on (NUL-terminated).
    // `ignored` is kept for the callers' signature; the read is the same either way.
    int GetData(bool ignored);
    int GetData(int offset, bool ignored);
    int GetLimitedData(int maxBytes);
    int GetDataFromFile(std::FILE* file, int offset);
    // Binary transfers move their bytes in blocks this large, outside the data
    // buffer (whose size bounds listing lines and text conversion).
    static constexpr std::size_t kBinaryBlockSize = 256 * 1024;
    // Receive into `buffer` (not NUL-terminated), waiting like GetData.
    int ReceiveInto(char* buffer, int length);
    // Receive what the data socket holds now: kWaitGoesOn when nothing is
    // there yet, 0 at its end, -1 (error set) on a failure.
    int ReceiveAvailable(char* buffer, int length);
    // Send `length` bytes of `buffer` on the data socket (binary uploads);
    // the count sent, or 0 or less on failure.
    virtual int PutBinaryData(const char* buffer, int length);
    // Send up to `length` bytes of `file`, from its current position on, on the plain data
    // socket, read and sent a large block at a time: the count sent (the file's position just
    // past it), 0 at the file's end, kFileNotSendable when the file cannot be sent this way
    // (nothing went out), kFileUnreadable on a read error, or what PutBinaryData gives for a
    // failed send.
    virtual int PutFileData(int file, int length);
    static constexpr int kFileNotSendable = -6;
    static constexpr int kFileUnreadable = -7;
    // The plain data connection to and from a kernel pipe (splice): the bytes never enter the
    // program's memory. ReceiveIntoPipe waits like ReceiveInto for the first bytes, then takes
    // whatever more is there at once, up to `length`: the count, 0 at the connection's end,
    // negative as ReceiveInto. SendFromPipe sends exactly `length` bytes from `pipe` as
    // PutBinaryData sends a buffer. Both give kSpliceUnavailable (nothing moved) on a TLS data
    // connection or without one.
    int ReceiveIntoPipe(int pipe, int length);
    int SendFromPipe(int pipe, int length);
    static constexpr int kSpliceUnavailable = -8;
    int PutDataFromTmp(int length);
    void AllocateUploadBuffer(std::size_t size);
    void FreeUploadBuffer();

    // ---- Waits on sockets

    int recv_sense(int socket, char* buffer, int length, int flags);
    int send_sense(int socket, const char* buffer, int length, int flags);
    int sleep_sense(unsigned int seconds);

    // The stop request of the worker thread or the disconnect request.
    bool UserStopRequest() override;
    // The events of those two requests.
    SStopEvents StopEvents() override;

    void SetTimings(const SFtpTimings& timings) { fTimings = timings; }
    const SFtpTimings& FtpTimings() const { return fTimings; }
    // The memory one listing may hold (see CListingBudget); tests make it smaller.
    void SetListingBudget(std::size_t bytes) { fListingBudget = bytes; }
    CListingBudget NewListingBudget() const { return CListingBudget(fListingBudget); }

    // ---- Connection facts, as windows and tests reach them

    bool Passive() const { return fLink.passive; }
    void SetPassive(bool on) { fLink.passive = on; }
    // The FTP command lines SendCmd has written or kept to write on this connection; a session
    // of another protocol never has one.
    std::uint64_t CommandLinesSent() const { return fCommandLines; }
    // The converters of server texts (null: none). The client shares them
    // with whoever gave them, so they last as long as the client does.
    plat::TextConverter* RemoteConverter() const { return fLink.remoteConverter.get(); }
    const std::shared_ptr<plat::TextConverter>& SharedRemoteConverter() const { return fLink.remoteConverter; }
    void SetRemoteConverter(std::shared_ptr<plat::TextConverter> converter) { fLink.remoteConverter = std::move(converter); }
    plat::TextConverter* LocalConverter() const { return fLink.localConverter.get(); }
    const std::shared_ptr<plat::TextConverter>& SharedLocalConverter() const { return fLink.localConverter; }
    void SetLocalConverter(std::shared_ptr<plat::TextConverter> converter) { fLink.localConverter = std::move(converter); }
    // Server names are converted (and percent-decoded) for display.
    bool Convert() const { return fLink.convert; }
    void SetConvert(bool on) { fLink.convert = on; }
    bool TlsOn() const { return fLink.tlsOn; }
    void SetTlsOn(bool on) { fLink.tlsOn = on; }
    bool ClearDataChannel() const { return fLink.clearDataChannel; }
    void SetClearDataChannel(bool on) { fLink.clearDataChannel = on; }
    int SegmentNumber() const { return fLink.segmentNumber; }
    void SetSegmentNumber(int number) { fLink.segmentNumber = number; }
    bool SegmentConnection() const { return fLink.segmentConnection; }
    void SetSegmentConnection(bool on) { fLink.segmentConnection = on; }
    // True while connected and logged in; reading it clears its changed mark.
    CProtected<bool>& Connected() { return fLink.connected; }
    // Set from another thread to end the running command's waits at once.
    CStopEvent& DisconnectRequest() { return fLink.disconnectRequest; }
    const XString& URLPath() const { return fLink.urlPath; }
    const XString& Address() const { return fLink.address; }
    void SetAddress(const XString& address) { fLink.address = address; }
    // The user name and password last sent.
    const XString& UserName() const { return fLink.userName; }
    void SetUserName(const XString& name) { fLink.userName = name; }
    const XString& Password() const { return fLink.password; }
    void SetPassword(const XString& password) { fLink.password = password; }
    const std::string& TlsRefusal() const { return fLink.tlsRefusal; }
    bool AbandonOnStop() const { return fLink.abandonOnStop; }
    void SetAbandonOnStop(bool on) { fLink.abandonOnStop = on; }
    bool TimeAccounting() const { return fLink.timeAccounting; }
    void SetTimeAccounting(bool on) { fLink.timeAccounting = on; }

    // ---- The error and reply of the running command, and the sockets, TLS
    //      connections and buffers of the socket layers

    ZOvaError fError = FtpNoErr;
    CReply fReply{true};
    std::unique_ptr<TlsSocketLayer> fCtrlSsl;  // the control connection's TLS layer, when there is one
    bool fCtrlSslOn = false;
    std::unique_ptr<TlsSocketLayer> fDataSsl;  // the data connection's
    bool fDataSslOn = false;
    int fCtrlSocket = -1;
    int fDataSocket = -1;
    std::uint16_t fDataPort = 0;  // network byte order
    in_addr fLocalAddress{};
    int fCarryCount = 0;
    char fLineBuffer[kLineCapacity + 1] = {};
    char fCarryBuffer[kLineCapacity + 1] = {};
    char fDataBuffer[kDataCapacity + 1] = {};
    std::unique_ptr<char[]> fUploadBuffer;
    std::unique_ptr<char[]> fFileSendBlock;  // PutFileData's, made at its first use
    std::size_t fUploadBufferSize = 0;
    double fLastSendTime = 0;
    bool fAwaitingReply = false;
    // The reply being read: when it began and what it brought so far. The
    // reply limit counts from the beginning, however slowly bytes trickle in.
    double fReplyStart = 0;
    std::size_t fReplyBytes = 0;
    int fReplyLines = 0;
    bool fReplyBoundsHeld = false;  // GetCommandReply keeps one reckoning over its replies
    // A PASV reply read ahead with an upload's questions. Only the PASV that would be sent next
    // takes it; any command sent first drops it, and the server closes that unused listener at
    // the next PASV.
    std::optional<CReply> fPasvAhead;
    // Counts the command lines sent and the disconnects: answers read ahead stand only while it
    // has not moved since.
    std::uint64_t fCommandsSent = 0;
    std::uint64_t fCommandLines = 0;
    TranscriptLines* fTranscriptAside = nullptr;
    // Command lines kept for one write (HoldCommands), and whether lines are being kept.
    std::string fHeldCommands;
    bool fHoldingCommands = false;

protected:
    // What the connection is and how it was made.
    struct SConnectionFacts {
        bool passive = true;
        std::shared_ptr<plat::TextConverter> remoteConverter;
        std::shared_ptr<plat::TextConverter> localConverter;
        bool convert = false;
        bool tlsOn = false;
        bool clearDataChannel = false;
        int segmentNumber = 0;
        bool segmentConnection = false;
        CStopEvent disconnectRequest;  // its event wakes every wait
        CProtected<bool> connected;
        XString urlPath;
        bool abandonOnStop = false;
        ETraceType traceLevel = kTraceNone;
        XString address;
        XString userName;
        XString password;
        XString urlPort;
        unsigned short controlPort = 0;  // the port the control connection went to
        std::string tlsRefusal;  // why the server's certificate was last refused, for the error text
        // The host, port and the system's reason of the last failed control connect, for the error text.
        unsigned short connectPort = 0;
        std::string connectHost;  // empty: the address
        std::string connectRefusal;
        std::string resolveRefusal;  // the resolver's reason of the last failed look-up
        // Why the connection was last closed under the client (the server's closing reply,
        // or a wait that saw nothing), for the error text; empty when neither.
        std::string closeReason;
        // The user refused the server's new host key: no connection was made, and the error text says why.
        bool hostKeyRefused = false;
        // Where the key trusted for a server whose host key changed is kept; empty: none changed.
        std::string hostKeyChangedIn;
        bool ctoC = false;
        bool timeAccounting = true;
    };
    SConnectionFacts fLink;

    int RunThreadFunc() override = 0;

    // connect with polls for the disconnect and stop requests.
    int connect_sense(int socket, const sockaddr_in& address);
    // Maps a socket or TLS result (see the waits); kWaitGoesOn means wait on.
    int AnalizeSendRecvRetValue(int result, bool wouldBlock);
    // The control connection's peer address; false when unknown.
    bool GetControlPeer(in_addr* peer) const;
    // kWaitDisconnected (error 15) or kWaitStopped (error 26) when asked, else 0.
    int PollRequests();
    // Sends message 1 with `code` as the question's key and waits for the
    // answer; the error code is restored afterwards. Clients override it to
    // set their answer mask.
    virtual int AskQuestion(ZOvaError code, const void* request);
    // Seconds on a monotonic clock, for the waits.
    static double WaitClock();
    // The limit of the current wait: a control reply, or anything else.
    double InactivityLimit() const;
    // The inactivity line in the transcript and error 14.
    void ReportInactivity(bool sending);
    void MoveRateStartLater(double since);
    // Sends `length` bytes on the data socket; FtpSendDataErr on a failure.
    int PutBytes(const char* buffer, int length);

    // ---- Waits that wake on the requests
    //
    // Every wait polls its socket together with the stop and disconnect
    // events, so a request ends it at once; the time-outs only pace the
    // inactivity limits and the progress notices.

    // The requests a wait ends on.
    struct SWatch {
        bool stop = true;
        bool disconnect = true;
    };
    enum class EWaitResult { kReady, kTimedOut, kRequest, kFailed };
    // Waits up to `seconds` for `events` on `socket` (nothing when it is
    // negative) or for a watched request. The socket wins when both are ready.
    EWaitResult WaitOnSocket(int socket, short events, double seconds, SWatch watch);
    // What one pass of a read or send on `socket` ends on. Outside
    // connect and log-in the control dialogue goes on through a stop it has
    // seen (the abort's reply is still read), and QUIT's exchange through the
    // disconnect request: those passes wait their full time-out, as before.
    SWatch WatchForPass(int socket);
    bool fQuitting = false;  // QUIT's exchange in Disconnect runs

private:
    static bool SetSocketTimeouts(int socket, double sendSeconds, double receiveSeconds);
    void SplitAddress(const char* address, unsigned short* port);
    void SendConnectingLine(const sockaddr_in& target, unsigned short port);
    void InitLocalAddress(int socket);
    int SendControlBytes(const char* line, int length);
    // Sends whole command lines, going on through a stop request up to the inactivity limit.
    int SendControlLines(const std::string& lines);
    int ReadReplyLine(int repeatCount);
    void StartReplyReckoning();
    // kWaitClosed after cutting off a reply past its limits, else 0.
    int CheckReplyLimits();
    int CutOffReply(const char* why);
    bool IsStaleEndReply() const;
    bool InactivityExpired(double start, double* lastNotice, bool sending);
    // The top of `socket`'s layer stack: its established TLS layer, else `plain`.
    SocketLayer& LayerFor(int socket, PlainSocketLayer& plain);
    bool DataTlsActive() const;
    int ReadOnce(int socket, char* buffer, int length, int flags, SWatch watch, bool* wouldBlock);
    int WriteOnce(int socket, const char* buffer, int length, int flags, SWatch watch, bool* wouldBlock);
    bool TlsHandshake(TlsSocketLayer& layer);
    void TranscriptTlsFailure(const char* what);
    bool CheckServerCertificate();
    bool SameCertificateAsControl();
    bool StartDataTls();
    // The close alert, then the layer and its SSL go.
    static void ShutdownSsl(std::unique_ptr<TlsSocketLayer>* layer, bool* established);
    bool SendDataCommand(const char* command, const char* argument, unsigned long long offset);
    // False, with the receive error when no other is set.
    bool ReplyLost();
    // After a failure past a preliminary reply: reads the command's final reply, keeping the error.
    void ReadFinalReplyAfterFailure();
    bool ResolvePasvHost(const XString& replyHost, int attempt, XString* host);
    bool PasvAttempt(int attempt, bool* retry);
    bool IsControlPeer(const sockaddr_in& from) const;
    bool AbortAndReadReply(int repeatCount);
    // After an abort whose first answer was 226: reads what else the abort brings, up to a NOOP's answer.
    bool SettleAfterAbort();

    SFtpTimings fTimings;
    std::size_t fListingBudget = CListingBudget::kBytes;
};

// A group of commands sent in one write: the lines SendCmd takes while it lives go out with
// Send; a group given up before that sends none of them.
class CHeldCommands {
public:
    explicit CHeldCommands(ZIziConnection& connection) : fConnection(connection) { fConnection.HoldCommands(); }
    ~CHeldCommands() { fConnection.DropHeldCommands(); }
    CHeldCommands(const CHeldCommands&) = delete;
    CHeldCommands& operator=(const CHeldCommands&) = delete;
    bool Send() { return fConnection.SendHeldCommands(); }

private:
    ZIziConnection& fConnection;
};


// Reads the host and port of a 227 reply text. Leading zeros of a number are
// dropped; a piece of 0 or above 255 that began with "0" is skipped. False
// when fewer than four host pieces or two port pieces are found.
bool ParsePasvReply(const char* text, XString* host, int* port);
