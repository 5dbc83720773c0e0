/*
 * Records what the engines did in a store, per account, and feeds the model that shows one
 * selected account. Engine threads hand events to Service, which queues them and wakes the log's
 * thread; RecordEngineEvents then writes them in one go. Stored events pass through Noted, which
 * updates the account list and the model. Events that an open store refuses wait in fPending until
 * Save tries them again.
 */
#include "queue/NNewHistoryLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "queue/HistoryRules.h"

namespace {

constexpr const char* kHistoryLogKey = "historyLog";
constexpr const char* kEmptyDescription = "OK";

}  // namespace

// Holds its own strings, because the caller's char pointers need not outlive the call while the
// event waits for another thread.
struct NNewHistoryLog::SEngineEvent {
    QString server;
    QString user;
    QString item;
    QString description;
    int code = 0;
    int replyCode = 0;
    double start = 0;
    double end = 0;
};

// The engines' side: copies the event and hands it to the log's thread. It
// never waits, so a worker cannot block on a main thread that is itself
// waiting for that worker. Events that arrive before the log's thread takes
// the waiting ones go with them: one commit for all, where a queue of small
// files made a commit per file.
class NNewHistoryLog::Service final : public HistoryLogService {
public:
    explicit Service(NNewHistoryLog* log) : fLog(log) {}

    // Waits for an AddHistoryEvent that is under way; from then on events are dropped, so engines
    // may keep the service longer than the log lives.
    void Forget() {
        std::lock_guard<std::mutex> guard(fMutex);
        fLog = nullptr;
    }

    void AddHistoryEvent(const char* server, const char* user, const char* item, int code, int replyCode,
                         const char* replyText, plat::Date start, plat::Date end) override {
        SEngineEvent event{QString::fromUtf8(server), QString::fromUtf8(user), QString::fromUtf8(item),
                           QString::fromUtf8(replyText), code, replyCode, start.seconds, end.seconds};
        std::unique_lock<std::mutex> guard(fMutex);
        if (fLog == nullptr) {
            return;
        }
        NNewHistoryLog* log = fLog;
        if (QThread::currentThread() == log->thread()) {
            // The mutex is not recursive, so it is released before addHistoryEvent emits signals
            // whose receivers might come back here.
            guard.unlock();
            log->addHistoryEvent(event.server, event.user, event.item, event.code, event.replyCode,
                                 event.description, event.start, event.end);
            return;
        }
        // Only the event that finds the list empty posts a call. If five arrive before the log's
        // thread runs, one call is posted and takes all five.
        const bool first = fWaiting.empty();
        fWaiting.push_back(std::move(event));
        if (first) {
            // Posted with the mutex held, so Forget cannot let the log go in between. Qt discards
            // the queued call if the log is destroyed before it runs.
            QMetaObject::invokeMethod(log, [log] { log->RecordEngineEvents(); }, Qt::QueuedConnection);
        }
    }

    std::vector<SEngineEvent> Take() {
        std::lock_guard<std::mutex> guard(fMutex);
        std::vector<SEngineEvent> taken;
        // Leaving the list empty is what makes the next event post a new call.
        taken.swap(fWaiting);
        return taken;
    }

private:
    std::mutex fMutex;
    NNewHistoryLog* fLog;
    // Handed over, not yet taken by the log's thread.
    std::vector<SEngineEvent> fWaiting;
};

NNewHistoryLog::NNewHistoryLog(seams::SettingsStore& settings, std::string storePath,
                               std::function<double()> now, QObject* parent)
    : QObject(parent),
      fSettings(settings),
      fStorePath(std::move(storePath)),
      fNow(std::move(now)),
      fService(std::make_shared<Service>(this)) {
    PreferencesSaved();
}

NNewHistoryLog::~NNewHistoryLog() {
    fService->Forget();
}

std::shared_ptr<HistoryLogService> NNewHistoryLog::EngineService() const {
    return fService;
}

void NNewHistoryLog::PreferencesSaved() {
    fActive = fSettings.boolValue(kHistoryLogKey, true);
}

// Opening is tried once in the log's life; after a failure each call returns false.
bool NNewHistoryLog::EnsureStore() {
    if (fStore.IsOpen()) {
        return true;
    }
    if (fTriedOpen) {
        return false;
    }
    // Set before the signal goes out, so a receiver that calls back in gets false instead of a
    // second attempt.
    fTriedOpen = true;
    if (fStore.Open(fStorePath)) {
        return true;
    }
    // Passing both values to one arg call keeps a "%2" inside the path from being replaced.
    emit storeProblem(QStringLiteral("The history log \"%1\" cannot be opened: %2")
                          .arg(QString::fromStdString(fStorePath), QString::fromStdString(fStore.OpenError())));
    return false;
}

NNewHistoryLog::SPendingEvent NNewHistoryLog::MakeEvent(const QString& server, const QString& user,
                                                        const QString& fileName, int command, int finishStatus,
                                                        const QString& finishDescription, double dateStart,
                                                        double dateStop) const {
    SPendingEvent added;
    SHistoryEvent& event = added.event;
    event.name = fileName.toStdString();
    event.cmd = command;
    event.cmd_description =
        finishDescription.isEmpty() ? std::string(kEmptyDescription) : finishDescription.toStdString();
    event.status = finishStatus;
    event.date_b = dateStart;
    // A stop time of 0 means none was given: start 1000 and stop 0 are stored as 1000 and 1000.
    event.date_e = dateStop != 0 ? dateStop : dateStart;
    added.account = HistoryAccountKey(user, server).toStdString();
    return added;
}

// False has two outcomes: with the log off or the store not open the event is gone, but one the
// open store refused is kept for Save.
bool NNewHistoryLog::addHistoryEvent(const QString& server, const QString& user, const QString& fileName,
                                     int command, int finishStatus, const QString& finishDescription,
                                     double dateStart, double dateStop) {
    if (!fActive || !EnsureStore()) {
        return false;
    }
    SPendingEvent added =
        MakeEvent(server, user, fileName, command, finishStatus, finishDescription, dateStart, dateStop);
    if (!fStore.AddEvent(added.account, added.event)) {
        Keep(std::move(added));
        return false;
    }
    Noted(added);
    return true;
}

void NNewHistoryLog::RecordEngineEvents() {
    // Taken before the checks, so the list empties even when the log is off. Otherwise it would
    // stay non-empty and no later event would post a call.
    const std::vector<SEngineEvent> taken = fService->Take();
    if (taken.empty() || !fActive || !EnsureStore()) {
        return;
    }
    std::vector<SPendingEvent> batch;
    batch.reserve(taken.size());
    for (const SEngineEvent& event : taken) {
        batch.push_back(MakeEvent(event.server, event.user, event.item, event.code, event.replyCode,
                                  event.description, event.start, event.end));
    }
    // The single retries below rely on a failed AddEvents having stored nothing; otherwise events
    // would be written twice.
    if (fStore.AddEvents(batch)) {
        for (const SPendingEvent& added : batch) {
            Noted(added);
        }
        return;
    }
    // One the store refuses must not take the others with it.
    for (SPendingEvent& added : batch) {
        if (fStore.AddEvent(added.account, added.event)) {
            Noted(added);
        } else {
            Keep(std::move(added));
        }
    }
}

// Call this only after the store took the event. The known accounts are read from the store when a
// clearing has made them stale or they were never read.
void NNewHistoryLog::Noted(const SPendingEvent& added) {
    if (!fAccountsRead) Accounts();
    if (fKnownAccounts.insert(added.account).second) {
        emit accountsChanged();
    }
    if (added.account == fSelected) {
        fModel.AddEvent(added.event);
    }
}

void NNewHistoryLog::Keep(SPendingEvent pending) {
    // Kept for the next save, which tries again; a store that stays broken
    // must not fill the memory.
    if (fPending.size() == kPendingLimit) {
        fPending.pop_front();
        ++fDropped;
    }
    fPending.push_back(std::move(pending));
}

std::vector<std::string> NNewHistoryLog::Accounts() {
    if (!EnsureStore()) {
        return {};
    }
    std::vector<std::string> accounts = fStore.Accounts();
    fModel.SetAccounts(accounts);
    fKnownAccounts = std::set<std::string>(accounts.begin(), accounts.end());
    fAccountsRead = true;
    return accounts;
}

void NNewHistoryLog::SelectAccount(const std::string& account) {
    fSelected = account;
    Reload();
}

// With no account selected or no open store, the model is emptied.
void NNewHistoryLog::Reload() {
    fModel.SetEvents(EnsureStore() && !fSelected.empty() ? fStore.Events(fSelected) : std::vector<SHistoryEvent>{});
}

void NNewHistoryLog::clearDate(double interval) {
    if (fSelected.empty() || !EnsureStore()) {
        return;
    }
    // The interval is negative: at time 1000000, kDay gives 913600 as the start of the range to
    // delete.
    fStore.ClearSince(fSelected, fNow() + interval);
    // The account may have lost its last event, so the known accounts must be read again. The
    // model is reloaded before the signal, so receivers see the new contents.
    fAccountsRead = false;
    Reload();
    emit accountsChanged();
}

void NNewHistoryLog::clearOneServer() {
    if (fSelected.empty() || !EnsureStore()) {
        return;
    }
    fStore.ClearAccount(fSelected);
    fAccountsRead = false;
    Reload();
    emit accountsChanged();
}

void NNewHistoryLog::clearAllServers(const std::function<bool()>& confirm) {
    // A missing confirm counts as no.
    if (!confirm || !confirm() || !EnsureStore()) {
        return;
    }
    fStore.ClearAll();
    fAccountsRead = false;
    Reload();
    emit accountsChanged();
}

// Events that fail again stay in fPending in their old order, even if quitAnyway agrees to end.
// Without a quitAnyway the answer is true.
bool NNewHistoryLog::Save(const std::function<bool()>& quitAnyway) {
    std::deque<SPendingEvent> still;
    for (const SPendingEvent& pending : fPending) {
        if (!EnsureStore() || !fStore.AddEvent(pending.account, pending.event)) {
            still.push_back(pending);
        }
    }
    fPending = std::move(still);
    if (fPending.empty()) {
        return true;
    }
    return quitAnyway ? quitAnyway() : true;
}
