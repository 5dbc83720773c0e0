// The engine's error codes and the keys of their localized texts.
#pragma once

// Every engine operation leaves one of these in its client; the window turns
// it into a text with ZIziConnection::ErrorName.
enum ZOvaError : int {
    FtpNoErr = 0,
    FtpMemErr = 1,
    FtpSockErr = 2,
    FtpSendErr = 3,
    FtpRecvErr = 4,
    FtpConnErr = 5,
    FtpConn0Err = 6,
    FtpLogin4Err = 7,
    FtpLogin5Err = 8,
    FtpSendDataErr = 9,
    FtpRecvDataErr = 10,
    FtpLogErr = 11,
    FtpListErr = 12,
    FtpInitErr = 13,
    FtpClosedErr = 14,
    FtpDiscErr = 15,
    FtpReplyErr = 16,
    FtpTimeoutErr = 17,
    FtpHostNameErr = 18,
    FtpUserNameErr = 19,
    FtpUserPassErr = 20,
    FtpUserAcctErr = 21,
    FtpUserPassSshErr = 22,
    FtpSrvErr = 23,
    FtpPxSrvErr = 24,
    FtpUnknownErr = 25,
    FtpUserErr = 26,
    FtpListLineErr = 27,
    FtpFileCreateErr = 28,
    FtpFileWriteErr = 29,
    FtpDiskFullErr = 30,
    FtpResumeDiffErr = 31,
    FtpFileReadErr = 32,
    FtpDirCreateErr = 33,
    FtpCdListErr = 34,
    FtpCdMakeErr = 35,
    FtpDirExistErr = 36,
    FtpFileExistErr = 37,
    FtpDirOverErr = 38,
    FtpDirOpenErr = 39,
    FtpFileFound = 40,
    FtpSetSize = 41,
    FtpSetSize2 = 42,  // shares the key of 41
    FtpCmdTooLong = 43,
    FtpBBEReady = 44,
    MsgFileOverDir = 45,
    MsgDirOverFile = 46,
    MsgDirSubDir = 47,
    FtpRESTNotSupp = 48,
    FtpCantSegment = 49,
    FtpSetInfo = 50,
    FtpDelErr = 51,
    FtpFileIncompl = 52,
    FtpAbortErr = 53,
    FtpAbortErr2 = 54,  // shares the key of 53
    FtpGetCLT = 55,
    FtpSftpIntro = 56,
    FtpSavePxM = 57,
    FtpRmvFiles = 58,
    FtpZipPass = 59,
    FtpAborArr = 60,
    // Not an error: the key of the question about an untrusted server
    // certificate (message 1; its request is the question text, a
    // const plat::UString*). Beyond the keyed table, so it has no remembered answer.
    FtpTlsQuestion = 61,
    // Beyond the keyed table as well: errors with keys of their own.
    FtpTlsNotTrusted = 62,  // the server's certificate was refused (the reason is kept for the text)
    FtpEmptyFolder = 63,    // a folder asked for by its path holds nothing to download
    // An archive program failed and the job put nothing in place (a notice;
    // its request is the program's own words, a const plat::UString*).
    FtpZipFailed = 64,
    // An archive announces more than the destination's free space (a question;
    // its request is the whole question text, a const plat::UString*).
    FtpZipNoRoom = 65,
    // The session's protocol has no such operation (an owner change over S3): refused before
    // anything goes to the server.
    FtpNotOffered = 66,
};

// Codes 0 to kErrorKeyCount - 1 have their own key.
inline constexpr int kErrorKeyCount = 61;

// The localized key of an error code; codes outside the table read
// "FtpUnknownErr".
const char* ErrorKey(int code);
