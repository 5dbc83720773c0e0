/*
 * Turns an error code into the key of its text, first by comparing it with the few codes that lie
 * past the table, then by using it as an index, so the order of the strings must match the enum's
 * numbers.
 */
#include "engine/FtpErrors.h"

namespace {

// Indexed by code; 41/42 and 53/54 share their keys.
const char* const kErrorKeys[kErrorKeyCount] = {
    "FtpNoErr",        "FtpMemErr",        "FtpSockErr",        "FtpSendErr",
    "FtpRecvErr",      "FtpConnErr",       "FtpConn0Err",       "FtpLogin4Err",
    "FtpLogin5Err",    "FtpSendDataErr",   "FtpRecvDataErr",    "FtpLogErr",
    "FtpListErr",      "FtpInitErr",       "FtpClosedErr",      "FtpDiscErr",
    "FtpReplyErr",     "FtpTimeoutErr",    "FtpHostNameErr",    "FtpUserNameErr",
    "FtpUserPassErr",  "FtpUserAcctErr",   "FtpUserPassSshErr", "FtpSrvErr",
    "FtpPxSrvErr",     "FtpUnknownErr",    "FtpUserErr",        "FtpListLineErr",
    "FtpFileCreateErr", "FtpFileWriteErr", "FtpDiskFullErr",    "FtpResumeDiffErr",
    "FtpFileReadErr",  "FtpDirCreateErr",  "FtpCdListErr",      "FtpCdMakeErr",
    "FtpDirExistErr",  "FtpFileExistErr",  "FtpDirOverErr",     "FtpDirOpenErr",
    "FtpFileFound",    "FtpSetSize",       "FtpSetSize",        "FtpCmdTooLong",
    "FtpBBEReady",     "MsgFileOverDir",   "MsgDirOverFile",    "MsgDirSubDir",
    "FtpRESTNotSupp",  "FtpCantSegment",   "FtpSetInfo",        "FtpDelErr",
    "FtpFileIncompl",  "FtpAbortErr",      "FtpAbortErr",       "FtpGetCLT",
    "FtpSftpIntro",    "FtpSavePxM",       "FtpRmvFiles",       "FtpZipPass",
    "FtpAborArr",
};

}  // namespace

const char* ErrorKey(int code) {
    // These comparisons have to precede the range check: 62 to 66 are all above the last index,
    // 60, and would otherwise get the unknown key.
    if (code == FtpTlsNotTrusted) return "FtpTlsNotTrusted";
    if (code == FtpEmptyFolder) return "FtpEmptyFolder";
    if (code == FtpZipFailed) return "FtpZipFailed";
    // This key lacks the prefix its enumerator has.
    if (code == FtpZipNoRoom) return "ZipNoRoom";
    if (code == FtpNotOffered) return "FtpNotOffered";
    // Keeps the index within 0 to 60; 61, the certificate question, has no comparison above and
    // ends here, as does -1.
    if (code < 0 || code >= kErrorKeyCount) return kErrorKeys[FtpUnknownErr];
    return kErrorKeys[code];
}
