#include "queue/NNewHistoryLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "queue/HistoryRules.h"

namespace {

constexpr const char* kHistoryLogKey = "historyLog";
constexpr const char* kEmptyDescription = "OK";

}  // namespace

// The engines' side: copies the event and posts it to the log's thread. It
// never waits, so a worker cannot block on a main thread that is itself
// waiting for that worker.
class NNewHistoryLog::Service final : public HistoryLogService {
public:
    explicit Service(NNewHistoryLog* log) : fLog(log) {}

    void Forget() {
        std::lock_guard<std::mutex> guard(fMutex);
        fLog = nullptr;
    }

    void AddHistoryEvent(const char* server, const char* user, const char* item, int code, int replyCode,
                         const char* replyText, plat::Date start, plat::Date end) override {
        const QString serverText = QString::fromUtf8(server);
        const QString userText = QString::fromUtf8(user);
        const QString itemText = QString::fromUtf8(item);
        const QString description = QString::fromUtf8(replyText);
        std::lock_guard<std::mutex> guard(fMutex);
        if (fLog == nullptr) {
            return;
        }
        NNewHistoryLog* log = fLog;
        auto record = [=] {
            log->addHistoryEvent(serverText, userText, itemText, code, replyCode, description, start.seconds,
                                 end.seconds);
        };
        if (QThread::currentThread() == log->thread()) {
            record();
        } else {
            QMetaObject::invokeMethod(log, record, Qt::QueuedConnection);
        }
    }

private:
    std::mutex fMutex;
    NNewHistoryLog* fLog;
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

bool NNewHistoryLog::EnsureStore() {
    if (fStore.IsOpen()) {
        return true;
    }
    if (fTriedOpen) {
        return false;
    }
    fTriedOpen = true;
    if (fStore.Open(fStorePath)) {
        return true;
    }
    emit storeProblem(QStringLiteral("The history log \"%1\" cannot be opened: %2")
                          .arg(QString::fromStdString(fStorePath), QString::fromStdString(fStore.OpenError())));
    return false;
}

bool NNewHistoryLog::addHistoryEvent(const QString& server, const QString& user, const QString& fileName,
                                     int command, int finishStatus, const QString& finishDescription,
                                     double dateStart, double dateStop) {
    if (!fActive || !EnsureStore()) {
        return false;
    }
    SHistoryEvent event;
    event.name = fileName.toStdString();
    event.cmd = command;
    event.cmd_description =
        finishDescription.isEmpty() ? std::string(kEmptyDescription) : finishDescription.toStdString();
    event.status = finishStatus;
    event.date_b = dateStart;
    event.date_e = dateStop != 0 ? dateStop : dateStart;
    const std::string account = HistoryAccountKey(user, server).toStdString();
    if (!fStore.AddEvent(account, event)) {
        Keep(SPendingEvent{account, event});
        return false;
    }
    if (!fAccountsRead) Accounts();
    if (fKnownAccounts.insert(account).second) {
        emit accountsChanged();
    }
    if (account == fSelected) {
        fModel.AddEvent(event);
    }
    return true;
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

void NNewHistoryLog::Reload() {
    fModel.SetEvents(EnsureStore() && !fSelected.empty() ? fStore.Events(fSelected) : std::vector<SHistoryEvent>{});
}

void NNewHistoryLog::clearDate(double interval) {
    if (fSelected.empty() || !EnsureStore()) {
        return;
    }
    fStore.ClearSince(fSelected, fNow() + interval);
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
    if (!confirm || !confirm() || !EnsureStore()) {
        return;
    }
    fStore.ClearAll();
    fAccountsRead = false;
    Reload();
    emit accountsChanged();
}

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
