// What a protocol gives the engine's transfer walks. The walks themselves
// (downloads and uploads of files and folder trees, removal, moves, sizes and
// permission trees), the questions about existing items, resume, the
// completion check, the move rule, stop and the time-outs are written once in
// the engine (Retrieve*.cpp, Store*.cpp, Send*.cpp, RemoteDelete.cpp, ...) and
// reach the server only through the operations below. FTP implements them in
// ZIziClient, SFTP in SCFtpClient; a new protocol is a ZIziClient subclass
// that implements its session (connect, log in, disconnect) and these, and
// no walk of its own.
//
// Conventions every implementation keeps:
// - Names are relative to the working folder unless they are absolute paths;
//   a null name or folder (Cwd, Mkd) means the command's first parameter.
// - A failure returns false (or a negative count) with the client's fError
//   set: FtpReplyErr with fReply holding the server's text for a refusal,
//   FtpClosedErr or FtpRecvErr for a lost connection, FtpTimeoutErr when the
//   server went silent past the connection's inactivity limit, FtpUserErr or
//   FtpDiscErr when the stop or disconnect request ended a wait. Every wait
//   watches those two requests, so a stop ends any operation at once.
// - Success leaves fError at FtpNoErr. An implementation never invents a
//   server reply: fReply holds what the server said, or nothing.
// - Lines for the transcript go through ZIziConnection::SendToTranscript.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/XFileInfo.h"
#include "core/XString.h"

class TransferProtocol {
public:
    // How text travels: converted to CR LF on the way (FTP's ASCII type), or
    // as the server stores it, with LF line ends (the byte count then is the
    // file's size whatever the mode).
    enum class ETextStream { kCrLf, kStored };
    // When a download counts the sizes of its list before the first byte:
    // always, or only when the preference asks for it or the list holds no
    // folder and no link.
    enum class ECountFirst { kAlways, kWhenAsked };
    // The error a transfer the user stopped ends with: the walk's abort
    // (FtpAbortErr, as FTP's ABOR reports it) or the user's stop (FtpUserErr).
    enum class EStopReport { kAborted, kUserStop };

    struct SFeatures {
        // Honours the text and automatic transfer modes; without, every file is binary.
        bool textTransfers = true;
        ETextStream textStream = ETextStream::kCrLf;
        ECountFirst countFirst = ECountFirst::kAlways;
        // Rmd removes a folder with everything in it: a removal sends it once,
        // without listing and emptying the folder first.
        bool removesFolderTrees = false;
        // A download may fetch one file in ranges over several connections at once (the
        // segment coordinator's), where the client has a coordinator.
        bool segmentedReads = false;
        EStopReport stopReport = EStopReport::kAborted;
        // What only some servers can do (the location's features, engine/Location.h).
        bool serverSideCopy = false;  // a file copied on the server, its bytes never through the program
        bool movesFiles = true;       // RenameItem moves a file into another folder
        bool movesFolders = true;     // RenameItem moves a folder with what it holds
        bool links = true;            // links are listed as themselves
        bool modes = true;            // ChangeMode sets permission bits
        // The server shows a written file under its name only once every byte arrived (an
        // object store's PUT): an upload writes there directly, with no part beside it.
        bool writesWhole = false;
        // A write can begin at an offset of a file the server holds, so a copy goes on at its
        // end; without it a copy always sends the whole file.
        bool writesAtOffset = true;
        // A read can begin at an offset of the server's file, so a copy from here goes on
        // where the destination's part ends; without it a copy always reads the whole file.
        bool readsAtOffset = true;
        // Names arrive decoded (from the server's XML): the record's "%" conversion never
        // applies to them.
        bool namesDecoded = false;
        // The record's remote folder (a bucket and a path in it) is the log-in's third text in
        // place of an account, and the home the pane goes back to.
        bool homeFromRecord = false;
        // The client opens connections of its own beside the session's to the same server: a
        // synchronisation fetches the plan's files over several at once, and a comparison of a
        // tree lists its folders ahead over them.
        bool fetchesAlongside = false;
        bool listsAhead = false;
        // The server tells a file's own time in UTC to the second (MDTM): a comparison learns
        // the server's zone from it where the listing shows local times of day.
        bool tellsFileTimes = false;
        // A listed link's name carries its target after an arrow ("name -> target"); elsewhere
        // the name is the link's alone.
        bool linkTargetsInNames = false;
        // A folder's listing may leave out the names that begin with "." (a server that shows
        // them only when asked): what exists there under such a name is asked about by name.
        bool listingsMayHideDotNames = false;
    };

    // How a read or a write of one file ends.
    enum class EEnd {
        kWhole,    // every byte went; the server confirms
        kStopped,  // the user stopped it
        kAborted,  // the walk ends it early: the local file failed, a resumed start
                   // differed, or the server sent more than the file holds
        kFailed,   // the server or the connection failed
    };

    TransferProtocol() = default;
    TransferProtocol(const TransferProtocol&) = delete;
    TransferProtocol& operator=(const TransferProtocol&) = delete;
    virtual ~TransferProtocol() = default;

    virtual SFeatures Features() const = 0;
    // The name a download of the item `name` is saved under on this computer: the item's own,
    // unless the protocol names its files itself (a video account: the title with its file type).
    // The window looks for a fetched copy by it.
    virtual std::string SavedFileName(const std::string& name) const { return name; }

    // ---- The working folder

    // The working folder into `folderOut` (into the command's result text
    // when null); it also becomes the client's current folder.
    virtual bool Pwd(XString* folderOut) = 0;
    // Enters a folder; false for anything that is not one.
    virtual bool Cwd(const char* folder) = 0;
    virtual bool Cdup() = 0;

    // ---- Listing

    // Lists the working folder into `list`, one entry per item (".." and "."
    // left out), parsed by the client's listing parser (fParser) or filled
    // directly. With `useCache` the entries are read from `cacheFile`
    // instead, a file the same function wrote before (one listing line per
    // item). A listing that would not end is cut off with an error.
    virtual bool GetListing(bool useCache, CFileInfoList* list, std::FILE* cacheFile, const char* command,
                            const char* argument) = 0;

    // ---- Items

    // The size of a file as the server has it now.
    virtual bool GetSize(const char* name, unsigned long long& size) = 0;
    // The same for the file a download reads next: a protocol may open the
    // file on the way (OpenRead of the same name follows, or the next other
    // operation closes it again).
    virtual bool GetSizeBeforeRead(const char* name, unsigned long long& size) { return GetSize(name, size); }
    // What the working folder holds under one name, asked about that name alone, so that
    // one queued item costs the same in a folder of ten files as in one of ten thousand.
    // kFound fills `entry` (the name, the folder attribute, and the size and date where the
    // server gives them); kAbsent: no item of that name; kFailed: the question itself failed
    // (fError says why: a lost connection, a stop).
    enum class ELookUp { kFound, kAbsent, kFailed };
    virtual ELookUp LookUpItem(const char* name, FileInfoClass& entry) = 0;
    virtual bool Mkd(const char* name) = 0;
    // Removes an empty folder.
    virtual bool Rmd(const char* name) = 0;
    // Deletes one file (or a link as itself).
    virtual bool Dele(const char* name) = 0;
    // Renames or moves one item (both names given).
    virtual bool RenameItem(const char* oldName, const char* newName, bool isFolder) = 0;
    // Puts the whole file `part` in the place of `name`, replacing the file there: an
    // upload's last step, so that no one sees part of a file under its name.
    virtual bool ReplaceWithPart(const char* part, const char* name) = 0;
    // Sets the permissions of one item; `mode` is three octal digits.
    virtual bool ChangeMode(const char* name, const char* mode) = 0;

    // ---- Reading and writing one file
    //
    // A transfer opens, moves blocks and ends; between the calls the walk
    // writes the local file, reports progress and looks at the stop request.

    // Before the files of a list: the mode they travel in when it is the
    // same for all (FTP's TYPE, kept on the connection). `folder` is where
    // the list works, for a protocol that must log in again to recover.
    virtual bool SetTransferMode(bool text, const char* folder) = 0;
    // Opens `name` for reading from `offset` (as the stream counts: see
    // ETextStream). `start` receives the offset the bytes really begin at:
    // 0 when the server cannot restart.
    virtual bool OpenRead(const char* name, unsigned long long offset, bool text, unsigned long long* start) = 0;
    // The next bytes of the file, in file order, into `buffer`: their
    // count, 0 at the end of the file, negative on a failure. However the
    // server misbehaves, the memory held stays bounded.
    virtual int ReadBlock(char* buffer, int capacity) = 0;
    // Ends the read; true when the server confirmed a whole transfer.
    virtual bool EndRead(EEnd end) = 0;
    // After EndRead: true when the bytes that arrived are not the file, as a
    // checksum the server gave shows (fError and fReply then say so). Such a
    // download fails whatever its count, and is not continued later.
    virtual bool ReadChecksumFailed() const { return false; }
    // Opens `name` for writing from `offset` (0: a new or truncated file).
    // `localPath` is the file being sent, for the modes and times a protocol
    // carries along. `start` as for OpenRead.
    virtual bool OpenWrite(const char* name, unsigned long long offset, bool text, const char* localPath,
                           unsigned long long* start) = 0;
    // Opens `name` for writing `size` bytes that come from another server (a
    // site-to-site copy), not from a local file: no modes or times travel
    // along, and a protocol that announces the length up front takes `size`.
    virtual bool OpenRelayWrite(const char* name, unsigned long long /*size*/, bool text, unsigned long long* start) {
        return OpenWrite(name, 0, text, nullptr, start);
    }
    // Writes all `length` bytes in file order; `length` on success, else negative.
    virtual int WriteBlock(const char* data, int length) = 0;
    // Writes up to `length` bytes of the open local `file`, from its current position on,
    // straight from it (no copy through the program): the count written, 0 at the file's end,
    // kNotFromFile when this protocol or file cannot (nothing went; WriteBlock takes over),
    // kFileReadFailed when the file cannot be read, else negative as WriteBlock.
    static constexpr int kNotFromFile = -100;
    static constexpr int kFileReadFailed = -101;
    virtual int WriteFromFile(int /*file*/, int /*length*/) { return kNotFromFile; }
    // Ends the write; true when the server confirmed every byte.
    virtual bool EndWrite(EEnd end) = 0;
    // A site-to-site block through a kernel pipe instead of a buffer: ReadIntoPipe moves up to
    // `capacity` bytes of the open read into `pipe` (counted as ReadBlock counts), WriteFromPipe
    // exactly `length` bytes from `pipe` into the open write (as WriteBlock). kNotSpliceable when
    // this protocol or connection cannot (nothing moved; the buffered calls take over).
    static constexpr int kNotSpliceable = -102;
    virtual int ReadIntoPipe(int /*pipe*/, int /*capacity*/) { return kNotSpliceable; }
    virtual int WriteFromPipe(int /*pipe*/, int /*length*/) { return kNotSpliceable; }
};
