// The history log the engine records into, installed by the program.
#include "engine/EngineServices.h"

#include <mutex>

#include "core/OtherClasses.h"

namespace {

std::mutex gHistoryMutex;
std::shared_ptr<HistoryLogService> gHistoryLog;

}  // namespace

void SetHistoryLogService(std::shared_ptr<HistoryLogService> log) {
    std::lock_guard<std::mutex> lock(gHistoryMutex);
    gHistoryLog = std::move(log);
}

std::shared_ptr<HistoryLogService> GetHistoryLogService() {
    std::lock_guard<std::mutex> lock(gHistoryMutex);
    return gHistoryLog;
}

void addHistoryEvent(const char* server, const char* user, const char* item, int code,
                     int replyCode, const char* replyText, const plat::Date* start,
                     const plat::Date* end) {
    // Without an installed log the event has nowhere to go: the program
    // runs without a history then, as with the log switched off.
    const std::shared_ptr<HistoryLogService> log = GetHistoryLogService();
    if (!log) return;
    const plat::Date now{PreciseTime()};
    log->AddHistoryEvent(server ? server : "", user ? user : "", item ? item : "", code,
                         replyCode, replyText ? replyText : "", start ? *start : now,
                         end ? *end : now);
}
