// Small helpers shared by connect, log-in, the proxy methods and the folder
// operations of ZIziClient: one command exchange with its outcome, the quiet
// trace level, questions with a text answer, the connection notices and the
// computer-to-computer account text.
#pragma once

#include <string>

#include "core/XString.h"
#include "engine/FtpSession.h"

namespace login {

// Put directly before the user name and the password in
// computer-to-computer mode.
inline constexpr const char* kCtoCMarker = "m_[R}";
// The account text when the computer's name cannot be encoded.
inline constexpr const char* kNoComputerName = "00Ostrel";
// The longest Base64 text of the computer's name (two decimal digits carry its length).
inline constexpr std::size_t kComputerNameBase64Max = 64;

// The second connect parameter that asks for explicit TLS.
inline constexpr const char* kTlsParameter = "SSL";

// Reply codes that the log-in steps look at.
inline constexpr int kClosingCode = 421;
inline constexpr int kRetryLaterCode = 321;
inline constexpr int kGreetingCode223 = 223;
inline constexpr int kCwdDoneCode = 250;
inline constexpr int kPwdCode = 257;

// How one command went: it could not be sent, its reply could not be read,
// or a final reply arrived (its class is in the client's reply).
enum class EExchange { kSendFailed, kNoReply, kReplied };

// Sends the command and reads its final reply.
EExchange Exchange(ZIziClient& client, const char* command, const char* argument);

// True when the server is known to be in this data type already: the same
// TYPE went through on this connection (log-in, reconnection and raw commands
// forget it) and nothing has arrived since that could mean a lost session.
bool TypeInForce(CFtpSession& client, int dataType);

// Sends "TYPE A" (text) or "TYPE I" unless that type is in force already. A
// failed send or a refused reply logs in again once (back into `folder`; null
// for the current folder) and tries again. The type sent is remembered.
// False when both tries failed, with an error set (the reply error when the
// exchange left none).
bool SendType(CFtpSession& client, bool text, const char* folder = nullptr);

// Trace level 1 becomes 0 while the object lives: the keep-alive and
// folder-change exchanges stay out of such a transcript.
class CQuietTrace {
public:
    explicit CQuietTrace(ZIziClient& client);
    ~CQuietTrace();
    CQuietTrace(const CQuietTrace&) = delete;
    CQuietTrace& operator=(const CQuietTrace&) = delete;

private:
    ZIziClient& fClient;
    ETraceType fSaved;
};

// The localized text of `key` as UTF-8 ("" for none).
std::string LocalizedText(const char* key);
// The localized text of `key` as one transcript line in the attempt style.
void Notice(ZIziClient& client, const char* key);

// True when the text holds a carriage return or a line feed.
bool HasLineBreak(const XString& text);

// The account text of computer-to-computer mode for a computer name: the
// length of the name's Base64 form as two decimal digits, then that form;
// kNoComputerName when the name is empty or its form is too long.
std::string ComputerNameToken(const std::string& utf8Name);

// "PRET" standing as a word in a FEAT reply.
bool FeatureListHasPret(const char* replyText);

}  // namespace login
