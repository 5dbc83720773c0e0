// The FTP session: the engine client of one FTP (or FTPS) server. The commands, the
// dispatcher and the walks are the client's; this class answers them with what only
// FTP does: commands sent together before their replies are read (CWD with the
// listing's PASV, SIZE with the download's), SIZE and MDTM look-ups, RNFR and RNTO,
// and the reply codes the server words its refusals in.
#pragma once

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
    bool RepliesCarryCodes() const override { return true; }
    bool ReplyRefusedName() const override;
    bool CheckForPret() override;
    bool CheckForResume() override;

    // Logging in through the record's proxy (its method, or each in turn for the search).
    bool ProxyLogin();
    int ProxyType1238(int method);
    int ProxyType4567(int method);

protected:
    // The control and data sockets shut down under a running command; QUIT and closing them
    // when none runs.
    void CutSession() override;
    void EndSession() override;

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
    // The next upload row's questions about its name (SIZE of its part and of the name, CWD into
    // the name, its PASV), sent while the caller holds them for one write; false when one did
    // not go out.
    bool SendNameQuestions(const char* name, const char* part, bool pasv);
    // Reads their replies in turn; false when the connection cannot carry the rest.
    bool ReadNameAnswers(bool pasv, SNameAnswers& answers);

private:
    // The end of a whole download's data with the next file's SIZE and PASV sent before the
    // final reply is read: the replies of both are kept for GetSizeAndPasv of that file.
    bool EndReadAskingAhead(const XString& next);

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
