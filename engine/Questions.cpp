/*
 * Puts a worker's question to the window and waits for the answer, and builds the texts that
 * questions show. Ask leaves the code and button mask in the client before it forwards the
 * request, then can file the answer under that code for later steps of the command.
 */
#include "engine/Questions.h"

#include <cstring>

#include "core/XString.h"
#include "engine/EngineAccess.h"
#include "engine/FtpClient.h"

namespace question {

int Ask(ZIziClient& client, ZOvaError code, std::uint32_t mask, const void* request, XString* text,
        EMemory memory) {
    client.fError = code;
    EngineAccess::Cmd(client).answerMask = mask;
    unsigned length = 0;
    CPortComm::AnswerBuffer data;
    const int answer = client.ForwardMsgAndWait(request, &length, &data);
    if (text) *text = AnswerText(data, length);
    // The range check keeps a code outside the table from being used as an index; its answer is
    // only returned.
    if (memory == EMemory::kRemember && code >= 0 && code < kErrorKeyCount)
        EngineAccess::Cmd(client).answers[code] = static_cast<std::uint32_t>(answer);
    return answer;
}

XString AnswerText(const CPortComm::AnswerBuffer& data, unsigned length) {
    // The length is set only with a buffer, and only the announced bytes are ours.
    if (!data) return XString();
    // Needs no terminator: three announced bytes of "abcd" give "abc".
    const std::string bounded(data.get(), strnlen(data.get(), length));
    return XString(bounded.c_str());
}

plat::UString TextRequest(const std::string& text) {
    // Text that fails to convert becomes an empty string.
    return plat::UString::FromUTF8(text).value_or(plat::UString());
}

plat::UString RefusalAbout(const plat::UString& item, const std::string& reply) {
    const plat::UString text = TextRequest(reply);
    if (item.Empty()) return text;
    CString about;
    // Never false for a key that is not null.
    (void)about.GetFromRes("MsgReplyItem");
    about.Insert2Params(item, text);
    return about.Get() ? *about.Get() : text;
}

}  // namespace question
