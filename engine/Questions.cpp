#include "engine/Questions.h"

#include <cstring>

#include "core/XString.h"
#include "engine/FtpClient.h"

namespace question {

int Ask(ZIziClient& client, ZOvaError code, std::uint32_t mask, const void* request, XString* text,
        EMemory memory) {
    client.fError = code;
    client.fAnswerMask = mask;
    unsigned length = 0;
    CPortComm::AnswerBuffer data;
    const int answer = client.ForwardMsgAndWait(request, &length, &data);
    if (text) *text = AnswerText(data, length);
    if (memory == EMemory::kRemember && code >= 0 && code < kErrorKeyCount)
        client.fAnswers[code] = static_cast<std::uint32_t>(answer);
    return answer;
}

XString AnswerText(const CPortComm::AnswerBuffer& data, unsigned length) {
    // The length is set only with a buffer, and only the announced bytes are ours.
    if (!data) return XString();
    const std::string bounded(data.get(), strnlen(data.get(), length));
    return XString(bounded.c_str());
}

plat::UString TextRequest(const std::string& text) {
    return plat::UString::FromUTF8(text).value_or(plat::UString());
}

}  // namespace question
