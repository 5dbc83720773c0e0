// The FTP session: the engine client of one FTP (or FTPS) server. The commands, the
// dispatcher and the walks are the client's; this class answers them with what only
// FTP does: commands sent together before their replies are read (CWD with the
// listing's PASV, SIZE with the download's), SIZE and MDTM look-ups, RNFR and RNTO,
// and the reply codes the server words its refusals in.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/FtpClient.h"

class CFtpSession : public ZIziClient {
public:
    explicit CFtpSession(const char* resumeDatabasePath = nullptr);
    ~CFtpSession() override;

    // ---- Connecting and logging in on the control connection, and its own commands
    bool CheckSrv() override;
    using ZIziClient::Connect;
    bool Connect(int socket) override;
    bool Login() override;
    bool CwdPwd() override;
    bool Syst(XString& text) override;
    bool GetFileSize() override;
    bool ExecRawCmd() override;
    bool Noop() override;

    // ---- The transfer primitives over the control and data connections
    SFeatures Features() const override;
    bool Pwd(XString* folderOut) override;
    bool Cwd(const char* folder) override;
    bool Cdup() override;
    bool GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char* command,
                    const char* argument) override;
    bool GetSize(const char* name, unsigned long long& size) override;
    bool Mkd(const char* name) override;
    bool Rmd(const char* name) override;
    bool Dele(const char* name) override;
    bool RenameItem(const char* oldName, const char* newName, bool isFolder) override;
    bool ChangeMode(const char* name, const char* mode) override;
    bool ChangeOG() override;
    bool SendUmask(const char* mask) override;
    bool SetTransferMode(bool text, const char* folder) override;
    bool OpenRead(const char* name, unsigned long long offset, bool text, unsigned long long* start) override;
    int ReadBlock(char* buffer, int capacity) override;
    bool EndRead(EEnd end) override;
    bool OpenWrite(const char* name, unsigned long long offset, bool text, const char* localPath,
                   unsigned long long* start) override;
    int WriteBlock(const char* data, int length) override;
    int WriteFromFile(int file, int length) override;
    int ReadIntoPipe(int pipe, int capacity) override;
    int WriteFromPipe(int pipe, int length) override;
    bool EndWrite(EEnd end) override;

    // ---- What only FTP sends together or asks in its own words
    bool CwdToList(const char* folder) override;
    bool GetSizeAndPasv(const char* name, unsigned long long& size) override;
    ELookUp LookUpItem(const char* name, FileInfoClass& entry) override;
    ELookUp LookUpPlainFile(const char* name, FileInfoClass& entry) override;
    bool LookUpFileAndPart(const char* name, const char* part, FileInfoClass& entry, ELookUp& found,
                           FileInfoClass& partEntry, ELookUp& partFound) override;
    bool ReplaceWithPart(const char* part, const char* name) override;
    bool ListsItemByName() const override { return true; }
    // LIST, or "LIST -la" where the server lists long; a listing refused over protected data is
    // asked again in clear where the record allows it.
    const char* ListingCommand() const override;
    bool ReadyToListAgain(const std::function<bool()>& reenter) override;
    bool RepliesCarryCodes() const override { return true; }
    void ArmFullerListing() override;
    const char* RemovalListingArgument() const override { return fRemoveWithLa ? "-la" : nullptr; }
    bool ListFullerAfterRefusal() override;
    void FullerListingEnded(bool retried, bool removed) override;
    bool ReplyRefusedName() const override;
    bool CheckForPret() override;
    bool CheckForResume() override;
    void ForgetTransferType() override { fDataTypeSent = kDataTypeNone; }
    // The fallback of the connection's "-la" request (ShowPermissions), armed at each log-in:
    // one listing refused with "-la" is asked again without it, and "-la" is then dropped for
    // the connection.
    bool LaFallback() const { return fLaFallback; }
    void SetLaFallback(bool on) { fLaFallback = on; }
    // kProbe*: whether the server wants PRET before a transfer.
    int PretProbe() const { return fPretProbe; }
    void SetPretProbe(int probe) { fPretProbe = probe; }
    bool GetSizeKeepingType(const char* name, unsigned long long& size) override;
    // Whether the server takes SITE CHMOD: assumed until it answers one as a command it does not
    // know; the uploads' modes follow while it does.
    bool TakesSiteChmod() const { return fSiteChmod; }
    void SetTakesSiteChmod(bool on) { fSiteChmod = on; }
    bool ModesFollowUploads() const override { return fSiteChmod; }
    // The server's greeting had reply code 223 (a computer-to-computer server).
    bool Greeting223() const { return fGreeting223; }
    void SetGreeting223(bool on) { fGreeting223 = on; }
    bool ComputerToComputer() const override { return fGreeting223; }
    // The path a 257 reply to MKD gave the folder made, where it named one.
    XString MadeFolderName(const XString& asked) const override { return fMadeFolder.IsEmpty() ? asked : fMadeFolder; }

    // The data type last sent with TYPE.
    static constexpr int kDataTypeNone = -1;
    static constexpr int kDataTypeBinary = 0;
    static constexpr int kDataTypeText = 1;
    int fDataTypeSent = kDataTypeNone;

    // One reply of commands sent together: a success, a refusal the server worded, or a
    // connection that cannot carry the rest (lost, closed, stopped).
    enum class EProbe { kYes, kNo, kLost };

    // Logging in through the record's proxy (its method, or each in turn for the search).
    bool ProxyLogin();
    int ProxyType1238(int method);
    int ProxyType4567(int method);

protected:
    // The control and data sockets shut down under a running command; QUIT and closing them
    // when none runs.
    void CutSession() override;
    void EndSession() override;
    void ForgetProtocolFacts() override {
        fPretProbe = kProbeUnknown;
        ForgetTransferType();
    }
    // The next download's size and port, and a PASV reply kept for a transfer still to open.
    void ForgetAnswersAhead() override {
        fSizeAhead.reset();
        fPasvAhead.reset();
    }

    // After the reply of a command that had PRET (when `pret`) and PASV sent behind it: reads
    // their replies, gives the PASV's in `pasv` and leaves that command's reply and error in
    // force. False when a reply could not be read (the connection is gone).
    bool ReadPasvBehind(bool pret, CReply* pasv);
    // The command line a listing of the current folder sends ("LIST -la" or "LIST").
    std::string FolderListingLine() const;
    // What a CWD's reply (read into fReply) makes of the current folder; `replied`: whether it
    // came as a success.
    bool TakeCwdReply(const XString& folder, bool replied);
    // MDTM dates `name`, a file of `size` bytes; a listing where MDTM gives no date.
    ELookUp DateFile(const char* name, unsigned long long size, FileInfoClass& entry);
    // ---- The questions of the next upload row, asked with this upload's rename
    // What LookUpFileAndPart reads: the part's SIZE, the name's SIZE, CWD into the name and,
    // where it goes along, the upload's PASV.
    struct SNameAnswers {
        EProbe part = EProbe::kLost;
        CReply partReply;
        EProbe sized = EProbe::kLost;
        CReply sizeReply;
        EProbe entered = EProbe::kLost;
        CReply enteredReply;
        std::optional<CReply> pasv;
    };
    // The next row's questions and their answers, read on this connection before it starts.
    struct SNamesAhead {
        plat::UString port;  // the follower's: no other command takes them
        XString folder;
        XString name;
        XString part;
        bool pasv = false;
        // The queue's listing answers the row about its name: only its PASV is asked ahead.
        bool pasvOnly = false;
        std::uint64_t sentMark = 0;  // fCommandsSent once they were read
        SNameAnswers answers;
        TranscriptLines lines;  // their dialogue, for the transcript of the row that takes them
    };
    // The questions the waiting follower's upload will ask first, when they can be known now:
    // one file into the working folder, on a connection that asks them together. No answers yet.
    std::optional<SNamesAhead> NextRowsNames();
    std::optional<SNamesAhead> fNamesAhead;  // worker only

    // The next upload row's questions about its name (SIZE of its part and of the name, CWD into
    // the name, its PASV), sent while the caller holds them for one write; false when one did
    // not go out.
    bool SendNameQuestions(const char* name, const char* part, bool pasv);
    // Reads their replies in turn; false when the connection cannot carry the rest.
    bool ReadNameAnswers(bool pasv, SNameAnswers& answers);
    // The PASV reply alone, for an upload row the queue's listing answers.
    bool ReadPasvAhead(SNameAnswers& answers);
    void TakePasvAhead(const char* name, bool send) override;

    int fPretProbe = kProbeUnknown;
    bool fLaFallback = false;
    bool fSiteChmod = true;
    bool fGreeting223 = false;
    XString fMadeFolder;  // the last MKD's reply's folder; empty when it named none
    // The removal's "LIST -la": still to be tried in this command, and in force.
    bool fRemoveFirstAttempt = true;
    bool fRemoveWithLa = false;

private:
    // The end of a whole download's data with the next file's SIZE and PASV sent before the
    // final reply is read: the replies of both are kept for GetSizeAndPasv of that file.
    bool EndReadAskingAhead(const XString& next);

    // The next download's SIZE and PASV, read as the file before it ended; taken only by that
    // file's size question while nothing was sent since, and never by a later command.
    struct SSizeAhead {
        XString folder;
        XString name;
        std::uint64_t sentMark = 0;
        bool sized = false;
        CReply sizeReply;
        ZOvaError sizeError = FtpNoErr;
        CReply pasv;
    };
    std::optional<SSizeAhead> fSizeAhead;  // worker only
    // The next download's SIZE and PASV go out as a file's data ends, before its final reply;
    // off for the log-in once the server answered them in a way not foreseen.
    bool fAskAheadOff = false;

    // The read and write of one file over the data connection.
    struct SStreamState {
        // A failure or the end met while a block was filled, handed out by the next ReadBlock.
        bool readHeld = false;
        int heldRead = 0;
        // The write sends text from the upload buffer.
        bool writeText = false;
    };
    SStreamState fStream;
};
