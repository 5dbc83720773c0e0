// The copy object's channel side: its set-up for a run, its questions with
// their remembered answers, and the stop test.
#include "transfer/local/CopyObject.h"

#include <cstring>

CFSCopyObject::CFSCopyObject() : CPortComm(kPortCommLocalWorker) {}

CFSCopyObject::~CFSCopyObject() { ClosePipe(); }

// Clears the destination name and the overwrite flag too, so both must be set after this call and
// before the copy. The stop test, the number format, the temporary-name counter and the device
// pairs in fNoKernelCopy carry over.
void CFSCopyObject::ResetForRun() {
    for (auto& answer : fAnswers) answer.store(0);
    fQuestionCode.store(FtpNoErr);
    fAnswerMask.store(0);
    fDestinationName.clear();
    fOverwrite = false;
    fCopiedWhole = true;
    fLastError = kNoErr;
    fCopiesOfLinked.clear();
    fStats.itemBytes = 0;
    ResetJobCounters(0);
}

void CFSCopyObject::SetStopTest(StopCallback stop, void* context, int stopEventFd) {
    fStop = stop;
    fStopContext = context;
    fStopEventFd = stopEventFd;
}

void CFSCopyObject::SetNumberFormat(char thousandsSeparator, std::string byteText) {
    fThousandsSeparator = thousandsSeparator;
    fByteText = std::move(byteText);
}

// Without a stop test a run never counts as stopped.
bool CFSCopyObject::UserStopRequest() { return fStop != nullptr && fStop(fStopContext); }

SStopEvents CFSCopyObject::StopEvents() {
    SStopEvents events;
    events.fds[0] = fStopEventFd;
    return events;
}

// 0 stands for no answer yet, and a code outside the table gets it too.
std::uint32_t CFSCopyObject::RememberedAnswer(int code) const {
    if (code < 0 || code >= kErrorKeyCount) return 0;
    return fAnswers[static_cast<std::size_t>(code)].load();
}

void CFSCopyObject::Remember(int code, std::uint32_t answer) {
    if (code < 0 || code >= kErrorKeyCount) return;
    fAnswers[static_cast<std::size_t>(code)].store(answer);
}

// Does not look up a remembered answer first: a caller that wants to spare the user the question
// checks RememberedAnswer itself, as KeptOrAsk does. Code and mask are stored before the message
// goes out, since the window reads them while it is open.
int CFSCopyObject::Ask(ZOvaError code, std::uint32_t mask, const void* request, std::string* reply, bool remember) {
    fQuestionCode.store(code);
    fAnswerMask.store(mask);
    unsigned length = 0;
    AnswerBuffer data;
    const int answer = ForwardMsgAndWait(request, &length, &data);
    // Only the announced bytes are the reply's.
    if (reply != nullptr) *reply = data ? std::string(data.get(), strnlen(data.get(), length)) : std::string();
    // A typed name holds for its one item only.
    if (remember && answer != kAnswerNewName) Remember(code, static_cast<std::uint32_t>(answer));
    fQuestionCode.store(FtpNoErr);
    return answer;
}

plat::UString CFSCopyObject::NameText(const std::string& name) {
    if (auto text = plat::UString::FromUTF8(name)) return *text;
    std::u16string units;
    // The unsigned byte matters: 0xE9 becomes U+00E9, where a signed char would extend to 0xFFE9.
    for (unsigned char byte : name) units.push_back(byte);
    return plat::UString(units);
}

void CFSCopyObject::StartFile(const std::string& name) {
    if (HasRemotePort()) ForwardName(kMsgItemName, NameText(name));
}
