// The vocabulary of the questions a worker asks the window (message 1): the
// buttons a question offers, as a mask of the answer codes they give back.
// The window lays its buttons out from these bits and the resume table keeps
// answers by code, so every value here is part of what the window expects.
#pragma once

#include <cstdint>
#include <string>

#include "core/PortComm.h"
#include "engine/FtpErrors.h"
#include "platform/UString.h"

class XString;
class ZIziClient;

namespace question {

// One bit per answer button: a button gives its own bit as the answer code.
enum EButton : std::uint32_t {
    kButtonYes = kAnswerYes,            // OK, Yes, Replace or Continue
    kButtonCancel = kAnswerCancel,      // cancels the whole command
    kButtonYesToAll = kAnswerYesToAll,  // Yes to all, Replace all or Continue all
    kButtonNo = kAnswerNo,              // No or Skip
    kButtonNoToAll = kAnswerNoToAll,    // No to all or Skip all
    kButtonResume = kAnswerResume,
};

// Bits that are no answer of their own. 32 and 128 mean two things each, so
// their names say which reading a caller means.
// With FtpFileIncompl: the file on the server is the incomplete one. (Every
// other question's sheet reads 32 as "the No button reads Browse".)
inline constexpr std::uint32_t kMarkIncompleteOnServer = 32;
// Resume shown but disabled: the server cannot resume. (As an answer code,
// 128 is resume all.)
inline constexpr std::uint32_t kMarkResumeDisabled = 128;
// The window's Continue wording of Yes and Yes to all; no button.
inline constexpr std::uint32_t kMarkContinueWording = 256;

// The masks the engine asks with.
inline constexpr std::uint32_t kMaskOk = kButtonYes;  // a notice: OK alone
inline constexpr std::uint32_t kMaskOkCancel = kButtonYes | kButtonCancel;
inline constexpr std::uint32_t kMaskOkCancelYesToAll = kMaskOkCancel | kButtonYesToAll;
inline constexpr std::uint32_t kMaskOkCancelNo = kMaskOkCancel | kButtonNo;
// The same bits asked about an item that exists already.
inline constexpr std::uint32_t kMaskReplaceCancelSkip = kMaskOkCancelNo;
// The two "all" buttons, added when further items follow.
inline constexpr std::uint32_t kMaskToAllButtons = kButtonYesToAll | kButtonNoToAll;
// All five answer buttons; every command starts with this mask.
inline constexpr std::uint32_t kMaskAllButtons = kMaskOkCancelNo | kMaskToAllButtons;


// Whether an answer stays in the client's answer table for the rest of the
// command (the "to all" answers are read there), or is only returned.
enum class EMemory { kRemember, kForget };

// Asks the window (message 1) with `code` as the question's key and `mask`
// as its buttons, and returns the answer code. The error stays `code` for
// the caller to clear. `text` (when given) receives the answer's text.
int Ask(ZIziClient& client, ZOvaError code, std::uint32_t mask, const void* request,
        XString* text = nullptr, EMemory memory = EMemory::kRemember);

// The text of an answer: at most its `length` bytes, up to a zero byte; ""
// when no payload arrived whole (the channel then hands back no buffer).
XString AnswerText(const CPortComm::AnswerBuffer& data, unsigned length);

// The request of the item-exists questions (FtpDirExistErr, FtpFileExistErr)
// is always a plat::Value, so the window reads it by its kind: an array of
// the items' details (ConvertOWFilesIntoArray) for the overwrite sheet, or a
// string, the one name, for a plain question.

// The request of a question that shows a UTF-8 text.
plat::UString TextRequest(const std::string& text);
// The request of a refusal's question about one item: the item's name and the
// server's reply ("MsgReplyItem"), so that the question says which item
// failed; the reply alone when there is no name.
plat::UString RefusalAbout(const plat::UString& item, const std::string& reply);

}  // namespace question
