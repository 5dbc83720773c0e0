/*
 * Carries a worker's progress reports and questions out through a message port and brings the
 * answers back over a pipe. PortProgress computes the figures, PortPayload packs them as raw
 * bytes, and Send delivers them on its own reference to the remote port. ForwardMsgAndWait numbers
 * a question, sends it and blocks on the pipe; Signal writes the answer there if that number is
 * still awaited. A question therefore needs a connected port and an open pipe first. fPortMutex
 * guards the port and its name, fAnswerMutex the awaited number, while throttles and rates draw on
 * fStats.
 */
#include "core/PortComm.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/OtherClasses.h"
#include "core/ProgressWord.h"
#include "core/XThread.h"

// ---- Progress computations

namespace PortProgress {

// Converting an out-of-range double to an integer is undefined in C++, so the limits are tested
// first: NaN, infinities and negatives give 0, 2^64 and above give the maximum, and 12.9 gives 12.
std::uint64_t Truncate(double value) {
    constexpr double kTwoToThe64 = 18446744073709551616.0;
    if (!std::isfinite(value) || value <= 0) return 0;
    if (value >= kTwoToThe64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Seconds fill the high 16 bits and the percent the low 16: 90 seconds and 45 percent give
// 0x005A002D. The masks keep an oversized value out of its neighbour's bits.
std::uint32_t WordA(std::uint64_t secondsLeft, std::uint64_t itemPercent) {
    return static_cast<std::uint32_t>(((secondsLeft & 0xFFFF) << 16) | (itemPercent & 0xFFFF));
}

// As WordA, but the low half is split into job percent and item percent: 90 seconds, job 30 and
// item 45 give 0x005A1E2D.
std::uint32_t WordB(std::uint64_t secondsLeft, std::uint64_t jobPercent, std::uint64_t itemPercent) {
    return static_cast<std::uint32_t>(((secondsLeft & 0xFFFF) << 16) | ((jobPercent & 0xFF) << 8) |
                                      (itemPercent & 0xFF));
}

std::uint32_t WordC(std::uint64_t secondsLeft) {
    return static_cast<std::uint32_t>(((secondsLeft & 0xFFFF) << 16) | kNoPercentMarker);
}

std::uint32_t RateWord(double bytesPerSecond) {
    return static_cast<std::uint32_t>(Truncate(bytesPerSecond) & 0xFFFFFFFFu);
}

// Never reports less than 1 for a started item: 5 of 1000 bytes is 0.5 percent and gives 1, 250 of
// 1000 gives 25. An unknown total (0) also gives 1, and the negated test catches NaN as well.
std::uint64_t ItemPercent(double itemBytes, double total) {
    const double percent = total > 0 ? itemBytes / total * 100.0 : 0.0;
    if (!(percent >= 1.0)) return 1;
    return Truncate(percent);
}

// Has no lower limit of 1, unlike ItemPercent: 5 of 1000 bytes gives 0, as does an unknown job
// total.
std::uint64_t JobPercent(double jobBytes, double jobTotal) {
    if (!(jobTotal > 0)) return 0;
    return Truncate(jobBytes / jobTotal * 100.0);
}

double Rate(double bytes, double seconds) {
    if (!(seconds > 0)) return 0;
    const double rate = bytes / seconds;
    return std::isfinite(rate) ? rate : 0;
}

// Replaces a rate of exactly zero, because SecondsLeft turns a zero rate into 0 seconds, as if the
// work were finished.
double RateAtLeastMinimum(double bytes, double seconds) {
    const double rate = Rate(bytes, seconds);
    return rate == 0 ? kMinimumRate : rate;
}

// Rounds down: 1000 bytes at 300 per second give 3. A negative remainder, when more was moved than
// announced, becomes 0 in Truncate.
std::uint64_t SecondsLeft(double remainingBytes, double bytesPerSecond) {
    if (!(bytesPerSecond > 0)) return 0;
    return Truncate(remainingBytes / bytesPerSecond);
}

}  // namespace PortProgress

// ---- Payloads

namespace PortPayload {

namespace {

// Copies the value's bytes in the machine's own order, without padding, so T must be trivially
// copyable and the reader must use the same types in the same order.
template <class T>
void Append(plat::Data& data, const T& value) {
    const std::size_t offset = data.size();
    data.resize(offset + sizeof value);
    std::memcpy(data.data() + offset, &value, sizeof value);
}

// Accepts a payload longer than needed and leaves *value untouched on failure. The copy goes
// through memcpy because a packed offset need not be aligned for T.
template <class T>
bool ReadAt(const plat::Data* payload, std::size_t offset, T* value) {
    if (!payload || payload->size() < offset + sizeof(T)) return false;
    std::memcpy(value, payload->data() + offset, sizeof(T));
    return true;
}

}  // namespace

// The pointers travel as plain integers, so they mean something only inside the process that sent
// them. With 8-byte pointers a numbered question takes 20 bytes; kNoQuestion leaves the number out
// and gives 16.
plat::Data Question(const CPortComm* sender, const void* request, std::uint32_t question) {
    plat::Data data;
    Append(data, reinterpret_cast<std::uintptr_t>(sender));
    Append(data, reinterpret_cast<std::uintptr_t>(request));
    if (question != CPortComm::kNoQuestion) Append(data, question);
    return data;
}

// Both pointers must be present before anything is written, so a false result leaves the outputs
// as they were. `question` may be null when the caller has no use for the number.
bool ReadQuestion(const plat::Data* payload, CPortComm** sender, void** request, std::uint32_t* question) {
    std::uintptr_t senderValue = 0, requestValue = 0;
    if (!ReadAt(payload, 0, &senderValue) || !ReadAt(payload, sizeof senderValue, &requestValue))
        return false;
    *sender = reinterpret_cast<CPortComm*>(senderValue);
    *request = reinterpret_cast<void*>(requestValue);
    if (question) {
        // A payload without a number is answered as whichever question waits.
        *question = CPortComm::kNoQuestion;
        (void)ReadAt(payload, sizeof senderValue + sizeof requestValue, question);
    }
    return true;
}

plat::Data EndOfJob(const CPortComm* sender) {
    plat::Data data;
    Append(data, reinterpret_cast<std::uintptr_t>(sender));
    return data;
}

bool ReadEndOfJob(const plat::Data* payload, CPortComm** sender) {
    std::uintptr_t senderValue = 0;
    if (!ReadAt(payload, 0, &senderValue)) return false;
    *sender = reinterpret_cast<CPortComm*>(senderValue);
    return true;
}

plat::Data Words(std::uint32_t first) {
    plat::Data data;
    Append(data, first);
    return data;
}

plat::Data Words(std::uint32_t first, std::uint32_t second) {
    plat::Data data = Words(first);
    Append(data, second);
    return data;
}

// `index` counts words, not bytes: 1 reads bytes 4 to 7. It returns false for a one-word payload,
// which lets a reader detect that no rate was sent.
bool ReadWord(const plat::Data* payload, std::size_t index, std::uint32_t* word) {
    return ReadAt(payload, index * sizeof(std::uint32_t), word);
}

// Twelve bytes in all, 4 for the segment and 8 for the value; a struct of the two could contain
// padding and would not match.
plat::Data SegmentProgress(std::uint32_t segment, double value) {
    plat::Data data;
    Append(data, segment);
    Append(data, value);  // packed: the double follows the u32 directly
    return data;
}

// On a payload holding just the segment this returns false although *segment has already been set.
bool ReadSegmentProgress(const plat::Data* payload, std::uint32_t* segment, double* value) {
    return ReadAt(payload, 0, segment) && ReadAt(payload, sizeof(std::uint32_t), value);
}

}  // namespace PortPayload

// ---- Pipe helpers

namespace {

// The callback's info: the receiving object, cleared when its port is released.
struct SCommCell {
    // Atomic, so that ReleaseCommPort can clear it while a callback reads it through
    // GetDestObject.
    std::atomic<void*> target{nullptr};
};

// A write may take fewer bytes than offered, so the rest is offered again; an interrupted call is
// repeated. After a false result some of the bytes may already be in the pipe.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads until `count` bytes arrived, the pipe closed or a read failed.
// Returns the bytes read; *error gets the failing read's errno (0 if none).
std::size_t ReadUpTo(int fd, void* buffer, std::size_t count, int* error) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t total = 0;
    *error = 0;
    while (total < count) {
        const ssize_t got = read(fd, bytes + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) *error = errno;
        // Zero bytes means that the write end was closed; *error stays 0, which tells the caller
        // this apart from a failed read.
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// Takes unwanted payload out of the pipe so that the next read starts at a header. 600 bytes go in
// pieces of 256, 256 and 88; a closed or failing pipe ends it early.
void Discard(int fd, std::size_t count) {
    constexpr std::size_t kDiscardPiece = 256;
    std::uint8_t piece[kDiscardPiece];
    int error = 0;
    while (count > 0) {
        const std::size_t want = count < kDiscardPiece ? count : kDiscardPiece;
        const std::size_t got = ReadUpTo(fd, piece, want, &error);
        if (got < want) return;
        count -= got;
    }
}

// `readResult` is a negative errno after a failed read, the byte count after a short one, ENOMEM
// when no buffer could be had, and 0 for an answer over the length limit.
void ReportShortAnswer(std::uint32_t expected, int readResult) {
    std::fputs("Ostrel. Internal error. Interprocess communication error.\n", stderr);
    std::printf("Expected %d bytes. Received error:%d.\n", static_cast<int>(expected), readResult);
    std::fflush(stdout);
}

}  // namespace

// ---- Receiving side

CPortComm::PortRef CPortComm::CreateCommPort(void* target, const plat::UString& portName,
                                             CommCallback callback, bool* nameTaken) {
    // A null result means a missing callback, a taken name or a failed creation; *nameTaken is
    // true for the second alone, and the overload that makes names relies on that to decide
    // whether to try again.
    if (nameTaken) *nameTaken = false;
    if (!callback) return nullptr;
    auto cell = std::make_shared<SCommCell>();
    cell->target.store(target);
    // The port owns the cell through its callback, so the info pointer stays
    // valid for as long as any callback can run.
    auto withCell = [cell, callback](plat::LocalPort& port, std::int32_t id,
                                     const plat::Data* payload, void*) {
        // The callback receives the cell, not the target, as its info and must go through
        // GetDestObject to reach the object.
        callback(port, id, payload, cell.get());
    };
    bool taken = false;
    PortRef port = plat::LocalPort::Create(portName.ToUTF8(), withCell, cell.get(), &taken);
    if (taken) {
        if (nameTaken) *nameTaken = true;
        std::fprintf(stderr, "*** Port name taken: %s\n", portName.ToUTF8().c_str());
        return nullptr;
    }
    if (!port) {
        std::puts("*** Port creation error.");
        std::fflush(stdout);
    }
    return port;
}

CPortComm::PortRef CPortComm::CreateCommPort(void* target, const std::function<plat::UString()>& makeName,
                                             CommCallback callback, plat::UString* name) {
    // Another name is tried only when the last one was taken; any other failure returns its null
    // port at once. *name is set on success alone.
    for (int tries = 0; tries < kPortNameTries; ++tries) {
        const plat::UString candidate = makeName();
        bool taken = false;
        PortRef port = CreateCommPort(target, candidate, callback, &taken);
        if (taken) continue;
        if (port && name) *name = candidate;
        return port;
    }
    return nullptr;
}

// Gives null once the port was released, so a callback has to test the result before using it.
void* CPortComm::GetDestObject(void* info) {
    if (!info) return nullptr;
    return static_cast<SCommCell*>(info)->target.load();
}

void CPortComm::ReleaseCommPort(PortRef& port) {
    if (!port) return;
    // The target is cleared before the port is invalidated, so a callback that still starts in
    // between finds null instead of the object.
    if (auto* cell = static_cast<SCommCell*>(port->Info())) cell->target.store(nullptr);
    port->Invalidate();
    port.reset();
}

// The message is code, length and payload, the order WaitForSignal reads: a 3-byte payload makes
// 11 bytes with 4-byte words. An answer passed with kNoQuestion skips the number check and is
// written even when nobody waits.
void CPortComm::Signal(unsigned code, unsigned length, const void* payload, std::uint32_t question) {
    // A length without bytes behind it would make the reader wait for a payload that never comes.
    if (!payload) length = 0;
    // Held across the check and the write: the worker cannot give the
    // question up in between and leave this answer for its next one.
    std::lock_guard lock(fAnswerMutex);
    if (question != kNoQuestion && question != fQuestionWaiting) return;  // late: nobody waits for it
    const std::uint32_t header[2] = {code, length};
    std::vector<std::uint8_t> message(sizeof header + length);
    std::memcpy(message.data(), header, sizeof header);
    if (length > 0) std::memcpy(message.data() + sizeof header, payload, length);
    // One write keeps code, length and payload together for the single reader.
    const int fd = fPipeWrite.load();
    if (fd < 0 || !WriteAll(fd, message.data(), message.size())) {
        std::printf("*** Answer %u could not be written (no pipe or write error).\n", code);
        std::fflush(stdout);
    }
}

// ---- Sending side

CPortComm::CPortComm(int kind) : fKind(kind) {}

CPortComm::~CPortComm() {
    {
        std::lock_guard lock(fPortMutex);
        fRemotePort.reset();
        fPortName = plat::UString();
    }
    ClosePipe();
}

// The old port is dropped first, so no message goes to it under the new name. The lock ends before
// InstallPortHandler, which takes the same mutex itself.
void CPortComm::SetPortName(const plat::UString& portName) {
    {
        std::lock_guard lock(fPortMutex);
        fRemotePort.reset();
        fPortName = portName;
    }
    InstallPortHandler();
}

// Connects without holding the lock, so other threads can still read the port meanwhile. A failed
// connection stores null, and sends then return kNoRemotePort.
void CPortComm::InstallPortHandler() {
    const plat::UString name = PortName();
    std::shared_ptr<plat::RemotePort> port = plat::RemotePort::Connect(name.ToUTF8());
    if (!port) {
        std::puts("*** Port init error.");
        std::fflush(stdout);
    }
    std::lock_guard lock(fPortMutex);
    fRemotePort = std::move(port);
}

// Returns the result of pipe2, 0 for success; after a failure both ends stay at -1. O_CLOEXEC
// keeps programs started by exec from inheriting the ends.
int CPortComm::OpenPipe() {
    ClosePipe();
    int ends[2] = {-1, -1};
    const int result = pipe2(ends, O_CLOEXEC);
    if (result == 0) {
        fPipeRead.store(ends[0]);
        fPipeWrite.store(ends[1]);
    }
    return result;
}

// Each end is swapped for -1 before it is closed, so two overlapping calls cannot close the same
// descriptor twice.
void CPortComm::ClosePipe() {
    const int readEnd = fPipeRead.exchange(-1);
    const int writeEnd = fPipeWrite.exchange(-1);
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
}

bool CPortComm::HasRemotePort() const { return CurrentRemotePort() != nullptr; }

plat::UString CPortComm::PortName() const {
    std::lock_guard lock(fPortMutex);
    return fPortName;
}

// Hands out a counted reference, which keeps the port alive through a send even if SetPortName
// replaces it meanwhile.
std::shared_ptr<plat::RemotePort> CPortComm::CurrentRemotePort() const {
    std::lock_guard lock(fPortMutex);
    return fRemotePort;
}

void CPortComm::ResetJobCounters(double jobTotal) {
    const double now = Now();
    fStats.jobBytes = 0;
    fStats.rateStartTime = now;
    fStats.estimateStartTime = now;
    // -1 means that no starting point is set yet; EstimateSecondsLeft picks one when the first
    // bytes have moved.
    fStats.estimateBaseBytes = -1;
    fStats.lastRateMsgTime = now;
    fStats.jobTotal = jobTotal;
}

double CPortComm::Now() const { return fClock ? fClock() : PreciseTime(); }

int CPortComm::SendBatched(unsigned id, const plat::Data* payload, double timeout, bool retry) {
    return Send(id, payload, timeout, retry, nullptr, fTimings.messageBatchDelay);
}

// Only a send time-out is repeated, and only with `retry`; any other failure or a user stop ends
// the loop. With a receiver that stays busy the call can thus block far longer than `timeout`.
int CPortComm::Send(unsigned id, const plat::Data* payload, double timeout, bool retry,
                    plat::SendResult* lastResult, double batchDelay) {
    std::shared_ptr<plat::RemotePort> port = CurrentRemotePort();
    if (!port) return kNoRemotePort;
    for (;;) {
        const plat::SendResult result =
            port->Send(static_cast<std::int32_t>(id), payload, timeout, batchDelay);
        if (lastResult) *lastResult = result;
        if (result == plat::SendResult::Success) return kSent;
        if (result != plat::SendResult::SendTimeout || !retry || UserStopRequest()) return kNotSent;
    }
}

int CPortComm::ForwardMsg(unsigned id, const void* data, unsigned length, bool retry) {
    if (!HasRemotePort()) return kNoRemotePort;
    // An empty message goes out with a null payload pointer, not with an empty Data object.
    if (!data || length == 0) return Send(id, nullptr, fTimings.sendTimeout, retry);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const plat::Data payload(bytes, bytes + length);
    return Send(id, &payload, fTimings.sendTimeout, retry);
}

int CPortComm::ForwardEotMsg() {
    const plat::Data payload = PortPayload::EndOfJob(this);
    return ForwardMsg(kMsgEndOfJob, payload.data(), static_cast<unsigned>(payload.size()), true);
}

int CPortComm::ForwardItemsReady() {
    // The same payload as the end's: the sender the owner takes the items from.
    const plat::Data payload = PortPayload::EndOfJob(this);
    return ForwardMsg(kMsgItemsReady, payload.data(), static_cast<unsigned>(payload.size()), true);
}

// Not throttled, unlike the UString overload, and sent with the transcript's own time-out. The
// terminating zero is not part of the payload.
int CPortComm::ForwardName(unsigned id, const char* text) {
    if (!HasRemotePort()) return kNoRemotePort;
    if (!text) return kNotSent;
    const plat::Data payload(text, text + std::strlen(text));
    return SendBatched(id, &payload, fTimings.transcriptSendTimeout, true) == kSent ? kSent : kNotSent;
}

int CPortComm::ForwardName(unsigned id, const plat::UString& text) {
    if (!HasRemotePort()) return kNoRemotePort;
    const double now = Now();
    // Names faster than the eye can follow are dropped, not queued.
    if (!(now - fStats.lastNameTime > fTimings.itemNameInterval)) return kSent;
    const std::string utf8 = text.ToUTF8();
    const plat::Data payload(utf8.begin(), utf8.end());
    const int result = SendBatched(id, &payload, fTimings.sendTimeout, true);
    // Set whatever the result, so a failed send also starts a new interval. Dropped names return
    // kSent and leave this time alone.
    fStats.lastNameTime = now;
    return result == kSent ? kSent : kNotSent;
}

void CPortComm::ForwardProgress(int bytes, std::uint64_t total, bool multi) {
    // -1 marks a call that carries no bytes; it is never counted.
    constexpr int kNoBytes = -1;
    // Without a port the bytes are still counted, so the totals are right if one is connected
    // later.
    if (!HasRemotePort()) {
        if (bytes != kNoBytes) {
            fStats.jobBytes += bytes;
            fStats.itemBytes += bytes;
        }
        return;
    }
    const double now = Now();
    if (bytes == kNoBytes) return;
    const double elapsed = now - fStats.lastProgressTime;
    if (total == 0 && elapsed > fTimings.progressInterval) {
        SendRateAndTimeLeft(now);
        return;
    }
    fStats.jobBytes += bytes;
    fStats.itemBytes += bytes;
    // The bytes were added before this test, so a report held back here loses nothing: the next
    // one includes them.
    if (!(elapsed > fTimings.progressInterval)) return;
    if (multi)
        SendJobProgress(now, total);
    else
        SendItemProgress(now, total);
}

// Measures the speed from a starting point set when the first bytes are seen, not from the start
// of the job. If 1000 bytes are moved at second 10 and 6000 at second 20, the rate is 5000 / 10 =
// 500, and 10000 remaining bytes give 20 seconds. kNoSecondsLeft is returned until that point
// exists and the warm-up has passed.
std::uint64_t CPortComm::EstimateSecondsLeft(double remaining, double moved, double now) {
    using namespace PortProgress;
    if (fStats.estimateBaseBytes < 0) {
        if (moved > 0) {
            fStats.estimateBaseBytes = moved;
            fStats.estimateStartTime = now;
        }
        return kNoSecondsLeft;
    }
    const double span = now - fStats.estimateStartTime;
    if (!(span >= fTimings.estimateWarmup)) return kNoSecondsLeft;
    return SecondsLeft(remaining, RateAtLeastMinimum(moved - fStats.estimateBaseBytes, span));
}

void CPortComm::SendRateAndTimeLeft(double now) {
    using namespace PortProgress;
    // In segment mode jobBytes is no running total, since ForwardSegmentProgress sets it back to 0
    // after a message; the separate counter is used instead.
    const double moved = fStats.segmentMode ? fStats.segmentedJobBytes : fStats.jobBytes;
    const double rate = Rate(moved, now - fStats.rateStartTime);
    fStats.lastRate = rate;
    const std::uint64_t secondsLeft = EstimateSecondsLeft(fStats.jobTotal - moved, moved, now);
    const plat::Data payload = PortPayload::Words(WordC(secondsLeft), RateWord(rate));
    SendBatched(kMsgRateAndTimeLeft, &payload, fTimings.sendTimeout, true);  // result: best effort
}

void CPortComm::SendItemProgress(double now, std::uint64_t total) {
    using namespace PortProgress;
    const double totalBytes = static_cast<double>(total);
    const std::uint64_t itemPercent = ItemPercent(fStats.itemBytes, totalBytes);
    const double rate = RateAtLeastMinimum(fStats.jobBytes, now - fStats.rateStartTime);
    // The remainder is the item's, but the speed comes from the bytes of the whole job, so a new
    // item has an estimate without a warm-up of its own.
    const std::uint64_t secondsLeft = EstimateSecondsLeft(totalBytes - fStats.itemBytes, fStats.jobBytes, now);
    const std::uint32_t word = WordA(secondsLeft, itemPercent);
    // Progress is sent once and dropped on a time-out so a busy window never
    // stalls the transfer; the results are therefore not checked. The rate
    // waits for an estimate: a rate message's seconds are read as they stand.
    if (secondsLeft != kNoSecondsLeft && now - fStats.lastRateMsgTime > fTimings.rateMessageInterval) {
        fStats.lastRate = rate;
        const plat::Data payload = PortPayload::Words(word, RateWord(rate));
        SendBatched(kMsgProgressRate, &payload, fTimings.sendTimeout, false);
        fStats.lastRateMsgTime = now;
    } else {
        const plat::Data payload = PortPayload::Words(word);
        SendBatched(kMsgProgress, &payload, fTimings.sendTimeout, false);
    }
    fStats.lastProgressTime = now;
}

// Chooses between a rate message, a plain one and none. When neither interval has passed,
// lastProgressTime stays unchanged, so the next ForwardProgress call tries again at once.
void CPortComm::SendJobProgress(double now, std::uint64_t total) {
    using namespace PortProgress;
    const std::uint64_t itemPercent = ItemPercent(fStats.itemBytes, static_cast<double>(total));
    const std::uint64_t jobPercent = JobPercent(fStats.jobBytes, fStats.jobTotal);
    const std::uint64_t secondsLeft = EstimateSecondsLeft(fStats.jobTotal - fStats.jobBytes, fStats.jobBytes, now);
    const std::uint32_t word = WordB(secondsLeft, jobPercent, itemPercent);
    // Sent once, dropped on a time-out (see SendItemProgress).
    if (secondsLeft != kNoSecondsLeft && now - fStats.lastRateMsgTime > fTimings.rateMessageInterval) {
        const double rate = RateAtLeastMinimum(fStats.jobBytes, now - fStats.rateStartTime);
        fStats.lastRate = rate;
        const plat::Data payload = PortPayload::Words(word, RateWord(rate));
        SendBatched(kMsgJobProgressRate, &payload, fTimings.sendTimeout, false);
        fStats.lastRateMsgTime = now;
        fStats.lastProgressTime = now;
    } else if (now - fStats.lastJobProgressTime > fTimings.jobProgressInterval) {
        const plat::Data payload = PortPayload::Words(word);
        SendBatched(kMsgJobProgress, &payload, fTimings.sendTimeout, false);
        fStats.lastJobProgressTime = now;
        fStats.lastProgressTime = now;
    }
}

// For a nonzero segment the value is the bytes gathered since the last message: 300 held back by
// the throttle and then 200 are sent as 500, and counting restarts at 0. For segment 0 it is the
// given count itself, or 100 when that is not positive.
void CPortComm::ForwardSegmentProgress(int bytes, int segment) {
    constexpr int kFlush = -1;  // sends at once, whatever the throttle
    constexpr double kSegmentDone = 100.0;
    double value;
    if (segment != 0) {
        // Leaves the flush mark of -1 out of the count.
        if (bytes > 0) fStats.jobBytes += bytes;
        value = fStats.jobBytes;
    } else {
        value = bytes > 0 ? bytes : kSegmentDone;
    }
    const double now = Now();
    if (bytes != kFlush && !(now - fStats.lastProgressTime > fTimings.progressInterval)) return;
    const plat::Data payload = PortPayload::SegmentProgress(static_cast<std::uint32_t>(segment), value);
    SendBatched(kMsgSegmentProgress, &payload, fTimings.sendTimeout, false);  // dropped on time-out
    fStats.lastProgressTime = now;
    // The next message carries the bytes moved since this one.
    if (segment != 0) fStats.jobBytes = 0;
}

// Moves the start times forward by the wait: a rate started at 100 with a wait of 30 counts from
// 130, so at 160 it covers 30 seconds, not 60.
void CPortComm::AddWaitTime(double start) {
    // Time spent waiting for the user must not lower the rate.
    const double waited = Now() - start;
    fStats.rateStartTime += waited;
    fStats.estimateStartTime += waited;
}

// Blocks the worker until an answer, a stop or a failure. kAnswerCancel also stands for no port,
// an unsent question and a wait given up, so the caller cannot tell these from a real cancel.
int CPortComm::ForwardMsgAndWait(const void* request, unsigned* length, AnswerBuffer* data) {
    const double start = Now();
    if (!HasRemotePort()) return kAnswerCancel;
    // Never kNoQuestion, also when the counter wraps.
    std::uint32_t question = ++fQuestionCounter;
    if (question == kNoQuestion) question = ++fQuestionCounter;
    const plat::Data payload = PortPayload::Question(this, request, question);
    {
        // The number must be in place before the question is sent; Signal would otherwise drop a
        // quick answer as late.
        std::lock_guard lock(fAnswerMutex);
        fQuestionWaiting = question;
    }
    int answer = kAnswerCancel;
    bool addWait = true;
    for (;;) {
        if (Send(kMsgQuestion, &payload, fTimings.sendTimeout, true) != kSent) break;
        answer = WaitForSignal(length, data);
        // "Ask again" repeats the same payload under the same number after a short pause, so the
        // number stays awaited throughout.
        if (answer != kAnswerAskAgain) break;
        ShortWait(fTimings.askAgainDelayMicros);
        if (!HasRemotePort()) {
            answer = kAnswerCancel;
            addWait = false;
            break;
        }
    }
    // A real cancel drains the pipe too, which does no harm because its answer has already been
    // read.
    EndQuestion(answer == kAnswerCancel);
    if (addWait) AddWaitTime(start);
    return answer;
}

// The result can be outdated as soon as the lock is released; Signal makes its own check under the
// lock before it writes.
bool CPortComm::IsAsking(std::uint32_t question) const {
    std::lock_guard lock(fAnswerMutex);
    return question != kNoQuestion && fQuestionWaiting == question;
}

// Clearing the number and draining happen under the mutex that Signal holds while writing, so no
// numbered answer can slip in after the drain.
void CPortComm::EndQuestion(bool givenUp) {
    std::lock_guard lock(fAnswerMutex);
    fQuestionWaiting = kNoQuestion;
    if (!givenUp) return;
    // A wait that gave up may have left (part of) an answer in the pipe;
    // the next question must not read it.
    const int fd = fPipeRead.load();
    if (fd < 0) return;
    char scrap[kDrainPiece];
    for (;;) {
        // A zero time-out only asks whether bytes are there; a plain read would block once the
        // pipe is empty.
        pollfd watched{fd, POLLIN, 0};
        if (poll(&watched, 1, 0) <= 0 || read(fd, scrap, sizeof scrap) <= 0) break;
    }
}

// True when the pipe has something to report, false on a user stop or a failed poll. An elapsed
// slice without a stop just starts another, so the wait has no overall limit. The slice is given
// in seconds: 0.25 becomes 250 milliseconds.
bool CPortComm::WaitReadable() {
    const int sliceMillis = static_cast<int>(fTimings.answerWaitSlice * 1000.0);
    pollfd watched[1 + SStopEvents::kCount];
    nfds_t count = 0;
    watched[count++] = pollfd{fPipeRead.load(), POLLIN, 0};
    // A request made during the wait ends it at once. One already made when
    // the question went out leaves the window its slice to answer, as before.
    if (!UserStopRequest()) {
        const SStopEvents events = StopEvents();
        for (int fd : events.fds)
            if (fd >= 0) watched[count++] = pollfd{fd, POLLIN, 0};
    }
    for (;;) {
        const int ready = poll(watched, count, sliceMillis);
        // The pipe is tested before the stop request, so an answer that arrives together with a
        // stop still counts. A closed pipe also ends the wait here, and the read that follows
        // finds no bytes.
        if (ready > 0 && watched[0].revents != 0) return true;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (UserStopRequest()) return false;
        // An event raised and lowered again (a stop taken back) is no answer.
        if (ready > 0) count = 1;
    }
}

int CPortComm::WaitForSignal(unsigned* length, AnswerBuffer* data) {
    // Cleared first, so a cancelled wait cannot leave the previous answer with the caller.
    if (data) data->reset();
    const int fd = fPipeRead.load();
    if (fd < 0 || !WaitReadable()) return kAnswerCancel;

    std::uint32_t code = 0, payloadLength = 0;
    int error = 0;
    if (ReadUpTo(fd, &code, sizeof code, &error) != sizeof code) return kAnswerCancel;
    // Once the code has arrived it is returned even if the length is missing; *length is then not
    // set.
    if (ReadUpTo(fd, &payloadLength, sizeof payloadLength, &error) != sizeof payloadLength ||
        payloadLength == 0)
        return static_cast<int>(code);
    // A caller that wants only the code must still have the payload removed, or its bytes would be
    // read as the next header.
    if (!length || !data) {
        Discard(fd, payloadLength);
        return static_cast<int>(code);
    }
    // Tested before the allocation, so a length out of range never sizes a buffer.
    if (payloadLength > kMaxAnswerLength) {
        Discard(fd, payloadLength);
        ReportShortAnswer(payloadLength, 0);
        return kAnswerCancel;
    }
    // The extra byte holds a terminator, so text can be used as a C string; *length does not count
    // it. The buffer passes to the caller only when complete.
    AnswerBuffer buffer(new (std::nothrow) char[payloadLength + 1]);
    if (!buffer) {
        Discard(fd, payloadLength);
        ReportShortAnswer(payloadLength, ENOMEM);
        return kAnswerCancel;
    }
    const std::size_t got = ReadUpTo(fd, buffer.get(), payloadLength, &error);
    if (got != payloadLength) {
        // A broken or short answer hands back nothing rather than unfilled bytes.
        ReportShortAnswer(payloadLength, error ? -error : static_cast<int>(got));
        return kAnswerCancel;
    }
    buffer[payloadLength] = '\0';
    *length = payloadLength;
    *data = std::move(buffer);
    return static_cast<int>(code);
}

// ---- Widget launcher reply

std::atomic<int> WidgetCommunicator::sWidgetKWELLauncherPID{0};

namespace {
// LastSentCode returns this until a reply is recorded and again after ClearRecord.
constexpr int kNoCodeSent = -1;
std::atomic<int> gLastWidgetCode{kNoCodeSent};
std::atomic<int> gLastWidgetPID{0};
}  // namespace

// Taking the PID and leaving 0 in one step allows one reply per launcher: a second call does
// nothing until a PID is set again. The PID is stored before the code, so a reader that sees the
// new code finds its PID in place.
void WidgetCommunicator::SendReplyCode(WidgetResultCode code) {
    const int pid = sWidgetKWELLauncherPID.exchange(0);
    if (pid <= 0) return;
    gLastWidgetPID.store(pid);
    gLastWidgetCode.store(code);
}

int WidgetCommunicator::LastSentCode() { return gLastWidgetCode.load(); }

int WidgetCommunicator::LastSentPID() { return gLastWidgetPID.load(); }

// Resets the record alone; a launcher PID still waiting for its reply is kept.
void WidgetCommunicator::ClearRecord() {
    gLastWidgetCode.store(kNoCodeSent);
    gLastWidgetPID.store(0);
}
