/*
 * Runs one FTP command at a time and reduces its outcome to three values, on which the type
 * switching here and the proxy log-in steps build. SendType asks TypeInForce first and remembers a
 * type only after a class 2 reply, so the remembered type is one the server accepted. The
 * remaining helpers shape or search text for transcript lines, the account text and FEAT replies.
 */
#include "engine/LoginSupport.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/CString.h"
#include "core/Codecs.h"
#include "engine/EngineAccess.h"

namespace login {

EExchange Exchange(ZIziClient& client, const char* command, const char* argument) {
    if (client.SendCmd(command, argument) < 1) return EExchange::kSendFailed;
    // The two failures stay apart because ProxyStep reconnects and repeats the command after
    // kNoReply, but gives up at once after kSendFailed.
    if (client.GetCommandReply(0) < 1) return EExchange::kNoReply;
    return EExchange::kReplied;
}

bool TypeInForce(CFtpSession& client, int dataType) {
    return dataType != CFtpSession::kDataTypeNone && client.fDataTypeSent == dataType &&
           client.ControlConnectionQuiet();
}

bool SendType(CFtpSession& client, bool text, const char* folder) {
    const int type = text ? CFtpSession::kDataTypeText : CFtpSession::kDataTypeBinary;
    if (TypeInForce(client, type)) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Exchange(client, "TYPE", text ? "A" : "I") == EExchange::kReplied && client.fReply.Class() == 2) {
            client.fDataTypeSent = type;
            return true;
        }
        // Only the first failure logs in again; if that log-in fails, there is no second TYPE.
        if (attempt == 0 && !client.ReLogin(folder)) break;
    }
    // An error left by the exchange or the log-in says more than the general reply error, so it
    // stays.
    if (client.fError == FtpNoErr) client.fError = FtpReplyErr;
    return false;
}

CQuietTrace::CQuietTrace(ZIziClient& client) : fClient(client), fSaved(EngineAccess::Conn(client).traceLevel) {
    if (fSaved == kTraceNoKeepAlive) fClient.SetSendToTranscript(kTraceNone);
}

// Puts back the level read at construction, overwriting a level set in between.
CQuietTrace::~CQuietTrace() { fClient.SetSendToTranscript(fSaved); }

std::string LocalizedText(const char* key) {
    CString text;
    text.GetFromRes(key);
    return text.ToUTF8();
}

void Notice(ZIziClient& client, const char* key) {
    const std::string line = LocalizedText(key) + "\r";
    client.SendToTranscript(line.c_str(), kRTFAttempt);
}

bool HasLineBreak(const XString& text) {
    return std::strpbrk(text.c_str(), "\r\n") != nullptr;
}

std::string ComputerNameToken(const std::string& utf8Name) {
    if (utf8Name.empty()) return kNoComputerName;
    // The encoder ends its last line with a line feed, which is not part of the text.
    char encoded[kComputerNameBase64Max + 2];
    unsigned length = sizeof encoded - 1;
    if (CABase64::encode(utf8Name.data(), static_cast<unsigned>(utf8Name.size()), encoded, &length) < 0)
        return kNoComputerName;
    while (length > 0 && (encoded[length - 1] == '\n' || encoded[length - 1] == '\r')) --length;
    // A name of 48 bytes gives exactly 64 characters and passes, one of 49 gives 68 and falls
    // back. "abc" becomes "04YWJj".
    if (length == 0 || length > kComputerNameBase64Max) return kNoComputerName;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02u", length);
    return std::string(digits) + std::string(encoded, length);
}

namespace {

bool IsWordBoundary(char c) {
    // The character tests are undefined for negative values, which a plain char above 127 can
    // have.
    const auto byte = static_cast<unsigned char>(c);
    return std::isspace(byte) || std::ispunct(byte);
}

}  // namespace

bool FeatureListHasPret(const char* replyText) {
    static constexpr const char kPret[] = "PRET";
    static constexpr std::size_t kPretLength = sizeof kPret - 1;
    if (!replyText) return false;
    for (const char* found = std::strstr(replyText, kPret); found; found = std::strstr(found + 1, kPret)) {
        // The byte before is read only when the match is not at the very start. "PRETTY" fails at
        // the other end.
        const bool startsWord = found == replyText || IsWordBoundary(found[-1]);
        const char after = found[kPretLength];
        const bool endsWord = after == '\0' || IsWordBoundary(after);
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace login
